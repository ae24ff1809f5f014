#include "engine/core/DeviceClock.h"

#include <chrono>
#include <ctime>

namespace qv {
namespace {
std::function<int()> gSecondsOfDay;
std::function<double()> gWallSeconds;
} // namespace

int DeviceClock::SecondsOfDay() {
    if (gSecondsOfDay)
        return gSecondsOfDay();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

double DeviceClock::WallSeconds() {
    if (gWallSeconds)
        return gWallSeconds();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void DeviceClock::Override(std::function<int()> secondsOfDay, std::function<double()> wallSeconds) {
    gSecondsOfDay = std::move(secondsOfDay);
    gWallSeconds = std::move(wallSeconds);
}

void DeviceClock::UseRealClock() {
    Override({}, {});
}

} // namespace qv
