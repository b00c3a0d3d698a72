/*
 * Tests the update check in layers: the schedule deciding from a stored last-check time whether to
 * check, the reading of the version file, and the whole check run through CurlHttp against a
 * LoopbackServer with a recording host, answering dialogs and a recording shell. Further tests
 * cover redirects and https trust, the server and CA file settings, and the Qt window. Settings
 * live in a MemorySettings map whose keys come from MemorySettings::name. Each server test builds
 * its own servers, so ports and request logs are never shared between cases.
 */
#include "shell/update_check.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/maker.h"
#include "shell/ui/frm_update_check.h"
#include "tests/shell/loopback_server.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/memory_settings.h"

namespace orvane {
namespace {

using test::AnsweringDialogs;
using test::LoopbackServer;

// The key holding the time of the last check, shared by the schedule tests.
const std::string kLastCheck = test::MemorySettings::name("ORVANE", "UPDATE", "LASTCHECK");

// ---- The schedule ----

struct ScheduleCase {
    const char* name;
    std::optional<std::string> lastCheck;  // nothing: no value stored
    bool checks;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateScheduleTest : public testing::TestWithParam<ScheduleCase> {};

// "Now" is a minute past midnight, so calendar days and 24-hour spans differ.
const QDateTime kNow(QDate(2026, 12, 13), QTime(0, 1));

// A clock that gives the same time at every call.
std::function<QDateTime()> clockAt(const QDateTime& time) {
    return [time] { return time; };
}

// A check runs when the value is missing or unreadable, or when the stored date lies three or more
// calendar days before today; afterwards the check's time is stored in ISO form. Without a check
// the value stays as it was.
TEST_P(UpdateScheduleTest, ChecksFromTheThirdCalendarDayOn) {
    const ScheduleCase& c = GetParam();
    test::MemorySettings settings;
    // An empty optional leaves the key out of the map.
    if (c.lastCheck) settings.values[kLastCheck] = *c.lastCheck;
    int checks = 0;
    // The lambda stands for the check itself; counting its calls shows whether it ran.
    const UpdateOutcome outcome = RunUpdateSchedule(settings, clockAt(kNow), [&] {
        ++checks;
        return UpdateOutcome::Continue;
    });
    EXPECT_EQ(outcome, UpdateOutcome::Continue);
    EXPECT_EQ(checks, c.checks ? 1 : 0);
    if (c.checks) {
        ASSERT_TRUE(settings.values.count(kLastCheck));
        // What was written reads back as the time of this check.
        EXPECT_EQ(LastCheckDate(settings.values[kLastCheck]), kNow.date());
        EXPECT_EQ(
            QDateTime::fromString(QString::fromStdString(settings.values[kLastCheck]), Qt::ISODate),
            kNow);
    } else {
        // With no value stored, operator[] inserts an empty string, which matches value_or("").
        EXPECT_EQ(settings.values[kLastCheck], c.lastCheck.value_or(""));
    }
}

// Calendar days, not hours, decide: ThreeDaysUnder72Hours is only 48 hours and 2 minutes before
// now yet checks, while TwoDaysEarlyMorning, 48 hours and 1 minute before, does not. Dates in the
// future do not check, and slash forms with or without a time are read too.
INSTANTIATE_TEST_SUITE_P(
    Days, UpdateScheduleTest,
    testing::Values(ScheduleCase{"NoValue", std::nullopt, true},
                    ScheduleCase{"DefaultZero", "0", true},
                    ScheduleCase{"NotADate", "last tuesday", true},
                    ScheduleCase{"Yesterday", "2026-12-12T23:59:00", false},
                    ScheduleCase{"TwoDaysEarlyMorning", "2026-12-11T00:00:00", false},
                    ScheduleCase{"TwoDaysLateEvening", "2026-12-11T23:59:59", false},
                    ScheduleCase{"ThreeDaysUnder72Hours", "2026-12-10T23:59:00", true},
                    ScheduleCase{"ThreeDaysEarly", "2026-12-10T00:00:00", true},
                    ScheduleCase{"Today", "2026-12-13T00:00:30", false},
                    ScheduleCase{"Future", "2027-01-20T08:00:00", false},
                    ScheduleCase{"GeneralFormTwoDays", "2026/12/11 23:59:59", false},
                    ScheduleCase{"GeneralFormThreeDays", "2026/12/10 9:05:00", true},
                    ScheduleCase{"DateOnlyTwoDays", "2026/12/11", false},
                    ScheduleCase{"Epoch", "1970/01/01", true}),
    [](const auto& p) { return std::string(p.param.name); });

// An EndProgram outcome is passed on and the old time kept, so the check runs again at the next
// start.
TEST(UpdateSchedule, DownloadingEndsTheProgramAndKeepsTheOldDate) {
    test::MemorySettings settings;
    settings.values[kLastCheck] = "2026-12-01T10:00:00";
    const UpdateOutcome outcome =
        RunUpdateSchedule(settings, clockAt(kNow), [] { return UpdateOutcome::EndProgram; });
    EXPECT_EQ(outcome, UpdateOutcome::EndProgram);
    EXPECT_EQ(settings.values[kLastCheck], "2026-12-01T10:00:00");
}

// The stored time is read from the clock after the check returns: the check moves the clock past
// midnight, and that later time is what is written.
TEST(UpdateSchedule, StoresTheTimeTheCheckFinished) {
    test::MemorySettings settings;
    settings.values[kLastCheck] = "2026-12-10T12:00:00";
    // A slow server and a question left open carry the check past midnight.
    QDateTime clock(QDate(2026, 12, 13), QTime(23, 59, 58));
    const auto check = [&] {
        clock = QDateTime(QDate(2026, 12, 14), QTime(0, 3, 10));
        return UpdateOutcome::Continue;
    };
    RunUpdateSchedule(
        settings, [&] { return clock; }, check);
    EXPECT_EQ(settings.values[kLastCheck], "2026-12-14T00:03:10");
}

// Counted with QDate::daysTo: late evening to the next day over a month's end gives 1, a later
// stored date gives a negative count, and an empty string counts from the epoch.
TEST(UpdateSchedule, DaysSinceLastCheckCountsCalendarDays) {
    const QDate today(2026, 3, 1);
    EXPECT_EQ(DaysSinceLastCheck("2026-02-28T23:59:00", today), 1);  // over a month's end
    EXPECT_EQ(DaysSinceLastCheck("2026-03-04T00:00:00", today), -3);
    EXPECT_EQ(DaysSinceLastCheck("", today), QDate(1970, 1, 1).daysTo(today));
}

// ---- The version file ----

struct BodyCase {
    const char* name;
    std::string body;
    std::optional<float> offered;  // nothing: the check fails
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class OfferedVersionTest : public testing::TestWithParam<BodyCase> {};

TEST_P(OfferedVersionTest, ReadsTheSecondFieldAfterTheMarker) {
    // The number is read only when the body's first field is exactly the marker.
    EXPECT_EQ(OfferedVersion(GetParam().body), GetParam().offered);
}

// Fields end at CRLF or at "<>", and the number may carry blanks or an exponent. Any other first
// field gives 0, never newer than the program; a second field that is missing, empty or not a
// finite single-precision number gives nothing, a failure.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OfferedVersionTest,
    testing::Values(BodyCase{"Newer", "FORMAT0\r\n0.34\r\n", 0.34f},
                    BodyCase{"NoFinalLineBreak", "FORMAT0\r\n0.34", 0.34f},
                    BodyCase{"LaterLinesIgnored", "FORMAT0\r\n1.2\r\nnotes\r\n", 1.2f},
                    BodyCase{"FieldMarkInsideALine", "FORMAT0<>0.35<>x", 0.35f},
                    BodyCase{"BlanksAroundTheNumber", "FORMAT0\r\n 0.4 \r\n", 0.4f},
                    BodyCase{"Exponent", "FORMAT0\r\n3.5e-1", 0.35f},
                    BodyCase{"LowerCaseMarker", "format0\r\n0.34\r\n", 0.0f},
                    BodyCase{"MarkerWithTrailingBlank", "FORMAT0 \r\n0.34\r\n", 0.0f},
                    BodyCase{"LineFeedsOnly", "FORMAT0\n0.34\n", 0.0f},
                    BodyCase{"OnlyALineBreak", "\r\n", 0.0f}, BodyCase{"Empty", "", std::nullopt},
                    BodyCase{"OnlyTheMarker", "FORMAT0", std::nullopt},
                    BodyCase{"EmptySecondLine", "FORMAT0\r\n\r\n0.34", std::nullopt},
                    BodyCase{"Letters", "FORMAT0\r\nnew\r\n", std::nullopt},
                    BodyCase{"TwoPoints", "FORMAT0\r\n0.3.4", std::nullopt},
                    BodyCase{"DecimalComma", "FORMAT0\r\n0,34", std::nullopt},
                    BodyCase{"Infinity", "FORMAT0\r\ninf", std::nullopt},
                    BodyCase{"TooLargeForSingle", "FORMAT0\r\n1e39", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProgramVersion, IsZeroPointThreeThreeInSinglePrecision) {
    // Compared as a float, so an offered 0.33 is equal and not newer.
    EXPECT_EQ(ProgramVersionValue(), 0.33f);
}

// ---- The check against a server on loopback ----

class RecordingHost final : public UpdateCheckHost {
  public:
    void showWindow() override { log.push_back("show"); }
    void setMessage(const std::string& text) override { log.push_back(text); }
    void closeWindow() override { log.push_back("close"); }
    std::vector<std::string> log;
};

enum class Ending { NoNewer, Failed, AskedNo, AskedYes };

struct ServerCase {
    const char* name;
    std::string answer;  // what the server sends; empty: never answers
    Ending ending;
};

void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

// The connecting text starts with the server name passed to UpdateCheck.
const char* const kConnecting = "127.0.0.1に接続中...";

// Every ending starts with the same five entries; the no-newer text is added only for NoNewer, and
// the window closes in every ending but AskedYes.
std::vector<std::string> ExpectedLog(Ending ending) {
    std::vector<std::string> log = {"show", UpdateCheck::kPreparingText, kConnecting,
                                    UpdateCheck::kCheckingText, UpdateCheck::kDownloadedText};
    if (ending == Ending::NoNewer) log.push_back(UpdateCheck::kNoNewerText);
    if (ending != Ending::AskedYes) log.push_back("close");
    return log;
}

// A failure shows one Ok box with the Information icon and no title; a newer version asks one
// Yes/No question with no icon and its own title; nothing newer shows no box.
std::vector<AnsweringDialogs::Box> ExpectedBoxes(Ending ending) {
    switch (ending) {
        case Ending::NoNewer:
            return {};
        case Ending::Failed:
            return {{UpdateCheck::kFailedText, MessageButtons::Ok, MessageIcon::Information, ""}};
        case Ending::AskedNo:
        case Ending::AskedYes:
            return {{UpdateCheck::kQuestionText, MessageButtons::YesNo, MessageIcon::None,
                     UpdateCheck::kQuestionTitle}};
    }
    // Reached only by a value outside the enum.
    return {};
}

class UpdateCheckServerTest : public testing::TestWithParam<ServerCase> {};

TEST_P(UpdateCheckServerTest, EndsAsTheBodySays) {
    const ServerCase& c = GetParam();
    LoopbackServer server(
        c.answer, c.answer.empty() ? LoopbackServer::Mode::Silent : LoopbackServer::Mode::Answer);
    RecordingHost host;
    AnsweringDialogs dialogs;
    // One scripted answer; Ok boxes return before the queue is read, so they never use it up.
    dialogs.answers = {c.ending == Ending::AskedYes ? MessageResult::Yes : MessageResult::No};
    test::RecordingShell shell;
    CurlHttp http;
    UpdateCheck check(host, {http, dialogs, shell},
                      {server.address() + "/orvane.version", "127.0.0.1"});
    check.setTimeouts(1, 1);  // a silent server would hold the program's own 10 s

    // Only what the check writes to standard error is captured.
    testing::internal::CaptureStderr();
    const UpdateOutcome outcome = check.CheckUpdate();
    const std::string logged = testing::internal::GetCapturedStderr();

    // A failure is one line on standard error, saying why; anything else, none.
    if (c.ending == Ending::Failed) {
        EXPECT_EQ(logged.rfind("orvane: the update check failed: ", 0), 0u) << logged;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    } else {
        EXPECT_EQ(logged, "");
    }
    EXPECT_EQ(host.log, ExpectedLog(c.ending));
    EXPECT_EQ(dialogs.boxes, ExpectedBoxes(c.ending));
    // Yes opens the download page and ends the program; any other ending continues and opens
    // nothing.
    if (c.ending == Ending::AskedYes) {
        EXPECT_EQ(outcome, UpdateOutcome::EndProgram);
        EXPECT_EQ(shell.opened, std::vector<std::string>{DownloadPage()});
    } else {
        EXPECT_EQ(outcome, UpdateOutcome::Continue);
        EXPECT_TRUE(shell.opened.empty());
    }
    // Exactly one request per check, failures included.
    EXPECT_EQ(server.requests().size(), 1u);
}

// A 200 OK reply carrying the body.
std::string Ok(const std::string& body) {
    return LoopbackServer::Reply(body);
}

// ErrorPage is a 404 whose body still arrives; its first field is not the marker, so it counts as
// nothing newer, not as a failure.
INSTANTIATE_TEST_SUITE_P(
    Bodies, UpdateCheckServerTest,
    testing::Values(
        ServerCase{"NewerYes", Ok("FORMAT0\r\n0.34\r\n"), Ending::AskedYes},
        ServerCase{"NewerNo", Ok("FORMAT0\r\n0.34\r\n"), Ending::AskedNo},
        ServerCase{"Equal", Ok("FORMAT0\r\n0.33\r\n"), Ending::NoNewer},
        ServerCase{"Older", Ok("FORMAT0\r\n0.2\r\n"), Ending::NoNewer},
        ServerCase{"LowerCaseMarker", Ok("format0\r\n0.34\r\n"), Ending::NoNewer},
        ServerCase{"OtherFirstLine", Ok("VERSION\r\n0.34\r\n"), Ending::NoNewer},
        ServerCase{"ErrorPage",
                   LoopbackServer::Reply("<html><body>Not Found</body></html>", "404 Not Found"),
                   Ending::NoNewer},
        ServerCase{"LineFeedsOnly", Ok("FORMAT0\n0.34\n"), Ending::NoNewer},
        ServerCase{"OnlyTheMarker", Ok("FORMAT0"), Ending::Failed},
        ServerCase{"LettersOnTheSecondLine", Ok("FORMAT0\r\nlatest\r\n"), Ending::Failed},
        ServerCase{"EmptySecondLine", Ok("FORMAT0\r\n\r\n"), Ending::Failed},
        ServerCase{"EmptyBody", Ok(""), Ending::Failed},
        // Only the first 64 KiB are read, and they hold the two lines.
        ServerCase{"LongBody", Ok("FORMAT0\r\n0.34\r\n" + std::string(200 * 1024, 'x')),
                   Ending::AskedNo},
        ServerCase{"NeverAnswers", "", Ending::Failed}),
    [](const auto& p) { return std::string(p.param.name); });

// Nothing listens on the port, so the connection fails, the failure box is shown and the window is
// closed last.
TEST(UpdateCheck, NoServerGivesTheFailureMessage) {
    RecordingHost host;
    AnsweringDialogs dialogs;
    test::RecordingShell shell;
    CurlHttp http;
    const std::string url =
        "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/orvane.version";
    UpdateCheck check(host, {http, dialogs, shell}, {url, "127.0.0.1"});
    EXPECT_EQ(check.CheckUpdate(), UpdateOutcome::Continue);
    EXPECT_EQ(dialogs.boxes, ExpectedBoxes(Ending::Failed));
    EXPECT_EQ(host.log.back(), "close");
}

// The setting's address ends in a slash, and ReadUpdateServer appends the file name to it. The
// request head must start with the GET line and carry the agent and no-cache headers.
TEST(UpdateCheck, AsksForTheVersionFileBypassingCaches) {
    LoopbackServer server(Ok("FORMAT0\r\n0.33\r\n"));
    test::MemorySettings settings;
    settings.values[test::MemorySettings::name("ORVANE", "UPDATE", "SERVER")] =
        server.address() + "/";
    RecordingHost host;
    AnsweringDialogs dialogs;
    test::RecordingShell shell;
    CurlHttp http;
    UpdateCheck check(host, {http, dialogs, shell}, ReadUpdateServer(settings));
    check.CheckUpdate();
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_EQ(request.rfind("GET /orvane.version HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: QuenlyUpdate\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << request;
}

// The rule is libcurl's to keep: each request goes to a loopback https server
// whose certificate the request trusts through its CA file.
TEST(CurlHttp, AnHttpsStartIsRedirectedToHttpsOnly) {
    // The test stops here when the certificate could not be made.
    const test::TestCertificate certificate;
    ASSERT_EQ(certificate.error(), "");
    const std::string body = "FORMAT0\r\n0.34\r\n";
    LoopbackServer plainTarget(Ok(body));
    LoopbackServer secureTarget(Ok(body), LoopbackServer::Mode::Answer, &certificate);
    // Each mover is an https server using the same certificate, redirecting to its target's file.
    const auto mover = [&](const LoopbackServer& target) {
        return std::make_unique<LoopbackServer>(
            LoopbackServer::Redirect(target.address() + "/orvane.version"),
            LoopbackServer::Mode::Answer, &certificate);
    };
    const auto toPlain = mover(plainTarget), toSecure = mover(secureTarget);
    // The third case swaps "https" for upper case, so the scheme rule must hold whatever the case
    // of the start.
    struct Case {
        const char* name;
        std::string url;
        bool trusted;  // the request is given the certificate's CA file
        bool ok;
        const LoopbackServer* target;
    } cases[] = {
        {"https to https", toSecure->address(), true, true, &secureTarget},
        {"https to http", toPlain->address(), true, false, &plainTarget},
        {"HTTPS to http", "HTTPS" + toPlain->address().substr(5), true, false, &plainTarget},
        {"a certificate not trusted", toSecure->address(), false, false, &secureTarget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken before the request, so a refused redirect must leave the target
        // untouched.
        const size_t reached = c.target->requests().size();
        CurlHttp http;
        HttpRequest request;
        request.url = c.url + "/orvane.version";
        // Without the CA file the certificate, its own authority, is not trusted, and the request
        // fails at the first server.
        if (c.trusted) request.caFile = certificate.certificateFile();
        const HttpResponse response = http.get(request);
        EXPECT_EQ(response.ok, c.ok) << response.error;
        EXPECT_EQ(response.body, c.ok ? body : "");
        EXPECT_EQ(c.target->requests().size(), reached + (c.ok ? 1 : 0));
    }
}

// A company that inspects https hands its people a certificate authority of
// its own: the CAFILE setting lets the check trust it.
TEST(UpdateCheck, TrustsTheAuthorityThatTheCaFileSettingNames) {
    const test::TestCertificate certificate;
    ASSERT_EQ(certificate.error(), "");
    LoopbackServer server(Ok("FORMAT0\r\n0.34\r\n"), LoopbackServer::Mode::Answer, &certificate);
    // Without the CAFILE setting the check fails; with it, the same server is trusted and the
    // question is asked, answered No.
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        test::MemorySettings settings;
        settings.values[test::MemorySettings::name("ORVANE", "UPDATE", "SERVER")] =
            server.address();
        if (trusted) {
            settings.values[test::MemorySettings::name("ORVANE", "UPDATE", "CAFILE")] =
                certificate.certificateFile();
        }
        RecordingHost host;
        AnsweringDialogs dialogs;
        dialogs.answers = {MessageResult::No};
        test::RecordingShell shell;
        CurlHttp http;
        UpdateCheck check(host, {http, dialogs, shell}, ReadUpdateServer(settings));
        check.CheckUpdate();
        EXPECT_EQ(dialogs.boxes, ExpectedBoxes(trusted ? Ending::AskedNo : Ending::Failed));
    }
}

// A plain http start follows the redirect to another http server and reads its body.
TEST(CurlHttp, AnHttpStartFollowsARedirect) {
    LoopbackServer target(Ok("FORMAT0\r\n0.34\r\n"));
    LoopbackServer mover(LoopbackServer::Redirect(target.address() + "/orvane.version"));
    CurlHttp http;
    HttpRequest request;
    request.url = mover.address() + "/orvane.version";
    const HttpResponse response = http.get(request);
    EXPECT_TRUE(response.ok) << response.error;
    EXPECT_EQ(response.body, "FORMAT0\r\n0.34\r\n");
    EXPECT_EQ(target.requests().size(), 1u);
}

// Only an http or https setting replaces the maker's server; a file address or plain text falls
// back to it. The file name is appended with or without a trailing slash, and the name is the
// address's host, checked only where it is given.
TEST(UpdateServerSetting, OnlyAnHttpAddressReplacesTheMakersServer) {
    const std::string key = test::MemorySettings::name("ORVANE", "UPDATE", "SERVER");
    const std::string makers = MakerServer() + "/orvane.version";
    struct Case {
        const char* stored;
        std::string url;
        std::string name;
    };
    for (const Case& c :
         {Case{nullptr, makers, QUrl(QString::fromStdString(MakerServer())).host().toStdString()},
          Case{"http://127.0.0.1:8080", "http://127.0.0.1:8080/orvane.version", "127.0.0.1"},
          Case{"https://mirror.example.org/updates/",
               "https://mirror.example.org/updates/orvane.version", "mirror.example.org"},
          Case{"file:///etc/passwd", makers, ""}, Case{"not an address", makers, ""}}) {
        test::MemorySettings settings;
        if (c.stored) settings.values[key] = c.stored;
        const UpdateServer server = ReadUpdateServer(settings);
        EXPECT_EQ(server.versionUrl, c.url) << (c.stored ? c.stored : "(none)");
        if (!c.name.empty()) {
            EXPECT_EQ(server.name, c.name);
        }
    }
    // Whatever the setting says, the download page is the maker's.
    EXPECT_EQ(DownloadPage(), MakerServer() + "/?orvane");
}

// ---- The window ----

TEST(frmUpdateCheck, ShowsEachStepAndClosesAtTheEnd) {
    // The first case finds nothing newer; the second has a marker but no number, so it fails: the
    // label stays at the downloaded text and one box is shown.
    struct Case {
        std::string answer;
        std::string lastText;
        std::size_t boxes;
    };
    for (const Case& c : {Case{Ok("FORMAT0\r\n0.33\r\n"), UpdateCheck::kNoNewerText, 0},
                          Case{Ok("FORMAT0\r\n"), UpdateCheck::kDownloadedText, 1}}) {
        LoopbackServer server(c.answer);
        AnsweringDialogs dialogs;
        test::RecordingShell shell;
        CurlHttp http;
        // The dialogs are passed by pointer, so the window's boxes go to the script instead of the
        // screen.
        frmUpdateCheck window(http, shell, {server.address() + "/orvane.version", "127.0.0.1"},
                              &dialogs);
        EXPECT_EQ(window.windowTitle(), "Update Checker");
        EXPECT_EQ(window.size(), QSize(312, 35));
        EXPECT_EQ(window.lblMessage->text().toStdString(), UpdateCheck::kFirstText);
        EXPECT_EQ(window.CheckUpdate(), UpdateOutcome::Continue);
        EXPECT_EQ(window.lblMessage->text().toStdString(), c.lastText);
        // After each check the window is hidden again.
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(dialogs.boxes.size(), c.boxes);
    }
}

}  // namespace
}  // namespace orvane
