#pragma once
// The live ranking of a running race: the racers ordered every frame (finishers by place, then the most
// progress, then the nearest to the next checkpoint), the scoreboard that shows it, and who has just
// finished. It holds plain pointers to this frame's racers; the race controller forgets those whose cars
// are gone before it reads the ranking.

#include <string>
#include <vector>

namespace qv {
class Label;
}

namespace qv::game {

class BaseController;

class LiveRanking {
public:
    /// The racers, first place first, as of the last ranking.
    std::vector<BaseController*> order;

    /// Orders `racers` (this frame's) into `order`; equal racers keep the order they come in.
    void Rank(std::vector<BaseController*> racers);
    /// Drops from `order` every racer not in `present`.
    void Forget(const std::vector<BaseController*>& present);
    /// Writes places, names and laps (on a closed loop, of `laps`) on the three labels; rebuilt only when
    /// the order, a lap or a name changed. Does nothing without all three labels.
    void ShowBoard(Label* places, Label* names, Label* lapsShown, bool closedLoop, int laps);
    /// Takes control away from each racer that has just finished, in order of place. Returns whether the
    /// race is over: with `firstEnds` when the leader has just finished, else when everyone has.
    bool Finish(bool firstEnds);
    /// Whether the latest racer to have finished is this device's human.
    bool LatestFinisherIsMainPlayer() const;

private:
    struct ScoreLine {
        const BaseController* racer;
        int lap;
        std::string name;
    };
    std::vector<ScoreLine> _scoreboard; // what the labels show now
    int _nextFinisherRank = 1;
};

} // namespace qv::game
