#pragma once
// The start countdown of a race: "READY" while the countdown runs, then "GO !" hands control to the
// racers and starts the race clock, and a second later the countdown leaves the screen.

#include "engine/core/Sequence.h"

namespace qv::game {

class RaceManager;

/// The countdown of `race` as a sequence its controller runs (offline at the start, online once the
/// room is full).
Sequence RaceCountdown(RaceManager& race);

} // namespace qv::game
