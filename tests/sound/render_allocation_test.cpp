// The synthesizer's render runs on the audio thread, where an allocation can
// wait on a lock of the allocator held by another thread. This test counts
// every operator new in the process while messages are placed and rendered;
// it lives in an executable of its own, since it replaces the global
// allocation functions.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_output.h"
#include "sound/builtin_synth.h"
#include "sound/default_midi_system.h"
#include "tests/support/memory_settings.h"
#include "tests/support/opened_output.h"
#include "tests/support/pipewire_server.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace orvane {
namespace {

constexpr int kRate = 44100;

class RenderedClock final : public Clock {
  public:
    double now() const override { return static_cast<double>(frames) / kRate; }
    long long frames = 0;
};

ShortMessage message(int kind, int channel, int data1, int data2) {
    return *UnpackShortMessage(PackShortMessage(kind, channel, data1, data2));
}

// A second of a busy accompaniment: a chord and a drum every 30 ms, each
// ended 20 ms later, and the melody played at once.
template <typename Send>
void playBusySecond(double start, Send&& send) {
    for (int step = 0; step < 33; ++step) {
        const double at = start + 0.030 * step;
        for (int note : {48, 52, 55}) {
            send(message(kNoteOn, 1, note, 90), at);
            send(message(kNoteOn, 1, note, 0), at + 0.020);
        }
        send(message(kNoteOn, 9, 36, 120), at);
        send(message(kNoteOn, 0, 72 + step % 5, 100), kDueNow);
    }
}

TEST(RenderAllocation, PlacingAndRenderingAllocateNothing) {
    struct Case {
        const char* name;
        // The output's driver: the "file" output's audio thread, PipeWire's
        // data thread in a session of the test's own, or none (offline).
        const char* driver;
    };
    for (const Case c : {Case{"offline", nullptr}, Case{"on the file output's thread", "file"},
                         Case{"in the PipeWire stream's process callback", "pipewire"}}) {
        const bool throughAnOutput = c.driver != nullptr;
        std::optional<test::PipeWireServer> pipeWire;
        const std::string noServer =
            std::getenv("PIPEWIRE_REMOTE") ? std::getenv("PIPEWIRE_REMOTE") : "";
        if (throughAnOutput && std::string(c.driver) == "pipewire") {
            pipeWire.emplace();
            if (!pipeWire->running()) {
                std::printf("%s: not tried, %s\n", c.name, pipeWire->why().c_str());
                continue;
            }
            setenv("PIPEWIRE_REMOTE", pipeWire->socket().c_str(), 1);
        }
        test::MemorySettings settings;
        QTemporaryDir dir;
        if (throughAnOutput) settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", c.driver);
        settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE",
                              (dir.path() + "/out.wav").toStdString());
        RenderedClock rendered;
        SteadyClock steady;
        const Clock& clock = throughAnOutput ? static_cast<const Clock&>(steady) : rendered;
        DefaultMidiSystem system(settings, clock);
        BuiltinSynth& synth = system.builtinSynth();
        ASSERT_TRUE(synth.ensureLoaded("")) << "no General MIDI SoundFont installed";
        std::unique_ptr<MidiOutput> out;
        if (throughAnOutput) {
            out = test::Opened(system.open(-1));
            ASSERT_NE(out, nullptr) << synth.audioError();
            // The stream's first cycles: the thread is raised to real time.
            if (pipeWire) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::vector<float> audio(2 * 512);
        const auto render = [&] {
            synth.render(audio.data(), 512);
            rendered.frames += 512;
        };
        // Warm up: voices, reverb and the first render's own set-up.
        if (!throughAnOutput) render();

        counting = true;
        allocations = 0;
        playBusySecond(clock.now() + 0.01, [&](const ShortMessage& m, double due) {
            if (out) {
                out->send(PackShortMessage(m.kind(), m.channel(), m.data1, m.data2), due);
            } else {
                synth.sendAt(m, due);
            }
        });
        if (throughAnOutput) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        } else {
            for (int i = 0; i < kRate * 13 / 10 / 512; ++i) render();
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << c.name;
        EXPECT_EQ(synth.lostMessages(), 0) << c.name;
        // Meanwhile the output rendered past the last message placed: every
        // message was applied and rendered while the allocations counted.
        EXPECT_GT(synth.schedule().lastFrame(), kRate / 2) << c.name;
        EXPECT_GT(synth.schedule().renderedFrames(), synth.schedule().lastFrame()) << c.name;
        if (pipeWire) {
            ASSERT_NE(synth.audioOutput(), nullptr);
            EXPECT_NE(synth.audioOutput()->describe().find("PipeWire natively"), std::string::npos);
            out.reset();
            setenv("PIPEWIRE_REMOTE", noServer.c_str(), 1);
        }
    }
}

}  // namespace
}  // namespace orvane
