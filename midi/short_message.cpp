/*
 * Packs channel messages into one 32-bit word and unpacks them, accepting a word only when it
 * holds exactly one valid channel message.
 */
#include "midi/short_message.h"

namespace orvane {

std::int32_t PackShortMessage(int kind, int channel, int data1, int data2) {
    // The sum is taken in 64 bits so that out-of-range arguments cannot overflow int, and only its
    // low 32 bits are kept. Example: note on (0x90), channel 1, data 60 and 100 gives 0x91 +
    // 0x3C00 + 0x640000 = 0x643C91.
    const std::int64_t sum =
        static_cast<std::int64_t>(kind) + channel + 256LL * data1 + 65536LL * data2;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
}

bool IsValidChannelMessage(int kind, int channel, int data1, int data2) {
    // A kind with any low-nibble bits set is rejected because those bits would add to the channel.
    return kind >= kNoteOff && kind <= kPitchBend && (kind & 0x0F) == 0 && channel >= 0 &&
           channel <= 15 && data1 >= 0 && data1 <= 127 && data2 >= 0 && data2 <= 127;
}

std::optional<ShortMessage> UnpackShortMessage(std::int32_t word) {
    const auto w = static_cast<std::uint32_t>(word);
    ShortMessage m;
    m.status = static_cast<std::uint8_t>(w & 0xFF);
    m.data1 = static_cast<std::uint8_t>((w >> 8) & 0xFF);
    m.data2 = static_cast<std::uint8_t>((w >> 16) & 0xFF);
    if ((w >> 24) != 0 || !IsChannelStatus(m.status) || m.data1 > 127 || m.data2 > 127) {
        return std::nullopt;
    }
    m.size = ChannelMessageSize(m.kind());
    // A one-data-byte message must carry zero in data2, so each accepted word maps to a single
    // message.
    if (m.size == 2 && m.data2 != 0) return std::nullopt;
    return m;
}

}  // namespace orvane
