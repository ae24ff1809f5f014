/*
 * Turns the full size into half extents: 4 gives 2, with scale not applied.
 */
#include "engine/physics/BoxCollider.h"

namespace qv {

Collider::Shape BoxCollider::shape() const {
    Shape s;
    s.kind = Shape::Kind::Box;
    s.halfExtents = size * 0.5f;
    return s;
}

} // namespace qv
