#pragma once
// The end of a race and its rewards: the local human's final place, win or loss, coins and career
// stars, written as result keys for the results screen, then the game manager's end sequence.

#include <vector>

namespace qv::game {

class BaseController;
class RaceManager;

class RaceEnd {
public:
    /// Shows the end panel, writes the results of `ranking` (first place first) and pays them, then
    /// runs the game manager's end sequence.
    static void ShowFinalRanking(RaceManager& race, const std::vector<BaseController*>& ranking);
    /// Coins of the tiers A to D (0 to 3) on map `m`; 0 for no tier.
    static int CoinsForTier(int tier, int m);
};

} // namespace qv::game
