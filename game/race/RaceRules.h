#pragma once
// The rule of each offline mode, one object per mode: what the mode sets up before the start (its
// clock, its opponents, its laps) and what it checks every fixed step of the running race (the clock, an
// elimination, the end). Online races run none: the first racer over the line ends them.

#include <memory>

namespace qv::game {

class RaceManager;

class RaceRule {
public:
    virtual ~RaceRule() = default;
    /// Before the start, once the map is built: the mode's clock, opponents and laps.
    virtual void SetUp(RaceManager& race) = 0;
    /// One fixed step of the running race, after the racers of the step are known.
    virtual void Step(RaceManager& race) = 0;

    /// The rule of mode `mode` (0 normal, 1 time trial, 2 elimination, 3 survival); any other mode
    /// gets a rule that does nothing.
    static std::shared_ptr<RaceRule> ForMode(int mode);
};

} // namespace qv::game
