/*
 * Drives the menu window on fakes: a virtual clock, a scripted pump, in-memory settings, a
 * capturing MIDI system, a canned HTTP client, a recording shell and dialogs with set answers.
 * Load runs the window's loop. The pump fires the lambdas scheduled with at when the clock reaches
 * them, and stops at the horizon. The lambdas send mouse events or close the window, and the test
 * then checks what was opened. DueCheckTest erases the last-check date so that an update check
 * runs before the menu is shown.
 */
#include "shell/ui/frm_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>

#include "dialogs/app_services.h"
#include "midi/midi_control.h"
#include "platform/version.h"
#include "shell/update_check.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/capture_midi.h"
#include "tests/support/memory_settings.h"
#include "tests/support/scripted_pump.h"
#include "tests/support/virtual_clock.h"

namespace orvane {
namespace {

// The memory-settings key under which the date of the last update check is stored.
const std::string kLastCheck = test::MemorySettings::name("ORVANE", "UPDATE", "LASTCHECK");

// A move carries no held buttons, while a press carries its own button as held.
void Send(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button) {
    QMouseEvent event(type, at, w.mapToGlobal(at), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// The menu window over a virtual clock and a scripted event pump, so that its
// life runs at once; events are sent to it at given clock readings.
class FrmMenuTest : public testing::Test {
  protected:
    // Members are declared in the order they are built from one another: pump and midiSystem take
    // the clock, midi takes midiSystem and settings, and services takes all four.
    FrmMenuTest()
        : pump(clock),
          midiSystem(clock, {"Synth"}),
          midi(midiSystem, settings),
          services{settings, midi, clock, pump},
          http("FORMAT0\r\n0.33\r\n") {
        // A check dated now counts as done today, so no request should be sent.
        settings.values[kLastCheck] = LastCheckText(QDateTime::currentDateTime());
        openers.composer = [this] { opened.push_back("composer"); };
        openers.player = [this] { opened.push_back("player"); };
        // The window passed to the config opener is kept to check it is the menu itself.
        openers.config = [this](QWidget* owner) {
            opened.push_back("config");
            configOwner = owner;
        };
    }

    test::VirtualClock clock;
    test::ScriptedPump pump;
    test::MemorySettings settings;
    CaptureMidiSystem midiSystem;
    modMidiControl midi;
    AppServices services;
    test::CannedHttp http;
    test::RecordingShell shell;
    test::AnsweringDialogs dialogs;
    MenuOpeners openers;
    std::vector<std::string> opened;
    QWidget* configOwner = nullptr;
};

// Timeline: at 0.3 s the pointer moves to (200, 64), where the title reads "Player". At 0.4 s the
// frame is captured and a right press at (300, 64) follows. At 0.6 s a left press at (100, 64)
// comes. By the list expected, these open config and then composer, and composer ends Load.
TEST_F(FrmMenuTest, RunsTheMenuUntilComposerIsChosen) {
    frmMenu window(services, http, shell, openers, &dialogs);
    const double start = clock.now();
    bool shownDuringLoop = false;
    QImage painted, frame;
    pump.at(start + 0.3, [&] {
        shownDuringLoop = window.isVisible();
        Send(window, QEvent::MouseMove, {200, 64}, Qt::NoButton);
    });
    pump.at(start + 0.4, [&] {
        EXPECT_EQ(window.menu().ShownTitle, "Player");
        painted = window.grab().toImage();
        frame = window.menu().image().copy();
        Send(window, QEvent::MouseButtonPress, {300, 64}, Qt::RightButton);
    });
    pump.at(start + 0.6, [&] {
        Send(window, QEvent::MouseButtonPress, {100, 64}, Qt::LeftButton);
    });
    // The horizon bounds the virtual run in case the window never ends its loop.
    pump.setHorizon(start + 5);

    EXPECT_EQ(window.Load(), MenuLoadResult::Closed);

    EXPECT_TRUE(shownDuringLoop);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(opened, (std::vector<std::string>{"config", "composer"}));
    EXPECT_EQ(configOwner, &window);
    EXPECT_EQ(window.windowTitle().toStdString(), VersionLabel());
    EXPECT_EQ(window.size(), QSize(kMenuWidth, kMenuHeight));
    EXPECT_TRUE(http.requests.empty());  // checked today already
    // The window shows the menu's frame as it stands.
    ASSERT_FALSE(painted.isNull());
    // The window's painted pixels must equal the menu's frame at these sampled points.
    for (auto [x, y] : {std::pair{200, 64}, {4 + 10, 2 + 12}, {300, 200}, {590, 390}}) {
        EXPECT_EQ(painted.pixel(x, y), frame.pixel(x, y)) << x << ", " << y;
    }
}

// close() ends Load with Closed, sets MenuClosing, opens nothing, and still leaves at least three
// frames drawn.
TEST_F(FrmMenuTest, CloseBoxEndsTheMenu) {
    frmMenu window(services, http, shell, openers, &dialogs);
    const double start = clock.now();
    pump.at(start + 0.2, [&] { window.close(); });
    pump.setHorizon(start + 5);
    EXPECT_EQ(window.Load(), MenuLoadResult::Closed);
    EXPECT_TRUE(window.menu().MenuClosing);
    EXPECT_TRUE(opened.empty());
    EXPECT_GE(window.menu().FrameCount, 3);
}

// One first-start case: the server's body, the dialog answer, the result Load should give, and
// whether the check date is stored.
struct DueCase {
    const char* name;
    std::string body;
    MessageResult answer;
    MenuLoadResult result;
    bool dateWritten;
};

void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

class DueCheckTest : public FrmMenuTest, public testing::WithParamInterface<DueCase> {};

// Finds a visible top-level window with the title "Update Checker".
bool UpdateWindowShown() {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == "Update Checker") return true;
    }
    return false;
}

TEST_P(DueCheckTest, CheckRunsAloneBeforeTheMenuAndIsRemembered) {
    const DueCase& c = GetParam();
    settings.values.erase(kLastCheck);  // the first start
    test::CannedHttp server(c.body);
    dialogs.answers = {c.answer};
    frmMenu window(services, server, shell, openers, &dialogs);
    bool menuShownDuringCheck = true;
    bool checkWindowShown = false;
    // Runs while the request is in flight, so it sees the state during the check: the menu hidden
    // and the checker window showing.
    server.whileFetching = [&] {
        menuShownDuringCheck = window.isVisible();
        checkWindowShown = UpdateWindowShown();
    };
    pump.at(clock.now() + 0.1, [&] { window.close(); });
    pump.setHorizon(clock.now() + 5);

    EXPECT_EQ(window.Load(), c.result);

    EXPECT_FALSE(menuShownDuringCheck);
    EXPECT_TRUE(checkWindowShown);
    EXPECT_FALSE(UpdateWindowShown());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].userAgent, "QuenlyUpdate");
    // The program's own time-outs: a silent server cannot hold the start long.
    EXPECT_EQ(server.requests[0].connectTimeoutSeconds, 5);
    EXPECT_EQ(server.requests[0].totalTimeoutSeconds, 10);
    EXPECT_EQ(settings.values.count(kLastCheck), c.dateWritten ? 1u : 0u);
    if (c.dateWritten) {
        EXPECT_EQ(LastCheckDate(settings.values[kLastCheck]), QDate::currentDate());
    }
    // Accepting a download ends the program before any menu frame, with one thing opened through
    // the shell, and no date stored.
    if (c.result == MenuLoadResult::ProgramEnds) {
        EXPECT_EQ(window.menu().FrameCount, 0);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(shell.opened.size(), 1u);
    } else {
        EXPECT_GT(window.menu().FrameCount, 0);
        EXPECT_TRUE(shell.opened.empty());
    }
}

// The body lists a version: "0.33" is not newer and "0.34" is. An empty body fails, yet the date
// is still stored.
INSTANTIATE_TEST_SUITE_P(
    FirstStart, DueCheckTest,
    testing::Values(DueCase{"NoNewer", "FORMAT0\r\n0.33\r\n", MessageResult::No,
                            MenuLoadResult::Closed, true},
                    DueCase{"NewerDeclined", "FORMAT0\r\n0.34\r\n", MessageResult::No,
                            MenuLoadResult::Closed, true},
                    DueCase{"NewerDownloaded", "FORMAT0\r\n0.34\r\n", MessageResult::Yes,
                            MenuLoadResult::ProgramEnds, false},
                    DueCase{"Failed", "", MessageResult::No, MenuLoadResult::Closed, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orvane
