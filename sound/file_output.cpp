#include "sound/file_output.h"

#include <sndfile.h>
#include <time.h>

#include <array>
#include <cerrno>

namespace orvane {
namespace {

timespec after(timespec start, long long frames, int rate) {
    const long long ns = frames * 1'000'000'000LL / rate;
    long long total = start.tv_nsec + ns % 1'000'000'000LL;
    timespec t{};
    t.tv_sec = start.tv_sec + static_cast<time_t>(ns / 1'000'000'000LL + total / 1'000'000'000LL);
    t.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
    return t;
}

}  // namespace

FileOutput::FileOutput(RenderAudio render, int sampleRate, SNDFILE* file)
    : render_(std::move(render)), sampleRate_(sampleRate), file_(file) {}

Result<std::unique_ptr<FileOutput>> FileOutput::Start(RenderAudio render, int sampleRate,
                                                      const std::string& path) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    // RF64 that falls back to WAV at the close while it stays below 4 GiB.
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return Status::Failed(std::string(sf_strerror(nullptr)) + ": " + path);
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::unique_ptr<FileOutput> output(new FileOutput(std::move(render), sampleRate, file));
    output->thread_ = std::thread([out = output.get()] { out->run(); });
    return output;
}

FileOutput::~FileOutput() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sf_close(file_);  // writes the final sizes
}

void FileOutput::pause() {
    const std::lock_guard<std::mutex> lock(rendering_);
    paused_ = true;
}

void FileOutput::resume() {
    const std::lock_guard<std::mutex> lock(rendering_);
    paused_ = false;
}

// One period at each period's moment on the monotonic clock, counted from the
// start, so the file neither drifts nor runs slow; after a stall the missed
// periods are written at once, and the file keeps its time.
void FileOutput::run() {
    RaiseToRealtime();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::array<float, 2 * kPeriodFrames> buffer{};
    long long written = 0;
    while (!stop_) {
        const timespec due = after(start, written + kPeriodFrames, sampleRate_);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        {
            const std::lock_guard<std::mutex> lock(rendering_);
            if (paused_) {
                buffer.fill(0.0f);
            } else {
                RenderInterleaved(render_, buffer.data(), kPeriodFrames);
            }
        }
        sf_writef_float(file_, buffer.data(), kPeriodFrames);
        written += kPeriodFrames;
        frames_ = written;
    }
}

std::string FileOutput::describe() const {
    return "a WAV file written in real time, " + std::to_string(kPeriodFrames) + "-frame periods";
}

}  // namespace orvane
