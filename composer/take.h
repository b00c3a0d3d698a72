#pragma once

#include <string>
#include <vector>

namespace orvane {

// The take: every note the Composer sends while recording, as song lines.
class Take {
  public:
    static constexpr int kCapacity = 32768;

    explicit Take(std::string decimalPoint = ".");

    // Appends a line when recording and below the cap; silently not otherwise.
    void AppendOn(int channel, int program, int note, int velocity);
    void AppendOff(int channel, int note);
    // Forgets the lines; their storage is reused by the next ones.
    void Empty() { TakeLineCount = 0; }
    // Holds `lines` (up to the cap) as its take, as if they had been recorded.
    void Restore(const std::vector<std::string>& lines);

    // The lines of the take, in order.
    std::vector<std::string> lines() const;
    const std::string& line(int index) const { return TakeLines[static_cast<size_t>(index)]; }

    bool Recording = false;
    // The time stamp of every line appended now: seconds since the recording
    // started.
    float ElapsedSeconds = 0.0f;
    int TakeLineCount = 0;

    const std::string& decimalPoint() const { return decimalPoint_; }

  private:
    bool accepting() const { return Recording && TakeLineCount < kCapacity; }
    void append(std::string line);

    std::vector<std::string> TakeLines;
    std::string decimalPoint_;
};

}  // namespace orvane
