#pragma once

#include <string>

#include "sound/builtin_synth.h"

class QWidget;

namespace orvane {

// How long a load runs before its progress dialog shows.
inline constexpr int kSoundFontProgressDelayMs = 300;

// Loads the SoundFont at `path` on a thread of its own, so that the windows
// carry on; once it takes more than a moment a modal dialog over `parent`
// says that it is loading (FluidSynth tells nothing of how far it has come,
// nor can it stop halfway). Returns when the load is over.
Result<LoadedSoundFont> LoadSoundFontWithProgress(const std::string& path, QWidget* parent);

}  // namespace orvane
