#pragma once
// The device's wall clock: local time of day (car loans are measured on it) and seconds since the
// epoch. Tests replace it with a fixed or scripted clock.

#include <functional>

namespace qv {

namespace DeviceClock {
/// Seconds since local midnight: hour * 3600 + minute * 60 + second.
int SecondsOfDay();
/// Wall-clock seconds since 1970 (UTC).
double WallSeconds();
/// Replaces the clock (tests); pass empty functions to go back to the real one.
void Override(std::function<int()> secondsOfDay, std::function<double()> wallSeconds = {});
void UseRealClock();
} // namespace DeviceClock

} // namespace qv
