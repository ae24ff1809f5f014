// Prints where every car of an autopilot race is, every few simulated seconds: a tool for tuning the
// drive model's feel on one map (which car stalls, leaves the road, flips or loses speed where).
// Usage: qv_drive_trace MAP [SECONDS] [EVERY] [FROM] [SEED]; SEED is that of a `quorvel --seed` run; EVERY 0
// prints one summary line per car at the end (lowest up.y, seconds tilted past 45 degrees, seconds in the
// air, on the run-off and in reverse, widest slip above 10 units/s, laps).

#include "engine/core/FrameLoop.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/prefs/PrefStore.h"
#include "game/car/CarController.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace qv;
using namespace qv::game;

// Degrees between the heading and the direction of travel on the ground plane.
static float Slip(const CarController& c) {
    Vec3 f = c.transform().forward(), v = c.body() ? c.body()->velocity() : Vec3(0);
    f.y = v.y = 0;
    if (glm::length(v) < 0.5f || glm::length(f) < 1e-3f)
        return 0;
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(f), glm::normalize(v)), -1.0f, 1.0f)));
}

int main(int argc, char** argv) {
    const int map = argc > 1 ? std::atoi(argv[1]) : 0;
    const float seconds = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 120.0f;
    const float every = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 5.0f;
    const float from = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 0.0f;
    if (argc > 5)
        Random::Seed(std::strtoull(argv[5], nullptr, 10));
    if (!Content::EnsureTemplates())
        return 2;
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, map);
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    Scenes::LoadNow("RaceOffline");
    const float dt = 1.0f / 60;
    const int frames = static_cast<int>(seconds / dt);
    const int stride = std::max(1, static_cast<int>(std::max(every, dt) / dt));
    struct Stats {
        float minUp = 1, tilted = 0, air = 0, off = 0, reverse = 0, maxSlip = 0;
    };
    std::map<const CarController*, Stats> stats;
    for (int f = 0; f < frames; ++f) {
        FrameLoop::Step(dt);
        for (CarController* c : Scene::FindAll<CarController>()) {
            Stats& st = stats[c];
            st.minUp = std::min(st.minUp, c->transform().up().y);
            st.air += c->IsGrounded() ? 0 : dt;
            st.tilted += c->transform().up().y < 0.7f ? dt : 0;
            st.off += c->IsOffRoad() ? dt : 0;
            st.reverse += c->CurrentGear == 1 ? dt : 0;
            if (c->Speed() > 10)
                st.maxSlip = std::max(st.maxSlip, Slip(*c));
        }
        if (every <= 0)
            continue;
        if (f % stride != 0 || Time::sinceSceneLoad < from)
            continue;
        std::printf("t=%6.1f\n", Time::sinceSceneLoad);
        for (CarController* c : Scene::FindAll<CarController>()) {
            const Vec3 p = c->transform().position();
            std::printf("  %-14s pos(%7.1f %6.1f %7.1f) v=%5.1f wp=%2d lap=%d gear=%d gnd=%d off=%d "
                        "up.y=%5.2f gas=%5.2f "
                        "steer=%5.2f slip=%4.0f yaw=%4.0f\n",
                        c->object().name.c_str(), p.x, p.y, p.z, c->Speed(), c->currentWaypoint(),
                        c->CurrentLap, c->CurrentGear, c->IsGrounded(), c->IsOffRoad(), c->transform().up().y,
                        c->CurrentGasPedalAmount(), c->CurrentSteeringAmount, Slip(*c),
                        c->transform().eulerAngles().y);
        }
    }
    if (every <= 0)
        for (CarController* c : Scene::FindAll<CarController>()) {
            const Stats& st = stats[c];
            std::printf("map %2d %-14s max %4.0f minUp %5.2f tilted %4.1fs air %5.1fs off %5.1fs reverse "
                        "%5.1fs slip %4.0f laps %d\n",
                        map, c->object().name.c_str(), c->MaximumVelocity, st.minUp, st.tilted, st.air,
                        st.off, st.reverse, st.maxSlip, c->CurrentLap);
        }
    return 0;
}
