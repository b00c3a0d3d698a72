/*
 * Decides when to look for a newer program version, then fetches the version file and acts on it.
 * RunUpdateSchedule reads the stored time of the last check and calls the supplied check only
 * after three calendar days. UpdateCheck::CheckUpdate shows its host window, and fetch sends one
 * HTTP GET while updating the window's text. OfferedVersion then parses the body through Fields
 * and ReadSingle, and the result is compared with ProgramVersionValue.
 */
#include "shell/update_check.h"

#include <QLocale>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/maker.h"
#include "platform/version.h"
#include "shell/mod_execute.h"

namespace orvane {
namespace {

constexpr const char* kApplication = "ORVANE";
constexpr const char* kSection = "UPDATE";
constexpr const char* kLastCheckKey = "LASTCHECK";
constexpr const char* kServerKey = "SERVER";
constexpr const char* kCaFileKey = "CAFILE";
constexpr const char* kMarker = "FORMAT0";
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement containing `from` is not
    // rescanned; "a\r\nb" with CR LF replaced by "<>" becomes "a<>b".
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Splits at every "<>"; an empty text has no fields at all.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    std::size_t start = 0;
    // Each separator closes a field, so a trailing "<>" leaves an empty last field: "A<>" gives
    // "A" and "".
    for (std::size_t at = text.find("<>"); at != std::string::npos; at = text.find("<>", start)) {
        fields.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    fields.push_back(text.substr(start));
    return fields;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal number with an optional exponent, read with a point
// whatever the user's locale: the file is written with one.
std::optional<float> ReadSingle(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars also takes "inf" and "nan"; a version is digits.
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    // Read as double first so that a value beyond float's range, such as "1e39", is refused rather
    // than becoming infinity.
    if (std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(negative ? -value : value);
}

QDateTime ReadDateTime(const QString& text) {
    // Tried from strictest to loosest, and the first valid parse wins, so the text LastCheckText
    // writes is matched before any locale form is tried.
    for (Qt::DateFormat f : {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date, Qt::TextDate}) {
        QDateTime t = QDateTime::fromString(text, f);
        if (t.isValid()) return t;
    }
    // The general date forms: year first with slashes, then the user's own.
    for (const char* f :
         {"yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy/M/d", "yyyy-M-d H:mm:ss", "yyyy-M-d"}) {
        QDateTime t = QDateTime::fromString(text, QString::fromLatin1(f));
        if (t.isValid()) return t;
    }
    const QLocale locale = QLocale::system();
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime t = locale.toDateTime(text, f);
        if (t.isValid()) return t;
        const QDate d = locale.toDate(text, f);
        if (d.isValid()) return d.startOfDay();
    }
    return {};
}

}  // namespace

float ProgramVersionValue() {
    // Minor counts tenths and revision hundredths: 1.2.5 gives 1.25. Summed in double and then
    // narrowed, as ReadSingle narrows the offered value, so both compare at float precision.
    const double value = kVersionMajor + kVersionMinor * 0.1 + kVersionRevision * 0.01;
    return static_cast<float>(value);
}

std::optional<float> OfferedVersion(const std::string& body) {
    // CR LF is turned into the field separator first, so "FORMAT0\r\n1.25" and "FORMAT0<>1.25"
    // both give 1.25.
    const std::vector<std::string> fields = Fields(ReplaceAll(body, "\r\n", "<>"));
    if (fields.empty()) return std::nullopt;
    // A body without the marker offers version 0, which is never newer than a program version of 0
    // or above, so the check ends as "no newer" rather than as a failure.
    if (fields[0] != kMarker) return 0.0f;
    if (fields.size() < 2) return std::nullopt;
    return ReadSingle(fields[1]);
}

QDate LastCheckDate(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    const QDateTime t = trimmed.isEmpty() ? QDateTime() : ReadDateTime(trimmed);
    // An empty or unreadable text gives 1970-01-01, far enough back that the next schedule runs a
    // check.
    return t.isValid() ? t.date() : QDate(1970, 1, 1);
}

std::string LastCheckText(const QDateTime& time) {
    return time.toString(Qt::ISODate).toStdString();
}

qint64 DaysSinceLastCheck(const std::string& lastCheckText, const QDate& today) {
    return LastCheckDate(lastCheckText).daysTo(today);
}

UpdateOutcome RunUpdateSchedule(SettingsStore& settings, const std::function<QDateTime()>& now,
                                const std::function<UpdateOutcome()>& checkUpdate) {
    const std::string last = settings.readSetting(kApplication, kSection, kLastCheckKey, "0");
    // Two days or fewer means no check: if the last check was on the 1st, the 4th is 3 days on and
    // checks, but the 3rd does not. A future stored date gives a negative count and also skips.
    if (DaysSinceLastCheck(last, now().date()) <= 2) return UpdateOutcome::Continue;
    // An ending program returns before the write, so the next start checks again.
    if (checkUpdate() == UpdateOutcome::EndProgram) return UpdateOutcome::EndProgram;
    // A failed check counts as a check.
    settings.writeSetting(kApplication, kSection, kLastCheckKey, LastCheckText(now()));
    return UpdateOutcome::Continue;
}

UpdateServer ReadUpdateServer(const SettingsStore& settings) {
    QUrl url(QString::fromStdString(settings.readSetting(kApplication, kSection, kServerKey, "")),
             QUrl::StrictMode);
    // StrictMode rejects loosely formed text; a setting that is invalid, has no host or is not
    // http or https falls back to the maker's server.
    const bool usable = url.isValid() && !url.host().isEmpty() &&
                        (url.scheme() == "http" || url.scheme() == "https");
    if (!usable) url = QUrl(QString::fromStdString(MakerServer()));
    QString base = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith('/')) base.chop(1);
    return {base.toStdString() + "/orvane.version", url.host().toStdString(),
            settings.readSetting(kApplication, kSection, kCaFileKey, "")};
}

UpdateCheck::UpdateCheck(UpdateCheckHost& host, UpdateCheckServices services, UpdateServer server)
    : host_(host), services_(services), server_(std::move(server)) {}

void UpdateCheck::setTimeouts(long connectSeconds, long totalSeconds) {
    connectTimeout_ = connectSeconds;
    totalTimeout_ = totalSeconds;
}

std::string UpdateCheck::fetch() {
    host_.setMessage(Tr("UpdateCheck", kPreparingText));
    HttpRequest request;
    request.url = server_.versionUrl;
    request.userAgent = kUserAgent;
    request.connectTimeoutSeconds = connectTimeout_;
    request.totalTimeoutSeconds = totalTimeout_;
    request.maxBodyBytes = kMaxBodyBytes;
    request.caFile = server_.caFile;
    host_.setMessage(TrQ("UpdateCheck", kConnectingText)
                         .arg(QString::fromStdString(server_.name))
                         .toStdString());
    // The status is not looked at, and a transfer cut short keeps what
    // arrived: whatever body came is read as the version file.
    HttpResponse response = services_.http.get(request);
    // Kept so that CheckUpdate can report the transfer's own error instead of a generic reason
    // when no version is read.
    fetchError_ = response.error;
    host_.setMessage(Tr("UpdateCheck", kCheckingText));
    return std::move(response.body);
}

void UpdateCheck::failed(const std::string& why) {
    LogFailure("the update check failed: " + why);
    // Only the generic failure text reaches the user; `why` goes to the log alone.
    services_.dialogs.messageBox(Tr("UpdateCheck", kFailedText), MessageButtons::Ok,
                                 MessageIcon::Information, {});
    host_.closeWindow();
}

UpdateOutcome UpdateCheck::CheckUpdate() {
    // Any std::exception from the host, the fetch or the parsing is reported through failed, and
    // the program continues.
    try {
        host_.showWindow();
        const std::string body = fetch();
        host_.setMessage(Tr("UpdateCheck", kDownloadedText));
        const std::optional<float> offered = OfferedVersion(body);
        if (!offered) {
            failed(fetchError_.empty() ? "no version in the answer" : fetchError_);
            return UpdateOutcome::Continue;
        }
        // Only a strictly newer offer asks; an equal version shows the no-newer text.
        if (*offered > ProgramVersionValue()) {
            const MessageResult answer = services_.dialogs.messageBox(
                Tr("UpdateCheck", kQuestionText), MessageButtons::YesNo, MessageIcon::None,
                Tr("UpdateCheck", kQuestionTitle));
            if (answer == MessageResult::Yes) {
                ShellOpen(services_.shell, DownloadPage());
                // Returns before closeWindow; a No answer falls through and closes the window.
                return UpdateOutcome::EndProgram;
            }
        } else {
            host_.setMessage(Tr("UpdateCheck", kNoNewerText));
        }
        host_.closeWindow();
    } catch (const std::exception& e) {
        failed(e.what());
    }
    return UpdateOutcome::Continue;
}

}  // namespace orvane
