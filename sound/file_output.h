#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/result.h"
#include "sound/audio_output.h"

typedef struct sf_private_tag SNDFILE;

namespace orvane {

// Writes the synthesizer's audio to a WAV file in real time, on a thread of
// its own, as a sound card would play it: the file's time is the clock's.
// While it is paused it writes silence without touching the synthesizer, so
// another thread may render it meanwhile and the file keeps its time. A file
// that grows past 4 GiB becomes RF64, which WAV readers of today read whole;
// below that it is a plain WAV file. The file is complete once the output is
// destroyed.
class FileOutput final : public AudioOutput {
  public:
    // Fails when the file cannot be written.
    static Result<std::unique_ptr<FileOutput>> Start(RenderAudio render, int sampleRate,
                                                     const std::string& path);
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // Rendering goes on or stops; once pause() returns, the synthesizer is
    // not rendered again until resume().
    void pause();
    void resume();

    std::string describe() const override;
    std::string server() const override { return "WAV"; }

    // Frames written so far.
    long long frames() const { return frames_.load(); }

    static constexpr int kPeriodFrames = 64;

  private:
    FileOutput(RenderAudio render, int sampleRate, SNDFILE* file);
    void run();

    RenderAudio render_;
    int sampleRate_;
    SNDFILE* file_;
    std::mutex rendering_;  // held while a period is rendered and written
    bool paused_ = false;   // guarded by rendering_
    std::atomic<bool> stop_{false};
    std::atomic<long long> frames_{0};
    std::thread thread_;
};

}  // namespace orvane
