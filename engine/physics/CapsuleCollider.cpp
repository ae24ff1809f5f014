/*
 * Describes the capsule with height raised to at least the diameter and axis clamped to 0..2.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>

namespace qv {

Collider::Shape CapsuleCollider::shape() const {
    Shape s;
    s.kind = Shape::Kind::Capsule;
    s.radius = radius;
    s.height = std::max(height, 2 * radius);
    s.axis = std::clamp(axis, 0, 2);
    return s;
}

} // namespace qv
