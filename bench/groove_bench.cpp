// Plays the Composer's accompaniment ("Standard", tempo 120) in real time
// through the built-in synthesizer, with FluidSynth's "file" driver writing
// the audio to a WAV file, twice: as the program plays it (each message at its
// due time plus the fixed latency) and sent live (each message played the
// moment the loop hands it over). Finds the drum onsets in each recording and
// prints how far they stray from a steady grid of steps.
//
// With --sections it plays a song instead, scheduled only: the intro armed,
// a fill-in asked for in the fourth bar and the ending in the fifth, after
// which the performance stops by itself; it prints the onsets' error in each
// section and at each boundary, and checks every step's due time against
// the grid.
//
// Usage: bench_groove [seconds per run, default 10] [--keep FILE] [--sections]
//   --keep FILE  keeps the scheduled run's recording as FILE
#include <sndfile.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "composer/composer.h"
#include "midi/short_message.h"
#include "platform/qt_event_pump.h"
#include "settings/ini_settings_store.h"
#include "sound/default_midi_system.h"

namespace {

using namespace orvane;

constexpr int kDrumChannel = 9;
constexpr int kHiHat = 42;

struct Sent {
    std::int32_t word;
    double due;
    double at;
    SectionCue cue;  // what the Composer played when it sent the message
};

// The built-in synthesizer of a DefaultMidiSystem, noting every message and
// either passing it on with its due time or playing it at once.
class TeeSystem final : public MidiSystem {
  public:
    TeeSystem(DefaultMidiSystem& inner, const Clock& clock, bool live)
        : inner_(inner), clock_(clock), live_(live) {}
    int deviceCount() override { return inner_.deviceCount(); }
    std::string deviceName(int index) override { return inner_.deviceName(index); }
    Result<std::unique_ptr<MidiOutput>> open(int device) override;

    std::vector<Sent> sent;
    std::function<SectionCue()> cue = [] { return SectionCue::None; };

  private:
    friend class TeeOutput;
    DefaultMidiSystem& inner_;
    const Clock& clock_;
    bool live_;
};

class TeeOutput final : public MidiOutput {
  public:
    TeeOutput(TeeSystem& tee, std::unique_ptr<MidiOutput> inner)
        : tee_(tee), inner_(std::move(inner)) {}
    void send(std::int32_t word, double due) override {
        tee_.sent.push_back({word, due, tee_.clock_.now(), tee_.cue()});
        if (!tee_.live_) {
            inner_->send(word, due);
        } else if (const auto m = UnpackShortMessage(word)) {
            tee_.inner_.builtinSynth().send(*m);
        }
    }

  private:
    TeeSystem& tee_;
    std::unique_ptr<MidiOutput> inner_;
};

Result<std::unique_ptr<MidiOutput>> TeeSystem::open(int device) {
    auto out = inner_.open(device);
    if (!out) return out;
    return std::unique_ptr<MidiOutput>(std::make_unique<TeeOutput>(*this, std::move(*out)));
}

struct Run {
    std::vector<Sent> sent;
    int late = 0;  // scheduled moments that had already been rendered
    long stepsPlayed = 0, stepsDropped = 0;
    double stepLength = 0;
};

// The song of --sections, at tempo 120: the intro (two bars), F4 during the
// fourth bar's first beat, F5 during the fifth bar; the ending's two bars
// end it. The clock times are seconds after the start.
constexpr double kFillAt = 6.3, kEndingAt = 8.2, kSongLimit = 30;

// Each run has a MIDI system of its own: the "file" driver records until its
// synthesizer goes, and only then is the file complete.
Run perform(IniSettingsStore& settings, const Clock& clock, const std::string& wav, double seconds,
            bool live, bool sections = false) {
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE", wav);
    DefaultMidiSystem system(settings, clock);
    QtEventPump pump;
    bench::SilentDialogs dialogs;
    TeeSystem tee(system, clock, live);
    modMidiControl control(tee, settings);
    Composer composer(
        ComposerServices{control, settings, dialogs, clock, pump, ORVANE_SOURCE_DATA, "."});
    composer.Load();
    tee.cue = [&composer] { return composer.sectionCue(); };
    const int late0 = system.builtinSynth().schedule().lateCount();
    const double start = clock.now();
    bool fill = false, ending = false;
    composer.onDraw = [&] {
        const double t = clock.now() - start;
        if (!sections && t > seconds) composer.StopPerformance();
        if (!sections) return;
        if (t > kFillAt && !fill) fill = true, composer.RequestFill();
        if (t > kEndingAt && !ending) ending = true, composer.RequestEnding();
        if (t > kSongLimit) composer.StopPerformance();
    };
    if (sections) composer.ToggleIntro();
    composer.StartFreeMode();  // returns once stopped, with the port closed
    return {tee.sent, system.builtinSynth().schedule().lateCount() - late0, composer.stepsPlayed(),
            composer.stepsDropped(), 60.0 / composer.Tempo / 8};
}

// --- Reading the recording ---------------------------------------------------

struct Audio {
    std::vector<float> mono;
    int rate = 0;
};

// The recording mixed down to mono; empty when it cannot be read.
Audio readWav(const std::string& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return audio;
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<float> frames(static_cast<size_t>(info.frames) * channels);
    const auto read = static_cast<size_t>(sf_readf_float(file, frames.data(), info.frames));
    sf_close(file);
    audio.rate = info.samplerate;
    audio.mono.resize(read);
    for (size_t f = 0; f < read; ++f) {
        double sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
        audio.mono[f] = static_cast<float>(sum / info.channels);
    }
    return audio;
}

// --- Onsets --------------------------------------------------------------------

// Energy of the signal's third difference: the bass and the pads stay quiet,
// the drums' attacks stand out. Summed for quick window means.
class AttackEnergy {
  public:
    explicit AttackEnergy(const std::vector<float>& x) : sum_(x.size() + 1, 0.0) {
        for (size_t i = 3; i < x.size(); ++i) {
            const double d = double(x[i]) - 3.0 * x[i - 1] + 3.0 * x[i - 2] - x[i - 3];
            sum_[i + 1] = sum_[i] + d * d;
        }
    }
    size_t size() const { return sum_.size() - 1; }
    double mean(long from, long n) const {
        if (from < 0 || size_t(from + n) > size()) return 0;
        return (sum_[size_t(from + n)] - sum_[size_t(from)]) / double(n);
    }

  private:
    std::vector<double> sum_;
};

// The onset near sample `around`: the first sample where the next 32 samples
// carry four times the energy of the 10 ms before, and a twentieth of the
// attack's. Nothing when no clear attack rises there (10 times the energy
// before, over 5 ms): a cymbal still ringing from an earlier step can hide a
// soft hi-hat.
std::optional<double> onsetNear(const AttackEnergy& e, double around, int rate) {
    const long window = 32, before = rate / 100, attack = rate / 200, half = rate * 8 / 1000;
    const long centre = std::lround(around);
    double loudest = 0;
    for (long n = centre - half; n <= centre + half; ++n) {
        loudest = std::max(loudest, e.mean(n, attack));
    }
    for (long n = centre - half; n <= centre + half; ++n) {
        const double now = e.mean(n, window);
        if (now > 4 * e.mean(n - before, before) && now > loudest / 20) {
            if (e.mean(n, attack) < 10 * e.mean(n - before, before)) return std::nullopt;
            return double(n);
        }
    }
    return std::nullopt;
}

// How far onsets stray from the grid, once the grid's offset is fitted.
struct Spread {
    size_t count = 0;
    double sdMs = 0, maxMs = 0;
    double firstSecondMs = 0, lastSecondMs = 0;  // mean error there
    double trendMs = 0;  // of a straight line through the errors, over the run
};

struct Onset {
    double time;     // of its step, seconds from the first step
    double errorMs;  // against the grid before the fit
    bool inTime;     // the loop handed its step over within the latency
    SectionCue cue = SectionCue::None;
    bool hiHatOnly = false;  // no other drum struck with it
};

Spread spreadOf(const std::vector<Onset>& onsets, bool inTimeOnly) {
    std::vector<Onset> used;
    for (const auto& o : onsets) {
        if (o.inTime || !inTimeOnly) used.push_back(o);
    }
    Spread s;
    if (used.empty()) return s;
    double mean = 0;
    for (const auto& o : used) mean += o.errorMs / double(used.size());
    double variance = 0, first = 0, last = 0;
    int firstCount = 0, lastCount = 0;
    for (const auto& o : used) {
        const double e = o.errorMs - mean;
        variance += e * e / double(used.size());
        s.maxMs = std::max(s.maxMs, std::abs(e));
        if (o.time < 1.0) first += e, ++firstCount;
        if (o.time > used.back().time - 1.0) last += e, ++lastCount;
    }
    double meanTime = 0, covariance = 0, spread = 0;
    for (const auto& o : used) meanTime += o.time / double(used.size());
    for (const auto& o : used) {
        covariance += (o.time - meanTime) * (o.errorMs - mean);
        spread += (o.time - meanTime) * (o.time - meanTime);
    }
    if (spread > 0) s.trendMs = covariance / spread * (used.back().time - used.front().time);
    s.count = used.size();
    s.sdMs = std::sqrt(variance);
    s.firstSecondMs = firstCount ? first / firstCount : 0;
    s.lastSecondMs = lastCount ? last / lastCount : 0;
    return s;
}

struct Figures {
    std::vector<Onset> onsets;
    size_t drumSteps = 0;
    Spread all, inTime;
    double handoverMedianMs = 0, handoverMaxMs = 0;
    int handedOverTooLate = 0;  // steps that came later than the latency
};

Figures analyse(const Run& run, const Audio& audio) {
    // Steps where a drum note starts, by their due times, and how late the
    // loop handed each step over.
    std::set<double> drumDues;
    std::map<double, double> lateness;
    std::map<double, SectionCue> cues;
    std::map<double, std::set<int>> drumNotes;
    double firstDue = 1e300;
    for (const auto& s : run.sent) {
        if (s.due == kDueNow) continue;
        firstDue = std::min(firstDue, s.due);
        double& late = lateness[s.due];
        late = std::max(late, s.at - s.due);
        const auto m = UnpackShortMessage(s.word);
        if (m && m->kind() == kNoteOn && m->channel() == kDrumChannel && m->data2 > 0) {
            drumDues.insert(s.due);
            cues.emplace(s.due, s.cue);
            drumNotes[s.due].insert(m->data1);
        }
    }
    Figures f;
    f.drumSteps = drumDues.size();
    std::vector<double> handover;
    for (const auto& [due, late] : lateness) {
        handover.push_back(late * 1000.0);
        if (late > SynthSchedule::kLatencySeconds) ++f.handedOverTooLate;
    }
    std::sort(handover.begin(), handover.end());
    if (handover.empty() || drumDues.empty()) return f;
    f.handoverMedianMs = handover[handover.size() / 2];
    f.handoverMaxMs = handover.back();

    const AttackEnergy energy(audio.mono);
    const double rate = audio.rate;
    // The first step sounds out of silence: where the recording first stirs
    // places the grid, to be refined by the fit.
    double loudest = 0;
    for (long n = 0; n + 32 < long(energy.size()); n += 16) {
        loudest = std::max(loudest, energy.mean(n, 32));
    }
    long stir = 0;
    while (stir + 32 < long(energy.size()) && energy.mean(stir, 32) < loudest * 1e-3) ++stir;
    const double origin = double(stir) - (*drumDues.begin() - firstDue) * rate;

    std::vector<Onset> onsets;
    for (double due : drumDues) {
        const double grid = origin + (due - firstDue) * rate;
        if (const auto onset = onsetNear(energy, grid, audio.rate)) {
            onsets.push_back({due - firstDue, (*onset - grid) / rate * 1000.0,
                              lateness[due] <= SynthSchedule::kLatencySeconds, cues[due],
                              drumNotes[due] == std::set<int>{kHiHat}});
        }
    }
    f.onsets = onsets;
    f.all = spreadOf(onsets, false);
    f.inTime = spreadOf(onsets, true);
    return f;
}

void print(const char* how, const Figures& f) {
    std::printf(
        "%-9s onsets at %2zu of %2zu drum steps: error ms sd %.2f  max %.2f  "
        "(first s %+.2f, last s %+.2f, trend over the run %+.2f)\n",
        how, f.all.count, f.drumSteps, f.all.sdMs, f.all.maxMs, f.all.firstSecondMs,
        f.all.lastSecondMs, f.all.trendMs);
    std::printf("          of them handed over within the latency (%2zu): sd %.2f  max %.2f\n",
                f.inTime.count, f.inTime.sdMs, f.inTime.maxMs);
    std::printf(
        "          steps handed over late by ms: median %.3f  max %.3f  "
        "(later than the latency: %d)\n",
        f.handoverMedianMs, f.handoverMaxMs, f.handedOverTooLate);
}

const char* cueName(SectionCue cue) {
    switch (cue) {
        case SectionCue::Intro:
            return "intro";
        case SectionCue::Fill:
            return "fill-in";
        case SectionCue::Ending:
            return "ending";
        default:
            return "pattern";
    }
}

// A section is told by the cue the Composer showed while it sent the step:
// a pending one still plays the pattern.
SectionCue playing(SectionCue cue) {
    return cue == SectionCue::Intro || cue == SectionCue::Fill || cue == SectionCue::Ending
               ? cue
               : SectionCue::None;
}

// Every step's due time on the grid (the first plus whole step lengths), where
// each section begins and ends on it, and the onsets' error by section:
// over all its drum steps, and over those where the hi-hat sounds alone, so
// that the drums' differing attacks do not count as timing.
void printSections(const Run& run, const Figures& f) {
    std::map<double, SectionCue> dues;  // the cue of each due's first message
    for (const auto& s : run.sent) {
        if (s.due != kDueNow) dues.emplace(s.due, playing(s.cue));
    }
    const double first = dues.begin()->first;
    const auto gridStep = [&](double due) { return (due - first) / run.stepLength; };
    int offGrid = 0;
    for (const auto& [due, cue] : dues) {
        const double k = gridStep(due);
        if (std::abs(k - std::round(k)) > 1e-6) ++offGrid;
    }
    std::printf(
        "steps played %ld after step 0, dropped %ld; message due times %zu, off the grid %d; "
        "the last (every note ending) on grid step %.0f\n",
        run.stepsPlayed, run.stepsDropped, dues.size(), offGrid, gridStep(dues.rbegin()->first));
    SectionCue previous = dues.begin()->second;
    std::printf("  sections begin on grid steps: %s 0", cueName(previous));
    for (auto it = dues.begin(); it != std::prev(dues.end()); ++it) {
        if (it->second != previous)
            std::printf(", %s %.6f", cueName(it->second), gridStep(it->first));
        previous = it->second;
    }
    std::printf(", end %.6f\n", gridStep(dues.rbegin()->first));
    for (SectionCue cue :
         {SectionCue::Intro, SectionCue::None, SectionCue::Fill, SectionCue::Ending}) {
        std::vector<Onset> all, hat;
        for (const auto& o : f.onsets) {
            if (playing(o.cue) != cue) continue;
            all.push_back(o);
            if (o.hiHatOnly) hat.push_back(o);
        }
        const Spread a = spreadOf(all, false);
        const Spread h = spreadOf(hat, false);
        double mean = 0;
        for (const auto& o : hat) mean += o.errorMs / double(hat.size());
        std::printf(
            "  %-8s drum onsets %3zu sd %.2f ms; hi-hat alone %3zu: sd %.2f ms, max %.2f, "
            "mean %+.2f\n",
            cueName(cue), a.count, a.sdMs, h.count, h.sdMs, h.maxMs, mean);
    }
}

int playSong(IniSettingsStore& settings, const Clock& clock, const std::string& wav,
             const std::string& keep) {
    const Run run = perform(settings, clock, wav, 0, false, true);
    const Audio audio = readWav(wav);
    if (audio.mono.empty()) {
        std::fprintf(stderr, "no recording\n");
        return 1;
    }
    bench::PrintTimerFloor(clock);
    std::printf(
        "Composer, \"Standard\" as a song (intro, F4 at %.1f s, F5 at %.1f s), tempo 120, "
        "file driver, latency %.0f ms\n",
        kFillAt, kEndingAt, SynthSchedule::kLatencySeconds * 1000.0);
    const Figures f = analyse(run, audio);
    print("scheduled", f);
    printSections(run, f);
    if (!keep.empty()) {
        QFile::remove(QString::fromStdString(keep));
        QFile::copy(QString::fromStdString(wav), QString::fromStdString(keep));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = 10.0;
    std::string keep;
    bool sections = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sections") == 0) {
            sections = true;
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = argv[++i];
        } else {
            seconds = std::atof(argv[i]);
        }
    }
    QTemporaryDir dir;
    IniSettingsStore settings(dir.path().toStdString());
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    SteadyClock clock;

