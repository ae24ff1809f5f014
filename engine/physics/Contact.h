#pragma once
// What a component is told when one of its object's colliders first touches another (OnContact).
// Filled from the receiver's side: `collider` is the other one, `normal` points from the other
// collider towards the receiver, and `relativeVelocity` is the receiver's velocity minus the other's
// at the contact point, measured just before the step that brought them together (so a crash reads
// the approach speed, not what is left after the bounce).

#include "engine/core/Math.h"

namespace qv {

class Collider;
class PhysicsBody;
class SceneObject;

struct Contact {
    Collider* collider = nullptr;  ///< the other collider
    SceneObject* object = nullptr; ///< the other collider's object
    PhysicsBody* body = nullptr;   ///< the other side's body, nullptr for a static collider
    int layer = 0;                 ///< layer of `object`
    Vec3 relativeVelocity{0};      ///< units per second, receiver minus other
    float relativeSpeed = 0;       ///< length of relativeVelocity
    Vec3 point{0};                 ///< world contact point
    Vec3 normal{0, 1, 0};          ///< unit, from the other collider towards the receiver
};

} // namespace qv
