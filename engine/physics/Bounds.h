#pragma once
// An axis-aligned box in world space: what a collider covers. The drive model reads the centre and
// half height of its car's bounds to probe for the ground.

#include "engine/core/Math.h"

namespace qv {

struct Bounds {
    Vec3 center{0};
    Vec3 extents{0}; ///< half the size along each world axis

    Vec3 size() const { return extents * 2.0f; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    bool Contains(Vec3 p) const {
        const Vec3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    bool Intersects(const Bounds& o) const {
        const Vec3 d = glm::abs(o.center - center);
        const Vec3 e = extents + o.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    /// Smallest box holding both.
    static Bounds FromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
};

} // namespace qv
