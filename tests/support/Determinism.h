#pragma once
// The determinism harness of the drive tests: two cars driven by the same scripted pedals and steering,
// one 1/60 s frame at a time, and a hash of both poses every second. Two runs from a fresh world must
// give the same hash.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "game/car/KitDrive.h"
#include "game/kit/BaseController.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qv::test {

/// An empty scene, a reset physics world and fresh clocks: where each run starts.
inline void FreshWorld() {
    Scene::Clear();
    Physics::Reset();
    game::kitdrive::SetUpWorldPhysics();
    Time::Reset();
    FrameLoop::ResetAccumulator();
}

/// Drives `a` (full throttle, weaving after 3 s) and `b` (throttle, then braking after 6 s, steady
/// steering) for `seconds`, and returns an FNV-1a hash of both cars' positions and rotations, bit for
/// bit, at the end of every second.
inline uint64_t DriveScriptedPair(game::BaseController& a, game::BaseController& b, int seconds) {
    a.EnableControls(-1);
    b.EnableControls(-1);
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    };
    for (int f = 0; f < 60 * seconds; ++f) {
        const float t = static_cast<float>(f) / 60;
        a.VerticalPosition(1);
        a.HorizontalPosition(t > 3 ? std::sin(t) * 0.6f : 0.0f);
        b.VerticalPosition(t < 6 ? 1.0f : -1.0f);
        b.HorizontalPosition(t > 2 ? -0.4f : 0.1f);
        FrameLoop::Step(1.0f / 60);
        if (f % 60 == 59)
            for (const game::BaseController* c : {&a, &b}) {
                const Vec3 p = c->transform().position();
                const Quat q = c->transform().rotation();
                for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
                    mix(v);
            }
    }
    return hash;
}

} // namespace qv::test
