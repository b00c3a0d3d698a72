// A long performance of the Composer: tempo 320, record mode (F2), the
// pointer held on the pad and moving all the while, so that the melody and
// the chords change; the screen drawn at every frame as the window draws it
// and the take kept in a recovery file as the window keeps it. It plays
// through the built-in synthesizer's "file" driver (a WAV file in a temporary
// folder, written in real time, removed at the end) and Orvane's own port on
// a JACK server of its own (jackd, dummy backend, 48 kHz, 256 frames a
// period), where another client records Orvane:out and counts what arrives.
//
// Prints the machine's timer floor first, then a line a minute, then:
// resident memory (VmRSS) at the start and at the end of the performance
// and the growth; the steps played and dropped; the MIDI clocks the recorder
// got from Start to Stop against three per step of the grid; the notes left
// sounding on Orvane:out after STOP; the take's lines against the steps.
//
// Usage: bench_soak [--minutes M, default 30] [--no-screen] [--stall SECONDS]
//   --stall  holds the loop for 300 ms every SECONDS (a frame that stalls),
//            so that steps are dropped and the clocks must keep the grid
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/own_port_rig.h"
#include "composer/screen/composer_screen.h"
#include "composer/screen/screen_input.h"
#include "composer/take_recovery.h"

namespace {

using namespace orvane;

constexpr int kTempo = 320;
constexpr double kTargetGrowthMiB = 5.0;
constexpr unsigned long kStallMs = 300;

// What the recorder saw at Orvane:out, folded into counts as it arrives, so
// that the counting holds no more memory after an hour than after a second.
// A key sounds from its note-on to its next note-off, as a synthesizer hears
// it: a second note-on meanwhile strikes it again (the drums are struck so).
class OutCounts {
  public:
    void add(const std::vector<test::JackPeer::Event>& events) {
        for (const auto& e : events) add(e.bytes);
    }

    long starts = 0, stops = 0;
    long clocks = 0;       // between the first Start and the first Stop
    long strayClocks = 0;  // before the Start or after the Stop
    long noteOns = 0, noteOffs = 0;
    long struckAgain = 0;    // note-ons for a key that sounds
    long offsWithoutOn = 0;  // note-offs for a key that does not sound
    long afterStop = 0;      // channel messages after the Stop

    long sounding() const {
        long n = 0;
        for (const auto& channel : sounding_) n += static_cast<long>(channel.count());
        return n;
    }
    // " channel:key" for each key that sounds, channels counted from 1.
    std::string soundingKeys() const {
        std::string keys;
        for (size_t c = 0; c < sounding_.size(); ++c) {
            for (size_t k = 0; k < sounding_[c].size(); ++k) {
                if (!sounding_[c][k]) continue;
                keys += ' ';
                keys += std::to_string(c + 1);
                keys += ':';
                keys += std::to_string(k);
            }
        }
        return keys;
    }

  private:
    void add(const std::vector<std::uint8_t>& b) {
        if (b.size() == 1) {
            if (b[0] == 0xFA) ++starts;
            if (b[0] == 0xFC) ++stops;
            if (b[0] == 0xF8) (starts > 0 && stops == 0 ? clocks : strayClocks) += 1;
            return;
        }
        if (b.size() != 3) return;
        if (stops > 0) ++afterStop;
        const int kind = b[0] & 0xF0;
        const bool on = kind == 0x90 && b[2] > 0;
        const bool off = kind == 0x80 || (kind == 0x90 && b[2] == 0);
        auto key = sounding_[static_cast<size_t>(b[0] & 0x0F)][b[1] & 0x7F];
        if (on) {
            ++noteOns;
            struckAgain += key ? 1 : 0;
            key = true;
        }
        if (off) {
            ++noteOffs;
            offsWithoutOn += key ? 0 : 1;
            key = false;
        }
    }

