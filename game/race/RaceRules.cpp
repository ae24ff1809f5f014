#include "game/race/RaceRules.h"

#include "engine/core/Time.h"
#include "game/kit/BaseController.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <algorithm>

namespace qv::game {

namespace {

// A value of the catalogue's per-map list, 0 when the list is short.
float PerMap(const ListMapAndCar* catalogue, const std::vector<float> ListMapAndCar::*list, int map) {
    const size_t m = static_cast<size_t>(map);
    return catalogue && m < (catalogue->*list).size() ? (catalogue->*list)[m] : 0.0f;
}

// Runs the mode clock down by one step, reading its start value first when it is due.
void RunClock(RaceManager& race, float start) {
    if (race.onceTime) {
        race.timeHandle = start;
        race.onceTime = false;
    }
    race.timeHandle -= Time::physicsStep;
    race.ShowClock();
}

// Three laps against three opponents; the race ends when the human finishes.
class NormalRule final : public RaceRule {
public:
    void SetUp(RaceManager& race) override { race.ChooseBots(); }
    void Step(RaceManager& race) override {
        if (race.ranking.LatestFinisherIsMainPlayer())
            race.EndRace();
    }
};

// Alone against the map's clock; the race ends a tenth of a second after it runs out.
class TimeTrialRule final : public RaceRule {
public:
    void SetUp(RaceManager& race) override {
        race.timeHandle = PerMap(race.listMapAndCar.get(), &ListMapAndCar::listTimeTrial, race.idMap);
        race.ShowClock();
    }
    void Step(RaceManager& race) override {
        RunClock(race, PerMap(race.listMapAndCar.get(), &ListMapAndCar::listTimeTrial, race.idMap));
        if (race.timeHandle <= -0.1f)
            race.EndRace();
        race.NoticeTimer(1);
    }
};

// Every 25 s the last racer still driving is out; the race ends when the human is out or alone.
class EliminationRule final : public RaceRule {
public:
    static constexpr float kRound = 25;
    static constexpr int kLaps = 10;

    void SetUp(RaceManager& race) override {
        race.timeHandle = kRound;
        race.ShowClock();
        race.ChooseBots();
        race.Laps = kLaps;
    }
    void Step(RaceManager& race) override {
        RunClock(race, kRound);
        const std::vector<BaseController*>& order = race.ranking.order;
        if (race.timeHandle <= 0) {
            for (auto it = order.rbegin(); it != order.rend(); ++it) {
                BaseController* racer = *it;
                if (!racer->IsPlaying())
                    continue;
                racer->DisableControls();
                const Player* p = racer->Get<Player>();
                if (p && p->isMainPlayer)
                    race.EndRace();
                break;
            }
            race.onceTime = true;
            race.ShowNotice("LAST PLACE ELIMINATED");
        }
        race.NoticeTimer(2);
        const auto playing =
            std::count_if(order.begin(), order.end(), [](const BaseController* c) { return c->IsPlaying(); });
        if (playing == 1)
            race.EndRace();
    }
};

// Against the clock and three opponents: time pickups add to the clock; the race ends when it runs
// out or the human finishes.
class SurvivalRule final : public RaceRule {
public:
    void SetUp(RaceManager& race) override {
        race.timeHandle = PerMap(race.listMapAndCar.get(), &ListMapAndCar::listFirstTimeSurvival, race.idMap);
        race.ShowClock();
        race.ChooseBots();
    }
    void Step(RaceManager& race) override {
        RunClock(race, PerMap(race.listMapAndCar.get(), &ListMapAndCar::listFirstTimeSurvival, race.idMap));
        if (race.timeHandle <= 0)
            race.EndRace();
        if (race.ranking.LatestFinisherIsMainPlayer())
            race.EndRace();
        // Survival's pickup notice goes after 2 s like elimination's instead of staying up.
        race.NoticeTimer(2);
    }
};

class NoRule final : public RaceRule {
public:
    void SetUp(RaceManager&) override {}
    void Step(RaceManager&) override {}
};

} // namespace

std::shared_ptr<RaceRule> RaceRule::ForMode(int mode) {
    switch (mode) {
        case 0:
            return std::make_shared<NormalRule>();
        case 1:
            return std::make_shared<TimeTrialRule>();
        case 2:
            return std::make_shared<EliminationRule>();
        case 3:
            return std::make_shared<SurvivalRule>();
        default:
            return std::make_shared<NoRule>();
    }
}

} // namespace qv::game
