// Prints where every car of an autopilot race is, every few simulated seconds: a tool for tuning the
// drive model's feel on one map (which car stalls, leaves the road, flips or loses speed where).
// Usage: qv_drive_trace MAP [SECONDS] [EVERY] [FROM]

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/foundations/PrefKeys.h"
#include "game/race/RaceManager.h"
#include "engine/physics/PhysicsBody.h"
#include "game/vehicle/CarController.h"

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstdlib>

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
    const int stride = std::max(1, static_cast<int>(every / dt));
    for (int f = 0; f < frames; ++f) {
        FrameLoop::Step(dt);
        if (f % stride != 0 || Time::sinceSceneLoad < from)
            continue;
        std::printf("t=%6.1f\n", Time::sinceSceneLoad);
        for (CarController* c : Scene::FindAll<CarController>()) {
            const Vec3 p = c->transform().position();
            std::printf("  %-14s pos(%7.1f %6.1f %7.1f) v=%5.1f wp=%2d lap=%d gear=%d gnd=%d off=%d up.y=%5.2f gas=%5.2f "
                        "steer=%5.2f slip=%4.0f yaw=%4.0f\n",
                        c->object().name.c_str(), p.x, p.y, p.z, c->Speed(), c->currentWaypoint(), c->CurrentLap,
                        c->CurrentGear, c->IsGrounded(), c->IsOffRoad(), c->transform().up().y,
                        c->CurrentGasPedalAmount(), c->CurrentSteeringAmount, Slip(*c),
                        c->transform().eulerAngles().y);
        }
    }
    return 0;
}
