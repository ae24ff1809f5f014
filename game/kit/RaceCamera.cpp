#include "game/kit/RaceCamera.h"

#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

void RaceCamera::RefreshTargets() {
    _target.reset();
    for (auto& h : HumanPlayers)
        if (h) {
            _target = h;
            break;
        }
    if (!_target)
        for (auto& b : BotPlayers)
            if (b) {
                _target = b;
                break;
            }
    SnapToTarget();
}

void RaceCamera::OnActivated() {
    if (!_target)
        RefreshTargets();
    else
        SnapToTarget();
}

void RaceCamera::Desired(Vec3& position, Quat& rotation) const {
    const Transform& t = _target->transform();
    // Follow the car's heading on the ground plane, so a car in the air or on a bank does not roll
    // the picture.
    Vec3 fwd = t.forward();
    fwd.y = 0;
    fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : kForward;
    const Vec3 car = t.position();
    if (kind == RaceCameraKind::Bumper) {
        // Just ahead of the nose at bonnet height: the car's own body stays out of the picture.
        float halfLength = 2.2f, height = 1.3f;
        if (const BoxCollider* box = _target->Get<BoxCollider>()) {
            halfLength = box->center.z + box->size.z * 0.5f;
            height = box->center.y + box->size.y * 0.5f;
        }
        position = t.TransformPoint(Vec3(0, height * 0.55f, halfLength + 0.25f));
        rotation = LookRotation(t.forward(), kUp);
        // In a pack the car ahead can be closer than that: from just inside the nose, look forward for
        // another car and keep the camera a hand's width short of it, never inside it.
        constexpr float kFromInside = 0.5f, kClearance = 0.35f;
        const Vec3 from = t.TransformPoint(Vec3(0, height * 0.55f, halfLength - kFromInside));
        const float wanted = kFromInside + 0.25f;
        if (const auto hit =
                Physics::CastRay(from, t.forward(), wanted + kClearance, Layers::Bit(Layers::Actors));
            hit && hit->object != _target.get())
            position = from + t.forward() * std::clamp(hit->distance - kClearance, 0.0f, wanted);
        return;
    }
    position = car - fwd * distance + kUp * height;
    rotation = LookRotation(car + fwd * lookAhead + kUp * 0.8f - position, kUp);
}

void RaceCamera::SnapToTarget() {
    if (!_target)
        return;
    Vec3 p;
    Quat r;
    Desired(p, r);
    transform().SetPositionAndRotation(p, r);
}

void RaceCamera::OnLateFrame() {
    if (!_target) {
        RefreshTargets();
        if (!_target)
            return;
    }
    Vec3 p;
    Quat r;
    Desired(p, r);
    if (kind == RaceCameraKind::Bumper) {
        transform().SetPositionAndRotation(p, r);
        return;
    }
    // Frame-rate independent easing; real time, so the camera settles while the race is paused.
    const float k = 1.0f - std::exp(-smoothing * Time::realFrameDelta);
    const Vec3 pos = glm::mix(transform().position(), p, k);
    const Quat rot = glm::slerp(transform().rotation(), r, k);
    transform().SetPositionAndRotation(pos, rot);
}

} // namespace qv::game
