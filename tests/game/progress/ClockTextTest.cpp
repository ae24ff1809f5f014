/*
 * Checks the two time formats against tables of seconds and expected text: minutes, seconds and
 * hundredths from ClockText, and a plus-signed form without minutes from PickupText.
 */
#include "game/progress/ClockText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::game {
namespace {

// Rounding goes to the nearest hundredth and carries upward: 59.999 s is 5999.9 hundredths, so
// 6000, shown as 01:00:00, while 59.994 s stays at 00:59:99.
TEST(ClockTextTest, RoundsSoundlyAndNeverGoesNegative) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {25.0f, "00:25:00"},
        {0.5f, "00:00:50"},
        {83.456f, "01:23:46"},
        {59.999f, "01:00:00"},
        {59.994f, "00:59:99"},
        {0.0f, "00:00:00"},
        {-0.05f, "00:00:00"},
        {-90.0f, "00:00:00"},
        {600.0f, "10:00:00"},
        {6000.0f, "100:00:00"},
        {std::nanf(""), "00:00:00"},
        {std::numeric_limits<float>::infinity(), "00:00:00"},
        {-std::numeric_limits<float>::infinity(), "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
    // The largest float is a (very long) time, not a wrapped or negative one.
    const std::string longest = ClockText(std::numeric_limits<float>::max());
    EXPECT_EQ(longest.find('-'), std::string::npos) << longest;
    // Hundredths capped at the largest 32-bit int would read 357913:56:47, which is 12 characters,
    // so a longer text shows that the time was not cut to that range.
    EXPECT_GT(longest.size(), 12u) << longest;
}

// Whole minutes are dropped, so 65 s shows as +05:00.
TEST(ClockTextTest, PickupNoticeShowsSecondsAndHundredthsOnly) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {4.0f, "+04:00"}, {7.5f, "+07:50"}, {7.999f, "+08:00"}, {65.0f, "+05:00"}, {0.0f, "+00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickupText(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace qv::game
