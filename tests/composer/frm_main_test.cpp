#include "composer/ui/frm_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <cstdlib>

#include "composer/screen/screen_input.h"
#include "tests/composer/composer_window.h"
#include "tests/composer/style_folder.h"

namespace orvane {
namespace {

TEST(ComposerKeyCode, ArrowsAndF1ToF6GetTheirCodesOtherKeysNone) {
    struct Case {
        int qtKey;
        int code;
    } cases[] = {
        {Qt::Key_Left, 37}, {Qt::Key_Up, 38},  {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
        {Qt::Key_F1, 112},  {Qt::Key_F2, 113}, {Qt::Key_F3, 114},      {Qt::Key_F4, 115},
        {Qt::Key_F5, 116},  {Qt::Key_F6, 117}, {Qt::Key_A, Qt::Key_A}, {Qt::Key_F7, Qt::Key_F7},
    };
    for (const auto& c : cases) EXPECT_EQ(ComposerKeyCode(c.qtKey), c.code) << c.qtKey;
    // Keys whose Qt numbers coincide with a Composer code must not act as it.
    const int composerCodes[] = {37, 38, 39, 40, 112, 113, 114, 115, 116, 117};
    for (int key : {Qt::Key_Percent, Qt::Key_Ampersand, Qt::Key_Apostrophe, Qt::Key_ParenLeft,
                    Qt::Key_Space, Qt::Key_Escape, Qt::Key_Tab}) {
        for (int code : composerCodes) EXPECT_NE(ComposerKeyCode(key), code) << key;
    }
}

class WindowTest : public test::ComposerWindowTest {
  protected:
    static void key(QWidget* w, QEvent::Type type, int qtKey, bool autoRepeat = false) {
        QKeyEvent e(type, qtKey, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(w, &e);
    }
    static void press(QWidget* w, QPointF at) {
        QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(WindowTest, RepeatedReleasesAreIgnoredAndRepeatedPressesHandledInFull) {
    QPointer<frmMain> w = openWindow();
    Composer& composer = w->composer();
    int draws = 0;
    composer.onDraw = [&] { ++draws; };

    key(w, QEvent::KeyPress, Qt::Key_Up);
    key(w, QEvent::KeyRelease, Qt::Key_Up, true);
    EXPECT_TRUE(composer.UpHeld) << "a repeat's release is no release";
    key(w, QEvent::KeyPress, Qt::Key_Up, true);
    key(w, QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_FALSE(composer.UpHeld);
    EXPECT_EQ(draws, 3);

    for (bool repeat : {false, true, true}) {
        key(w, QEvent::KeyPress, Qt::Key_Right, repeat);
        key(w, QEvent::KeyRelease, Qt::Key_Right, true);
    }
    EXPECT_EQ(composer.PatternIndex, 3);
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// The screen is there as soon as the window shows, before any pointer move or
// key, and an exposed window shows the frame a pointer move would draw.
TEST_F(WindowTest, ShowsTheWholeScreenAsSoonAsItShowsAndWheneverItIsExposed) {
    QPointer<frmMain> w = openWindow();
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    auto colours = [](const QImage& image) {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) seen.insert(image.pixel(x, y));
        }
        return seen.size();
    };
    EXPECT_GT(colours(w->frame()), 10) << "the window was shown but not drawn";
    const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, w->frame().convertToFormat(QImage::Format_RGB32));

    // Changed without a draw: the next exposure shows it, as a pointer move would.
    const QRect tempo(480, 55, 120, 30);
    w->composer().Tempo = 300;
    const QImage exposed = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(exposed.copy(tempo), shown.copy(tempo));
    EXPECT_EQ(exposed, w->frame().convertToFormat(QImage::Format_RGB32));
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closing the window while one of its handlers runs a performance loop or a
// modal window: the loop ends, and the window is deleted only afterwards.
TEST_F(WindowTest, ClosingWhileAHandlerRunsEndsItAndDeletesTheWindowAfterwards) {
    struct Case {
        const char* what;
        bool performance;
        bool modal;
    } cases[] = {
        {"a performance", true, false},
        {"a modal window over a performance", true, true},
        {"a modal window while idle", false, true},
        {"nothing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<frmMain> w = openWindow();
        bool modalShown = false;
        w->composer().onShowHelp = [&] {
            modalShown = true;
            QEventLoop modal;  // what QDialog::exec runs
            QTimer::singleShot(60, &modal, &QEventLoop::quit);
            modal.exec();
        };
        QTimer::singleShot(30, [w] {
            if (w) w->close();
        });
        if (c.performance && c.modal) {
            QTimer::singleShot(10, [w] {
                if (w) press(w, {550, 300});  // HELP
            });
        }
        if (c.performance) {
            key(w, QEvent::KeyPress, Qt::Key_F1);  // returns once the loop has ended
        } else if (c.modal) {
            press(w, {550, 300});
        } else {
            QEventLoop wait;
            QTimer::singleShot(40, &wait, &QEventLoop::quit);
            wait.exec();
        }
        EXPECT_EQ(modalShown, c.modal);
        if (w) {
            EXPECT_FALSE(w->composer().loopRunning());
            EXPECT_TRUE(w->composer().StopRequested);
            EXPECT_TRUE(w->isHidden());
        }
        EXPECT_FALSE(control.MidiIsOpen());
        EXPECT_EQ(system.openOutputs(), 0);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

// A style copied into the user's styles folder, as a person would copy the
// example: the arrow keys reach it after the five and the screen names it.
TEST_F(WindowTest, ReachesAStyleOfTheUsersOwnAfterTheFive) {
    test::StylesFolder dataHome;
    dataHome.addExample("orvane/styles/bossa");
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
    QPointer<frmMain> w = openWindow();
    setenv("XDG_DATA_HOME", saved.c_str(), 1);

    for (int n = 0; n < kPatternCount; ++n) {
        key(w, QEvent::KeyPress, Qt::Key_Right);
        key(w, QEvent::KeyRelease, Qt::Key_Right);
    }
    EXPECT_EQ(ScreenInputOf(w->composer(), true).PatternName, "Bossa");
    key(w, QEvent::KeyPress, Qt::Key_Left);
    EXPECT_EQ(ScreenInputOf(w->composer(), true).PatternName, "Metal");
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvane
