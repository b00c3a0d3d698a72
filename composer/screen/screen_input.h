/*
 * Gathers, for one frame, the Composer's pointer, chord, pattern, tempo, timing, take and
 * section-cue state into a ComposerScreenInput. Whether MIDI is open is passed in by the caller.
 */
#pragma once

#include "composer/composer.h"
#include "composer/screen/composer_screen.h"

namespace orvane {

// What the Composer screen shows of the Composer's fields.
inline ComposerScreenInput ScreenInputOf(const Composer& c, bool midiIsOpen) {
    ComposerScreenInput in;
    in.PointerX = c.pad.PointerX;
    in.PointerY = c.pad.PointerY;
    in.PointerDistance = c.pad.PointerDistance;
    in.PointerAngle = c.pad.PointerAngle;
    in.CurrentChord = c.CurrentChord;
    in.ChordNames = c.chordNames();
    // Patterns::Name needs PatternIndex in 0..Count()-1.
    in.PatternName = c.patterns.Name(c.PatternIndex);
    in.Tempo = c.Tempo;
    in.ElapsedSeconds = c.ElapsedSeconds;
    in.Playing = c.Playing;
    in.Recording = c.take.Recording;
    in.HoverButton = c.HoverButton;
    in.MidiIsOpen = midiIsOpen;
    in.DecimalPoint = c.take.decimalPoint();
    in.SectionText = SectionCueText(c.sectionCue());
    in.SectionWaits = SectionCueWaits(c.sectionCue());
    return in;
}

}  // namespace orvane
