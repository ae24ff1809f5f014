#pragma once
// The offline half of the race controller: the racers are the cars this device spawned from the local
// roster (the menu's choice, or the race's test racers when the roster is empty); the humans among them
// drive with their roster position's input, the bots with their AI.

#include "game/race/RaceLink.h"

namespace qv::game {

class RaceManager;

class OfflineRace final : public RaceLink {
public:
    explicit OfflineRace(RaceManager* race) : _race(race) {}
    /// Points at the race controller that holds it (a copied controller holds its own).
    void Attach(RaceManager* race) { _race = race; }

    bool Online() const override { return false; }
    void SetUp() override;
    void Begin() override;
    std::vector<BaseController*> Racers() override;
    void EnableControls() override;
    void DisableControls() override;

private:
    RaceManager* _race;
};

} // namespace qv::game
