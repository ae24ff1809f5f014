#pragma once
// Watches a race for the command line's --report: every racer's laps with their times and its
// respawns, from the start of the race. It can end the run once every racer has driven the race's
// laps, or after a time limit, and renders what it saw as one JSON object.

#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace qv::game {

class BaseController;

class RaceRecorder : public Component {
    QV_COMPONENT(RaceRecorder)
public:
    /// End the run (App::Quit) once every racer has completed the race's laps.
    bool quitWhenAllFinished = true;
    /// End the run after this much race time anyway, seconds.
    double timeLimit = 15 * 60;

    struct Racer {
        Weak<BaseController> car;
        std::string name;
        bool bot = false;
        int laps = 0;
        std::vector<double> lapTimes;
        double lastLapAt = 0;
        int respawns = 0;
    };

    void OnStart() override;
    void OnFrame() override;

    /// {"map": m, "mode": k, "cars": [{"name", "bot", "laps", "lapTimes", "respawns"}, ...]}
    std::string ReportJson() const;
    const std::vector<Racer>& racers() const { return _racers; }
    bool allFinished() const;

    /// The recorder of the running race, or nullptr.
    static RaceRecorder* Instance;
    void OnCreate() override { Instance = this; }
    void OnRemoved() override;

private:
    void Watch(BaseController& car, bool bot);
    std::vector<Racer> _racers;
    double _raceTime = 0;
    int _map = 0, _mode = 0, _lapsToDrive = 3;
};

} // namespace qv::game
