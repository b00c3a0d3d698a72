// Times the first and a second open of the built-in synthesizer. The second
// must not load the SoundFont again. Audio goes to a WAV file (the "file"
// driver), so it runs on a machine without a sound card.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "settings/ini_settings_store.h"
#include "sound/default_midi_system.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    orvane::IniSettingsStore settings(dir.path().toStdString());
    settings.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
    settings.writeSetting("Orvane", "SYNTH", "AUDIOFILE",
                          (dir.path() + "/bench.wav").toStdString());
    orvane::DefaultMidiSystem system(settings);

    auto timeOpen = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        auto out = system.open(-1);
        const auto t1 = std::chrono::steady_clock::now();
        if (!out) {
            std::fprintf(stderr, "open failed: %s\n", out.message().c_str());
            std::exit(1);
        }
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    };
    const double first = timeOpen();
    const double second = timeOpen();
    std::printf("soundfont: %s\n", orvane::BuiltinSynth::FindSoundFont("").c_str());
    std::printf("first open:  %8.2f ms\n", first);
    std::printf("second open: %8.2f ms\n", second);
    std::printf("soundfont loads: %d\n", system.builtinSynth().loadCount());
    return system.builtinSynth().loadCount() == 1 ? 0 : 1;
}
