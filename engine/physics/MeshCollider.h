#pragma once
// A static triangle mesh collider for roads, terrain and barriers: positions in the object's local
// space and three indices per triangle. It belongs to no body (a mesh under a moving body is
// refused with a warning: use boxes, spheres or capsules there). Bad data (index count not a
// multiple of 3, an index past the last position) is refused with an error log and collides with
// nothing. Wind triangles so that (b - a) x (c - a) points to the side things rest on: contacts
// over shared edges are smoothed using that side.

#include "engine/physics/Collider.h"

#include <cstdint>
#include <vector>

namespace qv {

class MeshCollider : public Collider {
    QV_COMPONENT(MeshCollider)
public:
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;

    Shape shape() const override;
};

} // namespace qv
