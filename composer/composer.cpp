#include "composer/composer.h"

#include "settings/settings_values.h"

namespace orvane {

Composer::Composer(ComposerServices services)
    : take(services.decimalPoint), voices(midiPort, take), services_(std::move(services)) {}

void Composer::Load() {
    InitComposerTables();
    services_.midi.OpenMidiPort(midiPort, services_.dialogs);
}

void Composer::InitComposerTables() {
    CurrentChord = 0;
    harmony.InitScale();
    voices.MelodyInst = ReadMelodyInst(services_.settings);
    voices.SetVoice(0, 9, 42, 1, 100);
    voices.SetVoice(1, 9, 38, 1, 100);
    voices.SetVoice(2, 9, 35, 1, 100);
    voices.SetVoice(3, 9, 49, 1, 100);
    for (int v = 4; v <= 6; ++v) voices.SetVoice(v, 8, 93, 94, 0);
    for (int v = 7; v <= 9; ++v) voices.SetVoice(v, 7, 93, 114, 0);
    voices.SetVoice(10, 6, 39, 39, 96);
    PatternIndex = 0;
    Tempo = 120;
}

void Composer::openIfClosed() {
    if (!services_.midi.MidiIsOpen()) services_.midi.OpenMidiPort(midiPort, services_.dialogs);
}

void Composer::MouseDown(int button, float x, float y) {
    if (button != kLeftButton) return;
    if (x <= 400) {
        openIfClosed();
        MelodyHeld = true;
        pad.MapPointer(x, y);
        voices.MelodyNote = pad.PointerNote(harmony);
        pad.ChordFromPointer(CurrentChord);
        voices.MelodyNoteOn();
    }
}

void Composer::MouseMove(float x, float y) {
    pad.MapPointer(x, y);
    pad.ChordFromPointer(CurrentChord);
    const int note = std::min(pad.PointerNote(harmony), 127);
    if (note != voices.MelodyNote && MelodyHeld) {
        voices.MelodyNoteOff();
        voices.MelodyNote = note;
        voices.MelodyNoteOn();
    }
    HoverButton = 0;
    if (pad.PointerX > 400 && x > 512 && y > 200 && y < 392) {
        HoverButton = 1 + static_cast<int>((y - 200) / 32);
    }
    if (!Playing) draw();
}

void Composer::MouseUp(int button, float, float) {
    if (button != kLeftButton) return;
    MelodyHeld = false;
    voices.MelodyNoteOff();
}

void Composer::CloseRequest() {
    WriteMelodyInst(services_.settings, voices.MelodyInst);
    voices.MelodyNoteOff();
    midiPort.closeHandle();
    services_.midi.OpenMidiPort(midiPort, services_.dialogs);
    services_.midi.CloseMidiPort(midiPort);
    StopRequested = true;
}

}  // namespace orvane
