#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "midi/short_message.h"
#include "player/player.h"
#include "tests/support/capture_rig.h"
#include "tests/support/files.h"
#include "tests/support/memory_settings.h"
#include "tests/support/midi_words.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/scripted_pump.h"

namespace orvane::test {

// The golden song of the tests' data folder.
inline std::string GoldenSongPath() {
    return std::string(PLAYER_TEST_DATA) + "/golden.ovs";
}

using test::ReadFile;

// A Player on the virtual clock, with a capturing MIDI system and recording
// dialogs. The clock starts at 1000 s.
struct PlayerRig : CaptureRig<> {
    PlayerRig() {
        pump.setHorizon(1100);
        player.Load();
    }

    std::string writeSong(const std::string& name, const std::string& bytes) {
        std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        WriteFile(path, bytes);
        return path;
    }

    ScriptedPump pump{clock};
    RecordingDialogs dialogs;
    Player player{PlayerServices{control, dialogs, clock, pump, "."}};
    QTemporaryDir dir;
};

class PlayerFixture : public testing::Test, public PlayerRig {};

}  // namespace orvane::test
