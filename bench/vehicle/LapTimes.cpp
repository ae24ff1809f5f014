// Times one car's laps alone on a map, driven by the autopilot in a real time-trial race with the
// clock and the lap count lifted: a tool for tuning the AI driver and the maps' time-trial times (how
// consistent a car's laps are, how fast its best one is against its top speed).
// Usage: qv_lap_times MAP CAR [LAPS] [DT]. Prints one line: every lap time, the respawns, the spread
// of the flying laps (slowest minus fastest, the first lap's standing start left out) and the best
// lap's average speed on the centre line over the car's top speed.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/kit/BaseController.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qv;
using namespace qv::game;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_lap_times MAP CAR [LAPS] [DT]\n");
        return 2;
    }
    const int map = std::atoi(argv[1]);
    const int car = std::atoi(argv[2]);
    const int laps = argc > 3 ? std::max(2, std::atoi(argv[3])) : 6;
    const float dt = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 1.0f / 60;
    if (!Content::EnsureTemplates())
        return 2;
    if (map < 0 || car < 0 || static_cast<size_t>(car) >= Content::Cars().size()) {
        std::fprintf(stderr, "no such map or car\n");
        return 2;
    }
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, map);
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 1);
    PrefStore::Main().SetInt(PrefKeys::MainIDSkin, car);
    RaceOptions().autopilot = true;
    Scenes::LoadNow("RaceOffline");
    RaceManager* race = RaceManager::Instance.get();
    if (!race || !race->listMapAndCar) {
        std::fprintf(stderr, "the race did not start\n");
        return 1;
    }
    // Alone and unhurried: the clock never runs out and the race goes on for the laps asked for.
    race->Laps = laps;
    for (float& t : race->listMapAndCar->listTimeTrial)
        t = 1e6f;
    FrameLoop::Step(dt); // the cars are spawned on the race's first frame
    BaseController* driven = nullptr;
    for (BaseController* c : Scene::FindAll<BaseController>())
        driven = c;
    if (!driven) {
        std::fprintf(stderr, "no car in the race\n");
        return 1;
    }
    // Where each respawn happens (before the car is put back: the respawn event comes after), for
    // finding the bend that threw the car off.
    int respawns = 0;
    std::string where;
    Vec3 lastPosition = driven->transform().position();
    float lastSpeed = 0;
    driven->onRespawn.Subscribe([&] {
        ++respawns;
        char text[96];
        std::snprintf(text, sizeof text, " (%.0f %.0f %.0f at %.0f u/s, lap %d)", lastPosition.x,
                      lastPosition.y, lastPosition.z, lastSpeed, driven->CurrentLap + 1);
        where += text;
    });
    std::vector<float> times;
    // Laps are timed on the race clock, from GO, as the race's own are.
    int lap = driven->CurrentLap;
    double lastAt = 0;
    const float limit = 400.0f * static_cast<float>(laps);
    for (float t = 0; t < limit && static_cast<int>(times.size()) < laps; t += dt) {
        lastPosition = driven->transform().position();
        lastSpeed = driven->Speed();
        FrameLoop::Step(dt);
        while (lap < driven->CurrentLap) {
            ++lap;
            const double now = race->currentGameTime();
            times.push_back(static_cast<float>(now - lastAt));
            lastAt = now;
        }
    }
    const CarSummary& summary = Content::Cars().at(static_cast<size_t>(car));
    std::printf("map %2d car %2d %-7s laps", map, car, summary.model.c_str());
    for (const float t : times)
        std::printf(" %.2f", t);
    if (times.size() < 2) {
        std::printf(" (unfinished) respawns %d\n", respawns);
        return 1;
    }
    const auto [fastest, slowest] = std::minmax_element(times.begin() + 1, times.end());
    const float length = Content::Maps().at(static_cast<size_t>(map)).length;
    std::printf(" | respawns %d spread %.2f best %.2f ratio %.3f%s\n", respawns, *slowest - *fastest,
                *fastest, length / *fastest / summary.maxSpeed, where.c_str());
    return 0;
}
