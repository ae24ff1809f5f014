/*
 * Answers the time of day and the wall-clock seconds from two replaceable functions, using the
 * system clock for whichever one is empty. SetLocalTime validates a date and time, then installs a
 * pair of functions through Override that advance with Time::real. The pair is plain shared state
 * with no lock.
 */
#include "engine/core/DeviceClock.h"

#include "engine/core/Time.h"

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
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

namespace qv {

bool DeviceClock::SetLocalTime(std::string_view text, std::string& error) {
    const std::string s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n stores how many characters were read and is not counted among the six conversions.
    // Requiring 19 rejects text left over after the seconds.
    if (s.size() != 19 ||
        std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &used) != 6 ||
        used != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
        error = "\"" + s + "\" is not a date and time of the form YYYY-MM-DDTHH:MM:SS";
        return false;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    local.tm_isdst = -1;
    // mktime normalises its argument, so it gets a copy to compare with the input: 30 February
    // comes back as a day in March and is refused below.
    std::tm check = local;
    const std::time_t start = std::mktime(&check);
    // mktime moves days past the month's end on to the next month: such a date does not exist.
    if (start == static_cast<std::time_t>(-1) || month < 1 || month > 12 || hour > 23 || minute > 59 ||
        second > 59 || check.tm_mday != day || check.tm_mon != month - 1) {
        error = "\"" + s + "\" is not a date and time that exists";
        return false;
    }
    const double realAtSet = Time::real;
    const double wallAtSet = static_cast<double>(start);
    const int dayAtSet = hour * 3600 + minute * 60 + second;
    auto elapsed = [realAtSet] { return std::max(0.0, Time::real - realAtSet); };
    Override(
        [elapsed, dayAtSet] {
            // Whole seconds wrap at midnight: set to 23:59:50 (86390), 15 seconds later gives
            // 86405 % 86400 = 5.
            const long long s = dayAtSet + static_cast<long long>(std::floor(elapsed()));
            return static_cast<int>(s % 86400);
        },
        [elapsed, wallAtSet] { return wallAtSet + elapsed(); });
    return true;
}

} // namespace qv
