#include "engine/core/FrameLoop.h"

#include "engine/core/Dispatch.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace qv {
namespace {
std::vector<FrameSystem*> gSystems;
double gAccumulator = 0;
int gSteps = 0;
} // namespace

void FrameLoop::AddSystem(FrameSystem* system) {
    if (std::find(gSystems.begin(), gSystems.end(), system) == gSystems.end())
        gSystems.push_back(system);
}

void FrameLoop::RemoveSystem(FrameSystem* system) {
    std::erase(gSystems, system);
}

int FrameLoop::stepsThisFrame() {
    return gSteps;
}
void FrameLoop::ResetAccumulator() {
    gAccumulator = 0;
}

void FrameLoop::Step(float realDelta) {
    const auto systems = gSystems; // a system may remove itself while the frame runs
    for (FrameSystem* s : systems)
        s->PollInput();
    Dispatch::RunPending();

    const float scale = std::max(0.0f, Time::scale);
    Time::realFrameDelta = realDelta;
    Time::frameDelta = realDelta * scale;
    Time::real += realDelta;
    Time::now += Time::frameDelta;
    Time::sinceSceneLoad += Time::frameDelta;
    ++Time::frameCount;

    Scene::RunStarts();
    gSteps = 0;
    gAccumulator += Time::frameDelta;
    const double step = Time::physicsStep;
    // A tiny tolerance so that frames of exactly k steps (1/50 s frames, 0.02 s steps) do not lose a
    // step to rounding.
    while (step > 0 && gAccumulator + 1e-9 >= step) {
        if (gSteps >= Time::maxPhysicsStepsPerFrame) {
            gAccumulator = 0; // too far behind: drop the debt rather than spiral
            break;
        }
        gAccumulator -= step;
        ++gSteps;
        Time::physicsNow += step;
        Scene::RunPhysicsStep();
        for (FrameSystem* s : systems)
            s->PhysicsStep(static_cast<float>(step));
        Scene::RunStarts(); // objects spawned by a step start before the next one
    }

    Scene::RunFrame();
    Scene::RunSequences();
    Scene::RunLateFrame();
    for (FrameSystem* s : systems)
        s->Render();
    // A copy: the name it refers to changes when the end of the frame loads the next scene.
    const std::string before = Scenes::activeName(); // NOLINT(performance-unnecessary-copy-initialization)
    Scene::RunEndOfFrame();
    if (Scenes::activeName() != before)
        gAccumulator = 0;
    for (FrameSystem* s : systems)
        s->EndOfFrame();
}

} // namespace qv
