#pragma once
// One frame of the game, in a fixed order:
//   input -> game-thread dispatch -> starts -> fixed steps (each: OnPhysicsStep, physics, sensor and
//   contact callbacks) -> OnFrame -> timed sequences -> OnLateFrame -> render -> removals and scene load
// Engine layers (physics, renderer, input, audio) plug in as FrameSystems. The loop knows nothing of
// windows: the app calls Step once per frame with the frame's real duration.

#include <vector>

namespace qv {

class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    /// Before anything else: read devices.
    virtual void PollInput() {}
    /// After every component's OnPhysicsStep: advance the simulation by `dt` and deliver its callbacks.
    virtual void PhysicsStep(float dt) {}
    /// After OnLateFrame.
    virtual void Render() {}
    /// After removals and scene loads.
    virtual void EndOfFrame() {}
};

namespace FrameLoop {
void AddSystem(FrameSystem* system);
void RemoveSystem(FrameSystem* system);
/// Runs one frame that took `realDelta` seconds (scaled by Time::scale for game time).
void Step(float realDelta);
/// Fixed steps run so far in this frame (0 while paused).
int stepsThisFrame();
/// Forgets owed physics time (after a scene load, so a slow load does not fast-forward the race).
void ResetAccumulator();
} // namespace FrameLoop

} // namespace qv
