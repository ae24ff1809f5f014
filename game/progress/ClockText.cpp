#include "game/progress/ClockText.h"

#include <algorithm>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace qv::game {

static int64_t Hundredths(float seconds) {
    // Negative, zero, NaN and infinity all read as nothing: a clock never shows a time it cannot have.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    // Any finite float fits once it is held below 2^53 hundredths (about 2.8 million years).
    constexpr double kMaxHundredths = 9007199254740992.0;
    return std::llround(std::min(static_cast<double>(seconds) * 100.0, kMaxHundredths));
}

std::string ClockText(float seconds) {
    const int64_t h = Hundredths(seconds);
    return fmt::format("{:02}:{:02}:{:02}", h / 6000, (h / 100) % 60, h % 100);
}

std::string PickupText(float seconds) {
    const int64_t h = Hundredths(seconds);
    return fmt::format("+{:02}:{:02}", (h / 100) % 60, h % 100);
}

} // namespace qv::game
