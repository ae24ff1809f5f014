/*
 * Formats seconds as clock or pickup text, rounding once to whole hundredths and splitting that
 * integer so carries stay consistent.
 */
#include "game/foundations/ClockText.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace qv::game {

static int64_t Hundredths(float seconds) {
    if (!(seconds > 0)) // negative, zero and NaN all read as nothing left
        return 0;
    return static_cast<int64_t>(std::llround(static_cast<double>(seconds) * 100.0));
}

std::string ClockText(float seconds) {
    const int64_t h = Hundredths(seconds);
    // 59.996 s rounds to 6000 hundredths and gives 01:00:00; minutes do not wrap at 60.
    return fmt::format("{:02}:{:02}:{:02}", h / 6000, (h / 100) % 60, h % 100);
}

std::string PickupText(float seconds) {
    const int64_t h = Hundredths(seconds);
    return fmt::format("+{:02}:{:02}", (h / 100) % 60, h % 100);
}

} // namespace qv::game
