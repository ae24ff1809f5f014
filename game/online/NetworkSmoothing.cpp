/*
 * Moves another peer's object smoothly between stream updates. On the owner's peer OnNetStream
 * writes the pose; elsewhere it checks incoming values and stores them as targets, and
 * OnPhysicsStep moves the transform towards them. A value that passes the check resets its step
 * counter, and the next physics step notices the changed target and records the interval from
 * which StepSpeed derives the step size. OnStart must run first, as it fetches the NetView without
 * which no copy is moved.
 */
#include "game/online/NetworkSmoothing.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/net/client/RoomService.h"
#include "engine/physics/PhysicsBody.h"
#include "game/online/ReceivedValues.h"

#include <algorithm>

#include <cmath>
#include <optional>

namespace qv::game {

namespace {
// Step sizes: the position covers a tenth of the way per step of the update interval, the rotation
// about half.
constexpr float kPositionDivisor = 10.0f;
constexpr float kRotationDivisor = 1.9f;

// Never overshoots: with a maxDelta of 1, going from 0 towards 3 gives 1, while from 2.5 it lands
// exactly on 3. The zero test keeps the division off a zero length.
Vec3 MoveTowards(Vec3 from, Vec3 to, float maxDelta) {
    const Vec3 d = to - from;
    const float len = glm::length(d);
    if (len <= maxDelta || len == 0)
        return to;
    return from + d / len * maxDelta;
}

Quat RotateTowards(Quat from, Quat to, float maxDegrees) {
    // q and -q are the same rotation, so the absolute value picks the shorter angle; the clamp
    // keeps a dot product rounded past 1 from making acos return NaN. A dot of 0.707 gives 45
    // degrees, doubled to 90, and a maxDegrees of 1 then covers 1/90 of the way.
    const float cosHalf = std::clamp(std::abs(glm::dot(from, to)), 0.0f, 1.0f);
    const float angle = glm::degrees(2.0f * std::acos(cosHalf));
    if (angle <= maxDegrees || angle == 0)
        return to;
    return glm::slerp(from, to, maxDegrees / angle);
}
} // namespace

float NetworkSmoothing::StepSpeed(float interval, int& counter, float divisor, float physicsStep) {
    if (interval == 0 || physicsStep <= 0)
        return 1;
    const float t = interval / physicsStep;
    // The negated test also catches a NaN interval.
    if (!(t > 0))
        return 1;
    float speed;
    // With an interval of 10 steps and a divisor of 10, counter 0 gives 1/10/10 = 0.01 and counter
    // 9 gives 1/1/10 = 0.1. At counter 10 nothing is left, so the other branch goes back to 9 and
    // repeats 0.1 instead of dividing by zero.
    if (t - static_cast<float>(counter) > 0) {
        speed = 1 / (t - static_cast<float>(counter)) / divisor;
        ++counter;
    } else {
        --counter;
        speed = 1 / (t - static_cast<float>(counter)) / divisor;
    }
    // Past the end of the interval the share would turn negative: stand still rather than back off.
    if (!(speed < 1))
        return 1;
    return std::max(speed, 0.0f);
}

bool NetworkSmoothing::IsRemoteCopy() const {
    const NetView* v = _netView.get();
    return v && !v->isMine();
}

Vec3 NetworkSmoothing::CurrentPosition() const {
    return isLocalPosition ? transform().localPosition() : transform().position();
}

void NetworkSmoothing::SetCurrentPosition(Vec3 p) {
    if (isLocalPosition)
        transform().SetLocalPosition(p);
    else
        transform().SetPosition(p);
}

void NetworkSmoothing::OnStart() {
    _netView = Get<NetView>();
    rig = Get<PhysicsBody>();
    khoangCachTeleport = 2;
    // The present pose serves as the target until a first value arrives; an unseeded realScale
    // would shrink the copy to zero.
    realPos = CurrentPosition();
    realRot = transform().rotation();
    if (isSynceScale)
        realScale = transform().localScale();
    if (!RoomService::inRoom())
        SetEnabled(false);
}

void NetworkSmoothing::OnPhysicsStep() {
    if (!IsRemoteCopy())
        return;
    const float step = Time::physicsStep;
    // The flag was raised at the end of an earlier step, so the jump goes to the newest target
    // received since.
    if (isTeleport) {
        if (!isLocalPosition)
            transform().SetPosition(realPos);
        isTeleport = false;
    }
    if (isSyncPosition) {
        // Lerp takes the result as a share of the way, MoveTowards as a distance in units. Before
        // an interval is known it is 1, so Lerp lands on the target at once.
        speedLerpPosition = StepSpeed(timeLerpPos2, countSyncPosition, kPositionDivisor, step);
        const Vec3 p = CurrentPosition();
        if (typeSyncPosition == TypeSyncPosition::Lerp)
            SetCurrentPosition(p + (realPos - p) * std::clamp(speedLerpPosition, 0.0f, 1.0f));
        else
            SetCurrentPosition(MoveTowards(p, realPos, speedLerpPosition));
    }
    if (isSyncRotation) {
        speedLerpRotation = StepSpeed(timeLerpRot2, countSyncRotation, kRotationDivisor, step);
        const Quat r = transform().rotation();
        if (typeSyncRotation == TypeSyncRotation::Lerp) {
            // Normalised linear blend, the short way round.
            const Quat to = glm::dot(r, realRot) < 0 ? -realRot : realRot;
            transform().SetRotation(
                glm::normalize(glm::lerp(r, to, std::clamp(speedLerpRotation, 0.0f, 1.0f))));
        } else {
            transform().SetRotation(RotateTowards(r, realRot, speedLerpRotation));
        }
    }
    if (isSynceScale) {
        speedLerpScale = 1;
        transform().SetLocalScale(realScale);
    }
    if (isSyncPosition) {
        if (realPos != lastPos) {
            if (!isLocalPosition && glm::distance(realPos, transform().position()) > khoangCachTeleport)
                isTeleport = true;
            // Targets that change on two successive steps leave the time at 0. The former interval
            // is kept then, as a 0 would make StepSpeed return 1.
            if (timeLerpPos != 0)
                timeLerpPos2 = timeLerpPos;
            timeLerpPos = 0;
            lastPos = realPos;
        } else {
            timeLerpPos += step;
            countSyncPosition = 0;
        }
    }
    if (isSyncRotation) {
        if (realRot != lastRot) {
            if (timeLerpRot != 0)
                timeLerpRot2 = timeLerpRot;
            timeLerpRot = 0;
            lastRot = realRot;
        } else {
            timeLerpRot += step;
            countSyncRotation = 0;
        }
    }
}

void NetworkSmoothing::OnNetStream(NetStream& stream) {
    if (stream.isWriting()) {
        if (isSyncPosition) {
            if (isLocalPosition) {
                stream.Send(transform().localPosition());
            } else {
                const PhysicsBody* body = rig.get();
                const Vec3 v = body ? body->velocity() : Vec3(0);
                // Ping counts in milliseconds: at 20 units per second and a ping of 100, the
                // position sent lies 2 units ahead.
                stream.Send(transform().position() + v * (static_cast<float>(RoomService::ping()) / 1000.0f));
            }
        }
        if (isSyncRotation)
            stream.Send(transform().rotation());
        if (isSynceScale)
            stream.Send(transform().localScale());
        return;
    }
    // The owner's values are checked before they steer the copy; a bad one is dropped and the copy
    // keeps gliding to the last good target.
    const NetView* view = _netView.get();
    const int sender = view ? view->ownerActor() : 0;
    Vec3 pos(0);
    // The reads keep the order and flags of the writes above, so both peers need the same sync
    // flags.
    if (isSyncPosition && stream.Receive(pos)) {
        // A local position is an offset from the parent, not a point of the map.
        if (isLocalPosition ? ReceivedValues::Finite(pos) : ReceivedValues::Position(pos)) {
            realPos = pos;
            countSyncPosition = 0;
        } else {
            ReceivedValues::Reject(sender, "streamed position");
        }
    }
    Quat rot(1, 0, 0, 0);
    if (isSyncRotation && stream.Receive(rot)) {
        if (const std::optional<Quat> q = ReceivedValues::Rotation(rot)) {
            realRot = *q;
            countSyncRotation = 0;
        } else {
            ReceivedValues::Reject(sender, "streamed rotation");
        }
    }
    Vec3 scale(0);
    if (isSynceScale && stream.Receive(scale)) {
        if (ReceivedValues::Finite(scale))
            realScale = scale;
        else
            ReceivedValues::Reject(sender, "streamed scale");
    }
}

} // namespace qv::game