    const std::string scheduledWav = (dir.path() + "/scheduled.wav").toStdString();
    if (sections) return playSong(settings, clock, scheduledWav, keep);
    const std::string liveWav = (dir.path() + "/live.wav").toStdString();
    const Run scheduled = perform(settings, clock, scheduledWav, seconds, false);
    const Run live = perform(settings, clock, liveWav, seconds, true);
    const Audio scheduledAudio = readWav(scheduledWav);
    const Audio liveAudio = readWav(liveWav);
    if (scheduledAudio.mono.empty() || liveAudio.mono.empty()) {
        std::fprintf(stderr, "no recording\n");
        return 1;
    }
    std::printf(
        "Composer, pattern \"Standard\", tempo 120, %.0f s per run, file driver, "
        "latency %.0f ms\n",
        seconds, SynthSchedule::kLatencySeconds * 1000.0);
    const Figures s = analyse(scheduled, scheduledAudio);
    const Figures l = analyse(live, liveAudio);
    print("scheduled", s);
    print("live", l);
    std::printf("scheduled messages already past their moment: %d\n", scheduled.late);
    const bool met = s.all.sdMs <= 0.6 && s.all.maxMs <= 1.5;
    std::printf("target (scheduled: sd <= 0.6 ms, max <= 1.5 ms): %s\n", met ? "met" : "missed");
    if (!keep.empty()) {
        QFile::remove(QString::fromStdString(keep));
        QFile::copy(QString::fromStdString(scheduledWav), QString::fromStdString(keep));
    }
    return 0;
}
