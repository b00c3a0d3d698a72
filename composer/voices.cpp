#include "composer/voices.h"

#include "midi/short_message.h"

namespace orvane {

void VoiceBank::SetVoice(int index, int channel, int note, int program, int velocity) {
    Voice& v = voice(index);
    v.Channel = channel;
    v.Note = note;
    v.Program = program;
    v.Velocity = velocity;
}

void VoiceBank::SetVoiceNote(int index, int note) {
    if (voice(index).Sounding) VoiceNoteOff(index);
    voice(index).Note = note;
}

void VoiceBank::VoiceNoteOn(int index) {
    Voice& v = voice(index);
    take_.AppendOn(v.Channel, v.Program, v.Note, v.Velocity);
    send(kProgramChange, v.Channel, v.Program, 0, stepDue_);
    send(kNoteOn, v.Channel, v.Note, v.Velocity, stepDue_);
    v.Sounding = true;
}

void VoiceBank::VoiceNoteOff(int index) {
    Voice& v = voice(index);
    take_.AppendOff(v.Channel, v.Note);
    send(kNoteOn, v.Channel, v.Note, 0, stepDue_);
    v.Sounding = false;
}

void VoiceBank::MelodyNoteOn(int velocity) {
    take_.AppendOn(kMelodySongChannel, MelodyInst, MelodyNote, velocity);
    send(kProgramChange, kMelodyChannel, MelodyInst, 0, kDueNow);
    send(kNoteOn, kMelodyChannel, MelodyNote, velocity, kDueNow);
}

void VoiceBank::MelodyNoteOff() {
    take_.AppendOff(kMelodySongChannel, MelodyNote);
    send(kNoteOff, kMelodyChannel, MelodyNote, 0, kDueNow);
}

void VoiceBank::EndSoundingNotes() {
    for (const ShortMessage& off : sounding_.endAll()) {
        port_.sendMessage(off.kind(), off.channel(), off.data1, off.data2, kDueNow);
    }
}

// A message into a closed port, or one that is no valid message, never
// sounded anywhere.
void VoiceBank::send(int kind, int channel, int data1, int data2, double due) {
    if (!port_.isOpen() || !IsValidChannelMessage(kind, channel, data1, data2)) return;
    port_.sendMessage(kind, channel, data1, data2, due);
    sounding_.track(*UnpackShortMessage(PackShortMessage(kind, channel, data1, data2)));
}

void VoiceBank::ApplyPatternVoices(int patternIndex) {
    static constexpr std::array<int, 4> kGroupAPrograms = {94, 27, 30, 0};
    if (patternIndex < 0 || patternIndex > 3) return;
    // Note is left alone: it must still name a sounding note for its note off.
    for (int i = 4; i <= 6; ++i) {
        voice(i).Channel = 8;
        voice(i).Program = kGroupAPrograms[static_cast<size_t>(patternIndex)];
    }
}

}  // namespace orvane
