// The Composer window's wiring, on the real window (offscreen platform, real
// clock and event pump): what its frames show of the Composer's state, the
// port across a stop and a new start, and the option dialog's scale and key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#include "composer/harmony.h"
#include "composer/ui/frm_main.h"
#include "midi/short_message.h"
#include "tests/composer/composer_window.h"

namespace orvane {
namespace {

// The three lamps under the buttons: their place on the window and their row
// in the lamp picture (the lit lamp on the left, the dark one on the right).
struct Lamp {
    const char* name;
    int x;
    int row;
};
constexpr Lamp kMidiLamp{"MIDI", 468, 0};
constexpr Lamp kRecLamp{"REC", 436, 32};
constexpr Lamp kPlayLamp{"PLAY", 404, 64};
constexpr int kLampY = 368;

// "on", "off", or "?" when the window shows neither picture there.
std::string LampState(const QImage& frame, const Lamp& lamp) {
    static const QImage sheet =
        QImage(":/composer/lamps.png").convertToFormat(QImage::Format_RGB32);
    const QImage shown = frame.copy(lamp.x, kLampY, 32, 32).convertToFormat(QImage::Format_RGB32);
    if (shown == sheet.copy(0, lamp.row, 32, 32)) return "on";
    if (shown == sheet.copy(32, lamp.row, 32, 32)) return "off";
    return "?";
}

// MIDI, REC and PLAY, as the window's last frame shows them.
std::string Lamps(const QImage& frame) {
    std::string text;
    for (const Lamp& lamp : {kMidiLamp, kRecLamp, kPlayLamp}) {
        text += std::string(text.empty() ? "" : " ") + lamp.name + " " + LampState(frame, lamp);
    }
    return text;
}

class WindowWiringTest : public test::ComposerWindowTest {
  protected:
    static void key(QWidget* w, int qtKey) {
        QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void mouse(QWidget* w, QEvent::Type type, QPointF at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A left click: press and release.
    static void click(QWidget* w, QPointF at) {
        mouse(w, QEvent::MouseButtonPress, at);
        mouse(w, QEvent::MouseButtonRelease, at);
    }
    // Runs `action` once `ready` holds, looking every 10 ms, inside whatever
    // loop runs then (a performance, a modal window).
    static void once(const std::function<bool()>& ready, const std::function<void()>& action) {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, ready, action] {
            if (!ready()) return;
            timer->stop();
            timer->deleteLater();
            action();
        });
        timer->start();
    }
    // Counts the frames the window draws, drawing them as before.
    static void countFrames(frmMain& w, int& frames) {
        w.composer().onDraw = [&frames, draw = w.composer().onDraw] {
            draw();
            ++frames;
        };
    }
    // Note ons sent to an open output since the count `from`.
    int noteOnsSince(size_t from) const {
        int n = 0;
        for (size_t i = from; i < system.sent().size(); ++i) {
            const auto m = UnpackShortMessage(system.sent()[i].word);
            n += m->kind() == kNoteOn && m->data2 > 0;
        }
        return n;
    }
    // The melody's note ons (channel 0) since the count `from`.
    std::vector<int> melodySince(size_t from) const {
        std::vector<int> notes;
        for (size_t i = from; i < system.sent().size(); ++i) {
            const auto m = UnpackShortMessage(system.sent()[i].word);
            if (m->kind() == kNoteOn && m->channel() == 0 && m->data2 > 0)
                notes.push_back(m->data1);
        }
        return notes;
    }
};

constexpr QPointF kOnThePad{200, 150};
constexpr QPointF kOption{550, 340};

// A modal dialog is showing (the save dialog).
bool ModalDialogShown() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr;
}
void CancelModal() {
    qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject();
}

// The REC and MIDI lamps on the real window follow record mode and the port;
// after STOP, F1 opens the port again and the next performance sounds.
TEST_F(WindowWiringTest, TheLampsFollowRecordModeAndThePortAndF1AfterAStopSoundsAgain) {
    QPointer<frmMain> w = openWindow();
    ASSERT_TRUE(control.MidiIsOpen()) << "the load opens the port";
    mouse(w, QEvent::MouseMove, kOnThePad);  // the first frame
    EXPECT_EQ(Lamps(w->frame()), "MIDI on REC off PLAY off");

    int frames = 0;
    countFrames(*w, frames);

    // Record mode, then STOP once a few frames are drawn: the save dialog is cancelled.
    std::string recording;
    once([&] { return frames >= 5; },
         [&] {
             recording = Lamps(w->frame());
             once(ModalDialogShown, CancelModal);
             key(w, Qt::Key_F3);
         });
    key(w, Qt::Key_F2);  // returns once the performance has ended
    EXPECT_EQ(recording, "MIDI on REC on PLAY on");
    EXPECT_FALSE(control.MidiIsOpen());
    mouse(w, QEvent::MouseMove, kOnThePad);
    EXPECT_EQ(Lamps(w->frame()), "MIDI off REC off PLAY off");

    // F1 after the stop: the port opens again and the performance sounds.
    const size_t opens = system.opened().size();
    const size_t sentBefore = system.sent().size();
    std::string playing;
    bool openWhilePlaying = false;
    int notesWhilePlaying = 0;
    frames = 0;
    once([&] { return frames >= 5; },
         [&] {
             playing = Lamps(w->frame());
             openWhilePlaying = control.MidiIsOpen();
             notesWhilePlaying = noteOnsSince(sentBefore);
             key(w, Qt::Key_F3);
         });
    key(w, Qt::Key_F1);
    EXPECT_TRUE(openWhilePlaying);
    EXPECT_EQ(system.opened().size(), opens + 1);
    // No pattern files lie beside the test: the bass root of step 0 sounds.
    EXPECT_GE(notesWhilePlaying, 1) << "the performance reaches the output";
    EXPECT_EQ(playing, "MIDI on REC off PLAY on");
    mouse(w, QEvent::MouseMove, kOnThePad);
    EXPECT_EQ(Lamps(w->frame()), "MIDI off REC off PLAY off");
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The melody note of the pad point `at` under the scale `scale`.
int PadNote(int scale, QPointF at) {
    Harmony harmony;
    harmony.InitScale();
    PadMapping pad;
    pad.ScaleName = scale;
    pad.MapPointer(static_cast<float>(at.x()), static_cast<float>(at.y()));
    return pad.PointerNote(harmony);
}

// Answers the modal windows that come up until the option dialog's `list`
// has been given `index` and the dialog closed with OK: a message box (the
// instrument-name file may be missing beside the test) is acknowledged.
void ChooseInOption(const char* list, int index, bool& chosen) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, list, index, &chosen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
            return;
        }
        auto* combo = modal ? modal->findChild<QComboBox*>(list) : nullptr;
        if (!combo) return;
        combo->setCurrentIndex(index);
        modal->findChild<QPushButton*>("cmdOK")->click();
        chosen = true;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

// OPTION's scale choice reaches the pad at the next move, and is not saved.
TEST_F(WindowWiringTest, TheScaleChosenInOptionPlaysFromTheNextPressAndIsNotSaved) {
    constexpr int kJazz = 2;
    const QPointF at{255, 120};
    ASSERT_NE(PadNote(0, at), PadNote(kJazz, at)) << "a point where the scales differ";

    QPointer<frmMain> w = openWindow();
    size_t from = system.sent().size();
    click(w, at);
    EXPECT_EQ(melodySince(from), std::vector<int>{PadNote(0, at)});

    bool chosen = false;
    ChooseInOption("cmbMode", kJazz, chosen);
    click(w, kOption);  // returns once the dialog has closed
    ASSERT_TRUE(chosen);
    // A press nearer the centre, then a move to the point, the button held.
    const QPointF nearer{200, 150};
    ASSERT_NE(PadNote(kJazz, nearer), PadNote(kJazz, at));
    from = system.sent().size();
    mouse(w, QEvent::MouseButtonPress, nearer);
    mouse(w, QEvent::MouseMove, at);
    mouse(w, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(melodySince(from), (std::vector<int>{PadNote(kJazz, nearer), PadNote(kJazz, at)}));
    EXPECT_EQ(w->composer().pad.ScaleName, kJazz);

    // The close saves the instrument and nothing of the scale; a new window
    // plays the standard scale again.
    const auto before = settings.values;
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto written = settings.values;
    for (const auto& [name, text] : before) {
        if (written.count(name) && written[name] == text) written.erase(name);
    }
    EXPECT_EQ(written, (std::map<std::string, std::string>{{"ORVANE/SETTING/INST", "81"}}));
    QPointer<frmMain> again = openWindow();
    from = system.sent().size();
    click(again, at);
    EXPECT_EQ(melodySince(from), std::vector<int>{PadNote(0, at)});
    again->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// OPTION's key: the next press sounds in it, the ring names its chords, and
// it is saved at once, so the next window opens in it.
TEST_F(WindowWiringTest, TheKeyChosenInOptionPlaysAtOnceAndIsSaved) {
    constexpr int kD = 2;
    const QPointF at{255, 120};
    QPointer<frmMain> w = openWindow();
    bool chosen = false;
    ChooseInOption("cmbKey", kD, chosen);
    click(w, kOption);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(settings.readSetting("ORVANE", "SETTING", "KEY", ""), "2");
    EXPECT_EQ(w->composer().chordNames()[2], "F♯m");
    size_t from = system.sent().size();
    click(w, at);
    EXPECT_EQ(melodySince(from), std::vector<int>{PadNote(0, at) + 2});
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QPointer<frmMain> again = openWindow();
    from = system.sent().size();
    click(again, at);
    EXPECT_EQ(melodySince(from), std::vector<int>{PadNote(0, at) + 2});
    again->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvane
