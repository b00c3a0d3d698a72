/*
 * Writes 16-bit stereo WAV through libsndfile onto the descriptor of a ReplacingFile. Any
 * libsndfile error is passed into that file's failure, so later writes and close report false.
 */
#include "song/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "song/replacing_file.h"

namespace orvane {
namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr std::int64_t kHeaderBytes = 44;

}  // namespace

WavWriter::WavWriter(ReplacingFile& file, int sampleRate) : file_(file) {
    if (!file_.ok()) return;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor open on sf_close; the ReplacingFile keeps it.
    sndfile_ = sf_open_fd(file_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!sndfile_) {
        file_.fail(sf_strerror(nullptr));
        return;
    }
}

WavWriter::~WavWriter() {
    if (sndfile_) sf_close(sndfile_);
}

std::int64_t WavWriter::MaxFrames() {
    // This is the largest data a 32-bit size can count after the 44-byte header: 4294967251 bytes,
    // or 1073741812 whole frames.
    return (0xFFFFFFFFLL - kHeaderBytes) / kBytesPerFrame;
}

bool WavWriter::write(const float* interleaved, int frames) {
    if (!sndfile_ || !file_.ok()) return false;
    // Rounded to the nearest step here: libsndfile's own conversion rounds
    // down, which turns the synthesizer's near-silence (about -1e-8) into a
    // -1 that hides where a sound begins.
    samples_.resize(static_cast<size_t>(frames) * kChannels);
    for (size_t i = 0; i < samples_.size(); ++i) {
        const float scaled = std::clamp(interleaved[i] * 32767.0f, -32768.0f, 32767.0f);
        // A sample of 1.0 becomes 32767, and one of -1e-8 becomes 0.
        samples_[i] = static_cast<short>(std::lrint(scaled));
    }
    if (sf_writef_short(sndfile_, samples_.data(), frames) != frames) {
        file_.fail(sf_strerror(sndfile_));
        return false;
    }
    return true;
}

bool WavWriter::close() {
    if (!sndfile_) return false;
    const int status = sf_close(sndfile_);
    // The handle is nulled so the destructor does not close it a second time.
    sndfile_ = nullptr;
    if (status != 0) file_.fail(sf_error_number(status));
    return file_.ok();
}

}  // namespace orvane
