#pragma once
// Watches a race for the command line's --report: every racer's laps with their times and its
// respawns, and, once the results screen has paid out, the result keys and the final ranking. It can
// end the run then (or after a time limit), and renders what it saw as one JSON object.

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <functional>
#include <string>
#include <vector>

namespace qv::game {

class BaseController;

class RaceRecorder : public Component {
    QV_COMPONENT(RaceRecorder)
public:
    /// End the run (App::Quit) once the results screen has paid out.
    bool quitOnResults = true;
    /// Whether the results screen shows (the scene builder binds it; the results are paid then).
    std::function<bool()> resultsShown;
    /// End the run after this much race time anyway, seconds.
    double timeLimit = 15 * 60;
    /// Online: this device's start slot, reported as "slot" (-1: offline, not reported).
    int slot = -1;

    struct Racer {
        Weak<BaseController> car;
        std::string name;
        bool bot = false;
        int laps = 0;
        std::vector<double> lapTimes;
        double lastLapAt = 0; ///< race clock (seconds since "GO !") at the last lap
        int respawns = 0;
        EventSubscription respawnSubscription = 0;
    };

    void OnStart() override;
    void OnFrame() override;
    /// Laps are read once per fixed step, right after the race controller's step, on its race clock:
    /// a lap's time is the same to the step at every frame rate.
    void OnPhysicsStep() override;
    int ExecutionOrder() const override;

    /// {"map": m, "mode": k, "cars": [{"name", "bot", "laps", "finished", "lapTimes", "respawns"}, ...],
    ///  ("laps": those completed while the race ran; "finished": all of the race's laps)
    ///  "result": {...}, "ranking": [names]} (the last two once the results are paid out)
    std::string ReportJson() const;
    const std::vector<Racer>& racers() const { return _racers; }
    /// The results screen has paid out and the result was taken.
    bool hasResult() const { return _hasResult; }
    /// "ResultGame" of the race ("" before the results).
    const std::string& resultGame() const { return _resultGame; }
    bool timedOut() const { return _timedOut; }

    /// The recorder of the running race, or nullptr.
    static inline Weak<RaceRecorder> Instance;
    void OnCreate() override { Instance = this; }
    void OnRemoved() override;

private:
    void Watch(BaseController& car, bool bot);
    void TakeResult();
    std::vector<Racer> _racers;
    bool _hasResult = false;
    bool _timedOut = false;
    std::string _resultGame;
    std::string _resultJson;
    std::vector<std::string> _ranking;
    double _raceTime = 0;
    bool _raceOver = false; // the race has ended: later laps are not counted
    int _map = 0, _mode = 0, _lapsToDrive = 3;
};

} // namespace qv::game