    std::array<std::bitset<128>, 16> sounding_{};
};

// Where the pointer is `t` seconds into the performance: a spiral over the
// pad, in and out every 3 s (the melody note) and round every 7 s (the chord).
void PointerAt(double t, float& x, float& y) {
    const double distance = 105 + 85 * std::sin(2 * std::numbers::pi * t / 3.0);
    const double angle = 2 * std::numbers::pi * t / 7.0;
    x = static_cast<float>(kPadCentre + distance * std::cos(angle));
    y = static_cast<float>(kPadCentre + distance * std::sin(angle));
}

double MiB(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

const char* Verdict(bool met) {
    return met ? "PASS" : "FAIL";
}

struct Figures {
    long rssStartKiB = 0, rssEndKiB = 0;
    long played = 0, dropped = 0;  // at STOP
    long takeLines = 0;
    long playedWhenTakeFull = -1;  // the steps played when the take reached its cap
    OutCounts out;
    int ownPortLate = 0, ownPortLost = 0;
    long recorderLost = 0;
    int xruns = 0;
    double wavMiB = 0;
    bool wavRemoved = false;
};

// Lets the event loop run until `done` holds or `ms` have passed.
void RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool Perform(double seconds, bool drawScreen, double stallEvery, const Clock& clock, Figures& f) {
    bench::OwnPortRig rig(clock, bench::OwnPortRig::Placement::DueFrame, false);
    if (!rig.ready()) {
        std::fprintf(stderr, "no JACK client\n");
        return false;
    }
    Composer& composer = rig.composer();
    TakeRecovery recovery(rig.folder() + "/takes");
    composer.recovery = &recovery;
    composer.Tempo = kTempo;
    test::JackPeer& recorder = rig.recorder();

    ComposerScreen screen;
    if (drawScreen) screen.Prepare(kChordNames);
    Surface window(600, 400);
    double start = 0;
    long frames = 0;
    int minute = 0, stalls = 0;
    composer.onDraw = [&] {
        if (frames++ == 0) {
            start = clock.now();
            f.rssStartKiB = bench::ProcStatusKiB("VmRSS:");
        }
        const double t = clock.now() - start;
        float x = 0, y = 0;
        PointerAt(t, x, y);
        // Held from the first frame through STOP, which must end its note too.
        if (frames == 1) composer.MouseDown(kLeftButton, x, y);
        composer.MouseMove(x, y);
        if (f.playedWhenTakeFull < 0 && composer.take.TakeLineCount == Take::kCapacity) {
            f.playedWhenTakeFull = composer.stepsPlayed();
        }
        // Twice a second: the recorder's queue holds far more than that.
        if (frames % 50 == 0) f.out.add(recorder.take());
        if (t >= 60.0 * (minute + 1)) {
            ++minute;
            std::printf(
                "minute %3d: VmRSS %7.2f MiB  steps played %7ld  dropped %4ld  "
                "take lines %5d\n",
                minute, MiB(bench::ProcStatusKiB("VmRSS:")), composer.stepsPlayed(),
                composer.stepsDropped(), composer.take.TakeLineCount);
            std::fflush(stdout);
        }
        if (t > seconds) {
            // The counts as STOP finds them: the Stop's clocks cover the steps
            // due before it.
            f.rssEndKiB = bench::ProcStatusKiB("VmRSS:");
            f.played = composer.stepsPlayed();
            f.dropped = composer.stepsDropped();
            composer.StopPerformance();
            return;
        }
        if (stallEvery > 0 && t >= stallEvery * static_cast<double>(stalls + 1)) {
            ++stalls;
            QThread::msleep(kStallMs);
        }
        if (drawScreen)
            screen.DrawComposerScreen(ScreenInputOf(composer, rig.control().MidiIsOpen()), window);
    };
    composer.StartRecordMode();
    f.takeLines = composer.take.TakeLineCount;

    // The Stop and what the port had placed after it, then a little more for
    // anything that should not come.
    RunUntil(
        [&] {
            f.out.add(recorder.take());
            return f.out.stops > 0;
        },
        5000);
    RunUntil([] { return false; }, 300);
    f.out.add(recorder.take());
    f.ownPortLate = rig.ports().lateCount();
    f.ownPortLost = rig.ports().droppedCount();
    f.recorderLost = recorder.lost();
    f.xruns = recorder.xruns();
    const QFileInfo wav(QString::fromStdString(rig.wavPath()));
    f.wavMiB = static_cast<double>(wav.size()) / (1 << 20);
    f.wavRemoved = QFile::remove(wav.filePath());
    return true;
}

void Print(const Figures& f) {
    const double growth = MiB(f.rssEndKiB - f.rssStartKiB);
    std::printf(
        "\nresident memory (VmRSS): start %.2f MiB, end %.2f MiB, growth %+.2f MiB"
        "   (target < %.0f MiB) %s\n",
        MiB(f.rssStartKiB), MiB(f.rssEndKiB), growth, kTargetGrowthMiB,
        Verdict(growth < kTargetGrowthMiB));
    std::printf("steps of the grid: played %ld, dropped %ld (more than 20 ms late)\n", f.played,
                f.dropped);
    const long grid = f.played + f.dropped;
    std::printf(
        "MIDI clocks Start to Stop: %ld against 3 x %ld steps = %ld; Start %ld, Stop %ld, "
        "clocks outside %ld   %s\n",
        f.out.clocks, grid, 3 * grid, f.out.starts, f.out.stops, f.out.strayClocks,
        Verdict(f.out.clocks == 3 * grid && f.out.starts == 1 && f.out.stops == 1));
    std::printf(
        "notes at Orvane:out: %ld on, %ld off; %ld struck again while sounding, %ld offs "
        "for keys not sounding, %ld messages after the Stop\n",
        f.out.noteOns, f.out.noteOffs, f.out.struckAgain, f.out.offsWithoutOn, f.out.afterStop);
    std::printf("keys left sounding after STOP: %ld%s   %s\n", f.out.sounding(),
                f.out.soundingKeys().c_str(), Verdict(f.out.sounding() == 0));
    std::printf("take: %ld lines (cap %d) for %ld steps played", f.takeLines, Take::kCapacity,
                f.played);
    if (f.playedWhenTakeFull > 0) {
        std::printf(
            "; full after %ld steps, %.2f lines a step", f.playedWhenTakeFull,
            static_cast<double>(Take::kCapacity) / static_cast<double>(f.playedWhenTakeFull));
    } else if (f.played > 0) {
        std::printf(", %.2f lines a step",
                    static_cast<double>(f.takeLines) / static_cast<double>(f.played));
    }
    std::printf("\nOrvane:out placed late %d, lost %d; recorder lost %ld; JACK xruns %d\n",
                f.ownPortLate, f.ownPortLost, f.recorderLost, f.xruns);
    std::printf("built-in synthesizer's WAV file: %.1f MiB, %s\n", f.wavMiB,
                f.wavRemoved ? "removed" : "NOT removed");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    double minutes = 30;
    bool drawScreen = true;
    double stallEvery = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            minutes = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-screen") == 0) {
            drawScreen = false;
        } else if (std::strcmp(argv[i], "--stall") == 0 && i + 1 < argc) {
            stallEvery = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_soak [--minutes M] [--no-screen] [--stall SECONDS]\n");
            return 2;
        }
    }
    SteadyClock clock;
    const auto server = bench::StartJackAndPrintFloor(clock);
    if (!server) return 1;
    std::printf(
        "Composer \"Standard\", tempo %d, record mode, melody moving, %s; %.1f minutes;\n"
        "built-in synthesizer (file driver) and Orvane:out on JACK (dummy backend, "
        "48000 Hz, 256 frames a period)\n",
        kTempo, drawScreen ? "screen drawn" : "no screen", minutes);
    std::fflush(stdout);
    Figures f;
    if (!Perform(minutes * 60, drawScreen, stallEvery, clock, f)) return 1;
    Print(f);
    return 0;
}
