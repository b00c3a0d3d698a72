/*
 * Lists and opens MIDI outputs: index 0 is the built-in synthesizer, and higher indexes are the
 * system ports, offset by one. Opening the built-in one loads a SoundFont once, sets the volume
 * and starts the synth's counted audio. The returned output passes each unpacked message on with
 * its due time, and stops the audio when it is destroyed. Each open also holds the program's own
 * ports, taken before the device, and joins them to the output; when only the own port is read, no
 * device opens.
 */
#include "sound/default_midi_system.h"

#include "platform/translate.h"
#include "settings/settings_values.h"

namespace orvane {
namespace {

class BuiltinOutput final : public MidiOutput {
  public:
    explicit BuiltinOutput(BuiltinSynth& synth) : synth_(synth) {}
    // Each BuiltinOutput balances one successful startAudio, since openBuiltin makes one only
    // after the start succeeds.
    ~BuiltinOutput() override { synth_.stopAudio(); }
    void send(std::int32_t word, double due) override {
        // A word that does not unpack to a short message is dropped without notice.
        if (const auto m = UnpackShortMessage(word)) synth_.sendAt(*m, due);
    }

  private:
    BuiltinSynth& synth_;
};

const Clock& steadyClock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace

BuiltinSynth::AudioConfig AudioConfigFor(const SynthSettings& s) {
    BuiltinSynth::AudioConfig audio{s.audioDriver, s.audioFile,
                                    BuiltinSynth::kDefaultLatencySeconds};
    // A latency of 0 ms or below keeps the PulseAudio default and leaves latencyChosen false, so
    // PipeWire uses its own default; 40 ms gives 0.04 seconds, chosen.
    if (s.latencyMs > 0) {
        audio.latencySeconds = s.latencyMs / 1000.0;
        audio.latencyChosen = true;
    }
    audio.jackConnect = s.jackConnect;
    return audio;
}

DefaultMidiSystem::DefaultMidiSystem(const SettingsStore& settings)
    : DefaultMidiSystem(settings, steadyClock()) {}

DefaultMidiSystem::DefaultMidiSystem(const SettingsStore& settings, const Clock& clock)
    : DefaultMidiSystem(settings, clock, std::make_unique<RtMidiPorts>()) {}

DefaultMidiSystem::DefaultMidiSystem(const SettingsStore& settings,
                                     std::unique_ptr<SystemPorts> ports)
    : DefaultMidiSystem(settings, steadyClock(), std::move(ports)) {}

DefaultMidiSystem::DefaultMidiSystem(const SettingsStore& settings, const Clock& clock,
                                     std::unique_ptr<SystemPorts> ports,
                                     std::unique_ptr<OwnPortsOpener> ownPorts)
    : settings_(settings),
      synth_(std::make_unique<BuiltinSynth>(clock)),
      ports_(std::move(ports)),
      ownPorts_(OwnPorts::Create(
          settings, ownPorts ? std::move(ownPorts) : MakeSystemOwnPortsOpener(clock))) {}

DefaultMidiSystem::~DefaultMidiSystem() = default;

int DefaultMidiSystem::deviceCount() {
    // Each count rereads the port list, so later names index the list this call saw; the extra one
    // is the built-in synthesizer.
    portNames_ = ports_->portNames();
    return 1 + static_cast<int>(portNames_->size());
}

std::string DefaultMidiSystem::deviceName(int index) {
    if (index == 0) return kBuiltinName;
    // The list is read here only when no count came first.
    if (!portNames_) portNames_ = ports_->portNames();
    // With two ports, indexes 1 and 2 name them; 3 or a negative index gives an empty name.
    if (index < 1 || index > static_cast<int>(portNames_->size())) return {};
    return (*portNames_)[static_cast<size_t>(index - 1)];
}

Result<std::unique_ptr<MidiOutput>> DefaultMidiSystem::open(int device) {
    if (ReadOwnPortOnly(settings_)) {
        auto own = ownPorts_->hold();
        if (!own->open()) {
            return Status::Failed(Tr("DefaultMidiSystem", "Orvane自身のMIDIポートを開けません"));
        }
        return WithOwnPort(nullptr, std::move(own));
    }
    // The own ports first: a device such as the "file" driver starts its
    // work the moment it opens.
    auto own = ownPorts_->hold();
    auto output = openDevice(device);
    if (!output) return output;
    return WithOwnPort(std::move(*output), std::move(own));
}

Result<std::unique_ptr<MidiOutput>> DefaultMidiSystem::openDevice(int device) {
    // Below 1 only -1 and 0 name a device, the built-in synthesizer; it also
    // stands in for any lower number, which names none.
    if (device < 1) return openBuiltin();
    return ports_->open(device - 1);
}

Result<std::unique_ptr<MidiOutput>> DefaultMidiSystem::openBuiltin() {
    const SynthSettings s = ReadSynthSettings(settings_);
    // The search runs only before the first load: later opens keep that SoundFont whatever the
    // settings say.
    if (!synth_->loaded()) {
        const std::string soundFont = BuiltinSynth::FindSoundFont(s.soundFont);
        if (soundFont.empty()) {
            return Status::Failed(Tr("DefaultMidiSystem", "SoundFontが見つかりません"));
        }
        if (!synth_->ensureLoaded(soundFont)) {
            return Status::Failed(Tr("DefaultMidiSystem", "SoundFontを読み込めません: ") +
                                  soundFont);
        }
    }
    // Set on every open, so a changed volume setting takes effect at the next open.
    synth_->setVolumeDb(s.volumeDb);
    if (!synth_->startAudio(AudioConfigFor(s))) return Status::Failed(synth_->audioError());
    return std::unique_ptr<MidiOutput>(std::make_unique<BuiltinOutput>(*synth_));
}

}  // namespace orvane
