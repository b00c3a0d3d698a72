#pragma once

#include <string>
#include <string_view>

#include "song/event_table.h"
#include "song/song_export.h"

class QWidget;

namespace orvane {

// How long a WAV render runs before its progress dialog shows.
inline constexpr int kRenderProgressDelayMs = 500;

// Exports a song as the suffix of `path` says (see ExportSong). A WAV render
// runs on a thread of its own, on an offline synth, so that the window and
// any live sound carry on; once it takes more than a moment a modal progress
// dialog over `parent` shows how far it has come, and its Cancel stops it
// (the result is then Stopped and nothing is left under the name).
ExportResult ExportSongWithProgress(const EventTable& events, const std::string& path,
                                    std::string_view title, const ExportSound& sound,
                                    QWidget* parent);

}  // namespace orvane
