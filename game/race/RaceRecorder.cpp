#include "game/race/RaceRecorder.h"

#include "engine/app/App.h"
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "game/kit/BaseController.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace qv::game {

void RaceRecorder::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
    // The handlers capture this, so they must go before the recorder does; a car already gone
    // yields null and is skipped.
    for (const Racer& r : _racers)
        if (BaseController* car = r.car.get())
            car->onRespawn.Unsubscribe(r.respawnSubscription);
}

void RaceRecorder::OnStart() {
    RaceManager* rm = RaceManager::Instance.get();
    QV_CHECK(rm, "RaceRecorder found no race controller; nothing is recorded");
    // Racers spawn on the race controller's first frame, after this start step.
    rm->onRacerSpawned.push_back([this](BaseController& car, bool bot) { Watch(car, bot); });
}

void RaceRecorder::Watch(BaseController& car, bool bot) {
    const size_t index = _racers.size();
    Racer& racer = _racers.emplace_back();
    racer.car = &car;
    racer.name = car.object().name;
    racer.bot = bot;
    // Captures the index, not a reference to the entry: the vector may move its entries as more
    // racers spawn, but none is ever erased, so the index stays right.
    racer.respawnSubscription = car.onRespawn.Subscribe([this, index] { ++_racers[index].respawns; });
}

void RaceRecorder::OnFrame() {
    const RaceManager* rm = RaceManager::Instance.get();
    if (!rm || _racers.empty())
        return;
    _map = rm->idMap;
    _mode = rm->modeGame;
    _lapsToDrive = rm->Laps;
    if (!_hasResult && resultsShown && resultsShown()) {
        TakeResult();
        if (quitOnResults)
            App::Quit();
    }
    if (!_hasResult && _raceTime >= timeLimit) {
        _timedOut = true;
        Log::Warning("The race did not end within {} s of race time; the run stops", timeLimit);
        App::Quit();
    }
}

int RaceRecorder::ExecutionOrder() const {
    return RaceManager::kExecutionOrder + 1;
}

void RaceRecorder::OnPhysicsStep() {
    // Laps are timed on the race clock, which starts at "GO !": lap 1 leaves the countdown out, and a
    // finisher's laps add up to its race time. After the race controller's step, so the clock has
    // moved on too.
    const RaceManager* rm = RaceManager::Instance.get();
    if (!rm || _racers.empty())
        return;
    _raceTime += Time::physicsStep;
    // Once the race is over its clock stands still: a lap a car completes after that (coasting over
    // the line before the results open) was never raced, and would read as a lap of no time. The one
    // exception is the winner's last lap seen from another device: the winner's finish ended the race
    // there, and its car crosses the line here a moment later.
    const BaseController* winner = rm->ranking.order.empty() ? nullptr : rm->ranking.order.front();
    const double now = rm->currentGameTime();
    for (Racer& r : _racers) {
        const BaseController* car = r.car.get();
        if (!car)
            continue;
        r.name = car->object().name;
        while (r.laps < car->CurrentLap) {
            if (_raceOver && !(car == winner && r.laps + 1 == _lapsToDrive))
                break;
            ++r.laps;
            r.lapTimes.push_back(now - r.lastLapAt);
            r.lastLapAt = now;
        }
    }
    // Laps completed in the step that ended the race (the finisher's last one) still count.
    _raceOver = rm->raceEnded();
}

void RaceRecorder::TakeResult() {
    _hasResult = true;
    PrefStore& prefs = PrefStore::Main();
    _resultGame = prefs.GetString(PrefKeys::ResultGame);
    nlohmann::ordered_json r;
    r["ResultGame"] = _resultGame;
    r["ResultPosition"] = prefs.GetInt(PrefKeys::ResultPosition);
    r["ResultCoin"] = prefs.GetInt(PrefKeys::ResultCoin);
    r["ResultTime"] = std::round(static_cast<double>(prefs.GetFloat(PrefKeys::ResultTime)) * 1000) / 1000;
    r["ResultExtraTime"] =
        std::round(static_cast<double>(prefs.GetFloat(PrefKeys::ResultExtraTime)) * 1000) / 1000;
    if (const RaceManager* rm = RaceManager::Instance.get()) {
        if (prefs.GetInt(PrefKeys::BigModeGame) == 0) {
            r["level"] = rm->currentLevel;
            r["stars"] = prefs.GetInt(PrefKeys::StarOfLevel(rm->currentLevel));
        }
        _ranking.clear();
        for (const BaseController* c : rm->ranking.order)
            _ranking.push_back(c->object().name);
    }
    _resultJson = r.dump();
}

std::string RaceRecorder::ReportJson() const {
    nlohmann::ordered_json j;
    j["map"] = _map;
    j["mode"] = _mode;
    if (slot >= 0)
        j["slot"] = slot;
    j["cars"] = nlohmann::ordered_json::array();
    for (const Racer& r : _racers) {
        nlohmann::ordered_json laps = nlohmann::ordered_json::array();
        for (double t : r.lapTimes)
            laps.push_back(std::round(t * 1000) / 1000);
        j["cars"].push_back({{"name", r.name},
                             {"bot", r.bot},
                             {"laps", r.laps},
                             {"finished", r.laps >= _lapsToDrive},
                             {"lapTimes", laps},
                             {"respawns", r.respawns}});
    }
    if (_hasResult) {
        j["result"] = nlohmann::ordered_json::parse(_resultJson);
        j["ranking"] = _ranking;
    }
    return j.dump();
}

} // namespace qv::game
