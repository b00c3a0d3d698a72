#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace orvane {

class ReplacingFile;

// Writes 16-bit stereo WAV audio into a ReplacingFile, from floats in -1..1
// (louder samples are clipped, not wrapped).
class WavWriter {
  public:
    WavWriter(ReplacingFile& file, int sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // The most frames a WAV file holds: its sizes are 32-bit.
    static std::int64_t MaxFrames();

    bool write(const float* interleaved, int frames);
    // Completes the header. The file still needs its commit().
    bool close();

  private:
    ReplacingFile& file_;
    SNDFILE* sndfile_ = nullptr;
    std::vector<short> samples_;
};

}  // namespace orvane
