#pragma once
// How a collider's surface behaves in contacts. Two touching colliders use the average of their
// friction and the larger of their restitution.
//
// `directionalFriction` scales friction along the collider object's own right (x) and forward (z)
// axes. A car uses it to grip sideways and barely brake along its heading: when the drive model
// turns the car, the sideways part of its velocity is taken away each step while the forward part
// rolls on, so the car carries its speed along the new heading. (1, 1, 1) is ordinary friction.

#include "engine/core/Math.h"

namespace qv {

struct PhysicsMaterial {
    float friction = 0.6f;             ///< Coulomb friction coefficient, >= 0
    float restitution = 0.0f;          ///< bounciness, 0 (none) to 1 (elastic)
    Vec3 directionalFriction{1, 1, 1}; ///< friction scale along the object's local x and z (y unused)

    /// Full sideways grip and little forward drag, for cars.
    static PhysicsMaterial CarGrip(float friction = 1.0f, float forwardScale = 0.01f) {
        PhysicsMaterial m;
        m.friction = friction;
        m.directionalFriction = {1, 1, forwardScale};
        return m;
    }
    bool isDirectional() const { return directionalFriction.x != 1 || directionalFriction.z != 1; }
};

} // namespace qv
