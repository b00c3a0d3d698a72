#pragma once

#include <array>
#include <optional>

#include "composer/take.h"
#include "midi/midi_control.h"
#include "midi/midi_output.h"
#include "song/sounding_notes.h"

namespace orvane {

struct Voice {
    int Channel = 0;
    int Note = 0;
    int Program = 0;
    int Velocity = 0;
    bool Sounding = false;
};

inline constexpr int kVoiceTableSize = 65;
inline constexpr int kMelodyChannel = 0;
// The melody is recorded on channel 1, which no accompaniment voice uses.
inline constexpr int kMelodySongChannel = 1;
inline constexpr int kMelodyVelocity = 127;
// Drums keep their notes in every key: a drum's note names the instrument.
inline constexpr int kDrumChannel = 9;

// Whether the melody's note moves with the key: the pad's notes are degrees
// of C, a MIDI keyboard's are already the pitches played.
enum class MelodyPitch { InKey, AsPlayed };

// The eleven accompaniment voices and the melody: every note the Composer
// plays leaves through here. Each routine first appends its song line to the
// take (when recording), then sends its messages on the port. Both carry the
// note as it sounds, moved by the key's shift, so a take holds what was heard.
class VoiceBank {
  public:
    VoiceBank(const MidiPort& port, Take& take) : port_(port), take_(take) {}

    void SetVoice(int voice, int channel, int note, int program, int velocity);
    // Ends a sounding note first, then stores the new note; sends no note on.
    void SetVoiceNote(int voice, int note);
    void VoiceNoteOn(int voice);
    // Sends its note off whether or not the voice was sounding.
    void VoiceNoteOff(int voice);
    void MelodyNoteOn(int velocity = kMelodyVelocity, MelodyPitch pitch = MelodyPitch::InKey);
    void MelodyNoteOff();
    // A note off, due now, for every note sent on the port and not yet
    // ended, melody and accompaniment alike: a system port or another
    // program keeps sounding what it is not told to end. The take is left
    // as it is.
    void EndSoundingNotes();
    // Voices 4..6 take the group A sound of patterns 0..3; any other index
    // changes nothing.
    void ApplyPatternVoices(int patternIndex);

    // The due time that the voices' messages carry (a step's deadline).
    // Melody messages are always due now.
    void setStepDue(double due) { stepDue_ = due; }

    // Semitones that every note but the drums' moves by from the next note
    // on (KeyShift). A sounding note ends at the pitch it started at.
    void setShift(int semitones) { shift_ = semitones; }

    std::array<Voice, kVoiceTableSize> Voices{};
    int MelodyInst = 81;
    int MelodyNote = 0;

  private:
    Voice& voice(int index) { return Voices[static_cast<size_t>(index)]; }
    // The shift a note of `channel` starting now takes.
    int shiftFor(int channel) const { return channel == kDrumChannel ? 0 : shift_; }
    int melodySounded(int shift) const;
    // Sends on the port and follows the notes that reached it.
    void send(int kind, int channel, int data1, int data2, double due);

    const MidiPort& port_;
    Take& take_;
    double stepDue_ = kDueNow;
    int shift_ = 0;
    // The shift each voice's sounding note started with, and the melody's.
    std::array<int, kVoiceTableSize> voiceShift_{};
    std::optional<int> melodyShift_;
    SoundingNotes sounding_;
};

}  // namespace orvane
