#pragma once
// The one formatter of every race time text. Times are rounded to whole hundredths before they are
// split, so the hundredths never read 100 (59.999 s reads "01:00:00"), and a clock below zero reads
// "00:00:00", as does a time that is not a number or infinite.

#include <string>

namespace qv::game {

/// "MM:SS:HH": minutes, seconds and hundredths, each at least two digits. 83.456 s -> "01:23:46".
std::string ClockText(float seconds);
/// "+SS:HH": the bonus notice of a time pickup; whole minutes are not shown (65 s -> "+05:00").
std::string PickupText(float seconds);

} // namespace qv::game
