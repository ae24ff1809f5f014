/*
 * Reports the sphere with its local radius; scale is not applied here.
 */
#include "engine/physics/SphereCollider.h"

namespace qv {

Collider::Shape SphereCollider::shape() const {
    Shape s;
    s.kind = Shape::Kind::Sphere;
    s.radius = radius;
    return s;
}

} // namespace qv
