#pragma once

#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "composer/composer.h"
#include "midi/jack_ports.h"
#include "platform/qt_event_pump.h"
#include "settings/ini_settings_store.h"
#include "sound/default_midi_system.h"
#include "tests/support/jack_peer.h"
#include "tests/support/jack_server.h"

// The Composer wired as its window wires it, playing through Orvane's own
// JACK port and, unless told otherwise, the built-in synthesizer's "file"
// driver (a WAV file in a temporary folder, written in real time), with
// another JACK client ("recorder") connected to Orvane:out. Needs a JACK
// server of this process's own (test::JackServer) and a Qt application.
namespace orvane::bench {

class OwnPortRig {
  public:
    using Placement = JackOwnPorts::Placement;

    OwnPortRig(const Clock& clock, Placement placement, bool ownPortOnly)
        : settings_(folder_.path().toStdString(), ownPortOnly, wavPath()),
          system_(settings_.store, clock, std::make_unique<RtMidiPorts>(),
                  std::make_unique<Opener>(clock, placement, ports_)),
          control_(system_, settings_.store),
          composer_(ComposerServices{control_, settings_.store, dialogs_, clock, pump_,
                                     ORVANE_SOURCE_DATA, "."}) {
        hold_ = HoldOwnPorts(system_);
        composer_.onRealtime = {
            [this](std::uint8_t status, double due) { hold_->sendRealtime(status, due); },
            [this](double origin, double period) { hold_->clockRun(origin, period); }};
        composer_.Load();
        recorder_ = test::JackPeer::Open("recorder");
        ready_ = ports_ && recorder_ && recorder_->connect(ports_->outName(), recorder_->inName());
    }

    // Whether Orvane's client is on the server and the recorder listens to it.
    bool ready() const { return ready_; }
    Composer& composer() { return composer_; }
    test::JackPeer& recorder() { return *recorder_; }
    JackOwnPorts& ports() { return *ports_; }
    modMidiControl& control() { return control_; }
    SettingsStore& settings() { return settings_.store; }
    // The temporary folder, which goes with the rig, and the WAV file in it.
    std::string folder() const { return folder_.path().toStdString(); }
    std::string wavPath() const { return (folder_.path() + "/run.wav").toStdString(); }

  private:
    // Opens Orvane's ports on JACK with the placement under test, and keeps
    // the client at hand for its counts.
    class Opener final : public OwnPortsOpener {
      public:
        Opener(const Clock& clock, Placement placement, JackOwnPorts*& opened)
            : clock_(clock), placement_(placement), opened_(opened) {}
        std::unique_ptr<OwnPortsClient> open(OwnPortsApi api) override {
            if (api != OwnPortsApi::Jack) return nullptr;
            auto client = JackOwnPorts::Open(clock_, placement_);
            opened_ = client.get();
            return client;
        }

      private:
        const Clock& clock_;
        Placement placement_;
        JackOwnPorts*& opened_;
    };

    // The settings, written before the MIDI system reads them.
    struct Settings {
        Settings(const std::string& folder, bool ownPortOnly, const std::string& wav)
            : store(folder) {
            store.writeSetting("Orvane", "MIDI", "OWNPORTS", "jack");
            store.writeSetting("Orvane", "MIDI", "OWNPORTONLY", ownPortOnly ? "1" : "0");
            store.writeSetting("Orvane", "SYNTH", "AUDIODRIVER", "file");
            store.writeSetting("Orvane", "SYNTH", "AUDIOFILE", wav);
        }
        IniSettingsStore store;
    };

    QTemporaryDir folder_;
    Settings settings_;
    JackOwnPorts* ports_ = nullptr;
    DefaultMidiSystem system_;
    modMidiControl control_;
    QtEventPump pump_;
    SilentDialogs dialogs_{{}, true};
    Composer composer_;
    std::unique_ptr<OwnPorts::Hold> hold_;
    std::unique_ptr<test::JackPeer> recorder_;
    bool ready_ = false;
};

// Starts the benchmark's own JACK server with `period` frames, then prints the
// machine's timer floor; nullptr, with the reason on stderr, when the server
// does not come up.
inline std::unique_ptr<test::JackServer> StartJackAndPrintFloor(const Clock& clock,
                                                                int period = 256) {
    std::string why;
    auto server = test::JackServer::Start(why, period);
    if (!server) {
        std::fprintf(stderr, "no JACK server: %s\n", why.c_str());
        return nullptr;
    }
    PrintTimerFloor(clock);
    return server;
}

}  // namespace orvane::bench
