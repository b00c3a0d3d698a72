#include "composer/voices.h"

#include <algorithm>

#include "midi/short_message.h"

namespace orvane {
namespace {

constexpr int kHighestNote = 127;

}  // namespace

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
    const auto i = static_cast<size_t>(index);
    // Only drums are struck again while sounding, and they take no shift:
    // what is kept is always the sounding note's.
    voiceShift_[i] = shiftFor(v.Channel);
    const int note = v.Note + voiceShift_[i];
    take_.AppendOn(v.Channel, v.Program, note, v.Velocity);
    send(kProgramChange, v.Channel, v.Program, 0, stepDue_);
    send(kNoteOn, v.Channel, note, v.Velocity, stepDue_);
    v.Sounding = true;
}

void VoiceBank::VoiceNoteOff(int index) {
    Voice& v = voice(index);
    const int note =
        v.Note + (v.Sounding ? voiceShift_[static_cast<size_t>(index)] : shiftFor(v.Channel));
    take_.AppendOff(v.Channel, note);
    send(kNoteOn, v.Channel, note, 0, stepDue_);
    v.Sounding = false;
}

// The pad's notes reach 127 at most, and stay there when the key lifts them.
int VoiceBank::melodySounded(int shift) const {
    return std::min(MelodyNote + shift, kHighestNote);
}

void VoiceBank::MelodyNoteOn(int velocity, MelodyPitch pitch) {
    melodyShift_ = pitch == MelodyPitch::InKey ? shift_ : 0;
    const int note = melodySounded(*melodyShift_);
    take_.AppendOn(kMelodySongChannel, MelodyInst, note, velocity);
    send(kProgramChange, kMelodyChannel, MelodyInst, 0, kDueNow);
    send(kNoteOn, kMelodyChannel, note, velocity, kDueNow);
}

void VoiceBank::MelodyNoteOff() {
    const int note = melodySounded(melodyShift_.value_or(shift_));
    melodyShift_.reset();
    take_.AppendOff(kMelodySongChannel, note);
    send(kNoteOff, kMelodyChannel, note, 0, kDueNow);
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
