#pragma once
// The device's wall clock: local time of day (car loans are measured on it) and seconds since the
// epoch. Tests replace it with a fixed or scripted clock.

#include <functional>
#include <string>
#include <string_view>

namespace qv {

namespace DeviceClock {
/// Seconds since local midnight: hour * 3600 + minute * 60 + second.
int SecondsOfDay();
/// Wall-clock seconds since 1970 (UTC).
double WallSeconds();
/// Replaces the clock (tests); pass empty functions to go back to the real one.
void Override(std::function<int()> secondsOfDay, std::function<double()> wallSeconds = {});
void UseRealClock();
/// Sets the clock to a local date and time, "YYYY-MM-DDTHH:MM:SS", from which it runs on with the
/// game's unscaled clock (Time::real, the simulated one in a headless run). False, with the reason in
/// `error`, for text that is not such a date and time.
bool SetLocalTime(std::string_view text, std::string& error);
} // namespace DeviceClock

} // namespace qv
