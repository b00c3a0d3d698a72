/*
 * Checks the text forms of numbers: times with four integer digits and two rounded decimals under
 * a given separator, and whole numbers parsed strictly from decimal text.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(FormatTimeText, FourDigitsTwoDecimalsUnderTheGivenSeparator) {
    struct Case {
        double seconds;
        const char* point;
        const char* text;
    } cases[] = {
        {12.3456, ".", "0012.35"},   {0.004, ".", "0000.00"}, {10000.5, ".", "10000.50"},
        {12.3456, ",", "0012,35"},   {83.2f, ".", "0083.20"}, {0.0, ".", "0000.00"},
        {9999.996, ".", "10000.00"}, {1.25, ".", "0001.25"},  {3.0, ".", "0003.00"},
    };
    // Rounding can carry past four digits, 9999.996 giving 10000.00, and 10000.5 keeps all five
    // digits.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTimeText(c.seconds, c.point), c.text) << c.seconds;
    }
}

// The smallest int is written as -2147483647 - 1 because 2147483648 alone is no int literal.
TEST(ParseWholeNumber, AcceptsPlainDecimalOnly) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"81", 81},
        {"-1", -1},
        {" 2 ", 2},
        {"+7", 7},
        {"", {}},
        {"abc", {}},
        {"12a", {}},
        {"1.5", {}},
        {"-", {}},
        {"99999999999", {}},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace orvane
