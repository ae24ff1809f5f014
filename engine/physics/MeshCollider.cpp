/*
 * Lends pointers to the component's own arrays, so the Shape must not outlive it.
 */
#include "engine/physics/MeshCollider.h"

namespace qv {

Collider::Shape MeshCollider::shape() const {
    Shape s;
    s.kind = Shape::Kind::Mesh;
    s.vertices = &vertices;
    s.indices = &indices;
    return s;
}

} // namespace qv
