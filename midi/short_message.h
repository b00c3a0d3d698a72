#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// Message kinds: the high nibble of the status byte; the low nibble is the
// channel.
inline constexpr int kNoteOff = 0x80;
inline constexpr int kNoteOn = 0x90;
inline constexpr int kKeyPressure = 0xA0;
inline constexpr int kControlChange = 0xB0;
inline constexpr int kProgramChange = 0xC0;
inline constexpr int kChannelPressure = 0xD0;
inline constexpr int kPitchBend = 0xE0;
// The highest status byte of a channel message: pitch bend on channel 16.
inline constexpr int kLastChannelStatus = kPitchBend | 0x0F;

// System real-time messages: one status byte each, on no channel.
inline constexpr std::uint8_t kMidiClock = 0xF8;
inline constexpr std::uint8_t kMidiStart = 0xFA;
inline constexpr std::uint8_t kMidiStop = 0xFC;

// A channel message packed into one word: status byte in bits 0-7, first data
// byte in bits 8-15, second in bits 16-23. Formed as the plain sum
// kind + channel + 256 * data1 + 65536 * data2, as every sender has always done.
std::int32_t PackShortMessage(int kind, int channel, int data1, int data2);

// Whether the values make one valid channel message: a kind kNoteOff..kPitchBend, a
// channel 0..15 and data bytes 0..127. Checked before packing, since a channel
// or data byte out of range spills into the neighbouring byte of the word.
bool IsValidChannelMessage(int kind, int channel, int data1, int data2);

// Whether `status` starts a channel message (kNoteOff..kLastChannelStatus).
constexpr bool IsChannelStatus(int status) {
    return status >= kNoteOff && status <= kLastChannelStatus;
}
// The bytes of a channel message of this kind, status byte included:
// program change and channel pressure carry one data byte, the rest two.
constexpr int ChannelMessageSize(int kind) {
    return kind == kProgramChange || kind == kChannelPressure ? 2 : 3;
}

struct ShortMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    int size = 0;  // 2 for program change and channel pressure, else 3
    int kind() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
};

// The bytes of a packed word, or nothing when it cannot be a valid channel
// message (a status byte that starts none, a data byte above 127, or
// bits set above bit 23).
std::optional<ShortMessage> UnpackShortMessage(std::int32_t word);

}  // namespace orvane
