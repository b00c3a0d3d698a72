#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The decimal separator of the user's number settings, as UTF-8.
std::string UserDecimalPoint();

// Seconds by the pattern "0000.00": at least four digits before the separator,
// exactly two after, rounded to the nearest hundredth (halves away from zero).
std::string FormatTimeText(double seconds, std::string_view decimalPoint);

// A whole number in plain decimal: optional blanks around, an optional sign,
// then digits only. Anything else, or a value outside int, gives nothing.
std::optional<int> ParseWholeNumber(std::string_view text);

}  // namespace orvane
