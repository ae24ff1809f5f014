#include "game/race/RaceRecorder.h"

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/race/BaseController.h"
#include "game/race/RaceManager.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace qv::game {

RaceRecorder* RaceRecorder::Instance = nullptr;

void RaceRecorder::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
}

void RaceRecorder::OnStart() {
    RaceManager* rm = RaceManager::Instance;
    if (!rm) {
        Log::Warning("RaceRecorder found no race controller; nothing is recorded");
        return;
    }
    // Racers spawn on the race controller's first frame, after this start step.
    rm->onRacerSpawned.push_back([this](BaseController& car, bool bot) { Watch(car, bot); });
}

void RaceRecorder::Watch(BaseController& car, bool bot) {
    const size_t index = _racers.size();
    _racers.push_back({&car, car.object().name, bot});
    Weak<RaceRecorder> self = this;
    car.onRespawn.push_back([self, index] {
        if (RaceRecorder* r = self.get())
            ++r->_racers[index].respawns;
    });
}

bool RaceRecorder::allFinished() const {
    if (_racers.empty())
        return false;
    for (const Racer& r : _racers)
        if (r.laps < _lapsToDrive)
            return false;
    return true;
}

void RaceRecorder::OnFrame() {
    const RaceManager* rm = RaceManager::Instance;
    if (!rm || _racers.empty())
        return;
    _map = rm->idMap;
    _mode = rm->modeGame;
    _lapsToDrive = rm->Laps;
    _raceTime += Time::frameDelta;
    for (Racer& r : _racers) {
        const BaseController* car = r.car.get();
        if (!car)
            continue;
        r.name = car->object().name;
        while (r.laps < car->CurrentLap) {
            ++r.laps;
            r.lapTimes.push_back(_raceTime - r.lastLapAt);
            r.lastLapAt = _raceTime;
        }
    }
    if ((quitWhenAllFinished && allFinished()) || _raceTime >= timeLimit)
        App::Quit();
}

std::string RaceRecorder::ReportJson() const {
    nlohmann::ordered_json j;
    j["map"] = _map;
    j["mode"] = _mode;
    j["cars"] = nlohmann::ordered_json::array();
    for (const Racer& r : _racers) {
        nlohmann::ordered_json laps = nlohmann::ordered_json::array();
        for (double t : r.lapTimes)
            laps.push_back(std::round(t * 1000) / 1000);
        j["cars"].push_back({{"name", r.name}, {"bot", r.bot}, {"laps", r.laps}, {"lapTimes", laps},
                             {"respawns", r.respawns}});
    }
    return j.dump();
}

} // namespace qv::game
