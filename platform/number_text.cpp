/*
 * Formats seconds as fixed-width time text and parses signed decimal integers. The formatter works
 * in whole rounded hundredths, and the parser accumulates in 64 bits so that it can bound the
 * value before narrowing to int.
 */
#include "platform/number_text.h"

#include <QLocale>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvane {

std::string UserDecimalPoint() {
    return QLocale::system().decimalPoint().toStdString();
}

std::string FormatTimeText(double seconds, std::string_view decimalPoint) {
    const bool negative = seconds < 0;
    // Rounding before the split carries into the whole part: 1.999 gives 200 hundredths, so
    // "0002.00", never "0001.100".
    const auto hundredths = static_cast<std::int64_t>(std::llround(std::fabs(seconds) * 100.0));
    std::string whole = std::to_string(hundredths / 100);
    if (whole.size() < 4) whole.insert(0, 4 - whole.size(), '0');
    const auto frac = static_cast<int>(hundredths % 100);
    // The sign follows the rounded value, so -0.004 rounds to 0 hundredths and gives "0000.00"
    // with no minus.
    std::string text = negative && hundredths != 0 ? "-" : "";
    text += whole;
    text += decimalPoint;
    text += static_cast<char>('0' + frac / 10);
    text += static_cast<char>('0' + frac % 10);
    return text;
}

std::optional<int> ParseWholeNumber(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign, or text that was only blanks, leaves no digits and fails.
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is INT_MAX + 1 so that "-2147483648" still parses; checking after each digit
        // stops long digit strings from overflowing int64.
        if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace orvane
