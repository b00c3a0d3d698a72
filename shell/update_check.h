#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>
#include <optional>
#include <string>

#include "platform/dialogs.h"
#include "platform/http.h"
#include "platform/settings_store.h"
#include "platform/shell.h"
#include "platform/translate.h"

namespace orvane {

// Whether the program goes on after an update check, or ends because the user
// went to download a newer version.
enum class UpdateOutcome { Continue, EndProgram };

// The program's version as the version file counts it: 0.33 for 0.3.3.
float ProgramVersionValue();

// The version a version file offers: 0 when its first field is not the
// marker "FORMAT0"; nothing when the file is unusable (empty, no second field,
// a second field that is no number), which the check reports as a failure.
// Fields are separated by CR LF or by "<>".
std::optional<float> OfferedVersion(const std::string& body);

// The date of the last check from its stored text. ISO 8601 (what the program
// writes) and the usual general date forms read; anything else is 1970/01/01.
QDate LastCheckDate(const std::string& text);
// How the program writes the time of a check: ISO 8601, readable back by
// LastCheckDate whatever the user's locale.
std::string LastCheckText(const QDateTime& time);
// Calendar days from the last check to `today`; negative for a future date.
qint64 DaysSinceLastCheck(const std::string& lastCheckText, const QDate& today);

// Runs `checkUpdate` when at least three calendar days have passed since the
// last check ("ORVANE"/"UPDATE"/"LASTCHECK"), then stores the time it
// finished, by `now`, as the time of the last check: a check can wait on the
// network and on the user for long, past midnight even. A check that ends the
// program leaves the stored time alone.
UpdateOutcome RunUpdateSchedule(SettingsStore& settings, const std::function<QDateTime()>& now,
                                const std::function<UpdateOutcome()>& checkUpdate);

// Where the version file is fetched from.
struct UpdateServer {
    std::string versionUrl;   // ".../orvane.version"
    std::string name;         // shown while connecting
    std::string caFile = {};  // see HttpRequest::caFile
};

// The maker's server, or the one that "ORVANE"/"UPDATE"/"SERVER" names when it
// is an http or https address; the certificate authorities that
// "ORVANE"/"UPDATE"/"CAFILE" names, if any (a company's own, say).
UpdateServer ReadUpdateServer(const SettingsStore& settings);

// What the check asks of its window.
class UpdateCheckHost {
  public:
    virtual ~UpdateCheckHost() = default;
    virtual void showWindow() = 0;
    virtual void setMessage(const std::string& text) = 0;
    virtual void closeWindow() = 0;
};

struct UpdateCheckServices {
    Http& http;
    Dialogs& dialogs;
    Shell& shell;
};

// Fetches the version file and offers the download page when it names a newer
// version. Blocks for at most the request's time-outs.
class UpdateCheck {
  public:
    static constexpr const char* kUserAgent = "QuenlyUpdate";
    static constexpr const char* kFirstText =
        QT_TRANSLATE_NOOP("UpdateCheck", "最新版のプログラムがないか調べています...");
    static constexpr const char* kPreparingText =
        QT_TRANSLATE_NOOP("UpdateCheck", "インターネット接続の準備をしています...");
    // %1 is the server's name.
    static constexpr const char* kConnectingText =
        QT_TRANSLATE_NOOP("UpdateCheck", "%1に接続中...");
    static constexpr const char* kCheckingText =
        QT_TRANSLATE_NOOP("UpdateCheck", "最新版をチェックしています...");
    static constexpr const char* kDownloadedText =
        QT_TRANSLATE_NOOP("UpdateCheck", "ダウンロード完了...");
    static constexpr const char* kNoNewerText =
        QT_TRANSLATE_NOOP("UpdateCheck", "利用可能な最新版はありません.");
    static constexpr const char* kFailedText =
        QT_TRANSLATE_NOOP("UpdateCheck", "アップデートチェックに失敗しました");
    static constexpr const char* kQuestionText = QT_TRANSLATE_NOOP(
        "UpdateCheck", "新しいバージョンのOrvaneを利用できます。\r\n今すぐダウンロードしますか？");
    static constexpr const char* kQuestionTitle = QT_TRANSLATE_NOOP("UpdateCheck", "アップデート");

    UpdateCheck(UpdateCheckHost& host, UpdateCheckServices services, UpdateServer server);

    // Connect and whole-request time-outs in seconds (5 and 10 unless set).
    void setTimeouts(long connectSeconds, long totalSeconds);

    // Returns once the window is closed again, or EndProgram when the user
    // chose to download; the window is then left as it is.
    UpdateOutcome CheckUpdate();

  private:
    std::string fetch();
    // Tells the person, and standard error `why`.
    void failed(const std::string& why);

    UpdateCheckHost& host_;
    UpdateCheckServices services_;
    std::string fetchError_;  // the transfer's failure, if it failed
    UpdateServer server_;
    long connectTimeout_ = 5;
    long totalTimeout_ = 10;
};

}  // namespace orvane
