#pragma once
// The start countdown of a race: "READY" while the countdown runs, then "GO !" hands control to the
// racers and starts the race clock, and a second later the countdown leaves the screen. It counts
// fixed steps, not frames, so "GO !" falls on the same step of the race at every frame rate: the
// cars settle on the grid for the same number of steps and drive off together on the same one.

namespace qv::game {

class RaceManager;

class RaceCountdown {
public:
    /// Starts the countdown of `race` (offline at the start, online once the room is full).
    void Start(const RaceManager& race);
    /// Stops it where it is: a race ended before "GO !" hands out no control.
    void Stop() { _phase = Phase::Off; }
    bool running() const { return _phase != Phase::Off; }
    /// One fixed step of `dt` seconds.
    void Step(RaceManager& race, float dt);

private:
    enum class Phase { Off, Ready, Go };
    Phase _phase = Phase::Off;
    float _remaining = 0; ///< seconds of the countdown left (READY while more than 1)
    float _goShown = 0;   ///< seconds "GO !" has shown
};

} // namespace qv::game
