/*
 * Ties a collider's place in the physics world to its activation and answers questions about it.
 * Activation, deactivation and refresh go straight to the world, whose record of this collider
 * also leads to the attached body. Bounds need no record: they are computed afresh from the shape
 * and transform.
 */
#include "engine/physics/Collider.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include <cmath>

namespace qv {

void Collider::OnActivated() {
    PhysicsWorld::Get().AddCollider(*this);
}
void Collider::OnDeactivated() {
    PhysicsWorld::Get().RemoveCollider(*this);
}
void Collider::Refresh() {
    PhysicsWorld::Get().RefreshCollider(*this);
}

PhysicsBody* Collider::attachedBody() const {
    const detail::ColliderRecord* rec = PhysicsWorld::Get().Find(*this);
    if (!rec)
        return nullptr;
    // A record without an owner falls back to its rider; a dead body counts as none.
    const detail::BodyRecord* b = rec->owner ? rec->owner : rec->rider;
    return b && !b->dead ? b->body : nullptr;
}

Bounds Collider::bounds() const {
    const Mat4& m = transform().localToWorld();
    const glm::mat3 basis(m);
    // Absolute columns give world extents: half extents of 0.5 turned 45 degrees about y reach
    // 0.707 along x.
    const glm::mat3 absBasis(glm::abs(basis[0]), glm::abs(basis[1]), glm::abs(basis[2]));
    auto toWorld = [&](Vec3 p) { return Vec3(m * Vec4(p, 1)); };
    const Shape s = shape();
    switch (s.kind) {
        case Shape::Kind::Box:
            return {toWorld(center), absBasis * glm::abs(s.halfExtents)};
        case Shape::Kind::Sphere: {
            const float scale =
                std::max({glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2])});
            return {toWorld(center), Vec3(std::fabs(s.radius) * scale)};
        }
        case Shape::Kind::Capsule: {
            const int axis = std::clamp(s.axis, 0, 2);
            const float across =
                std::max(glm::length(basis[(axis + 1) % 3]), glm::length(basis[(axis + 2) % 3]));
            const float r = std::fabs(s.radius);
            Vec3 half(0);
            // Height includes both caps: height 2 and radius 0.5 leave 0.5 from the center to each
            // cap's center.
            half[axis] = std::max(0.0f, std::fabs(s.height) * 0.5f - r);
            const Vec3 a = toWorld(center - half), b = toWorld(center + half);
            return {(a + b) * 0.5f, glm::abs(b - a) * 0.5f + Vec3(r * across)};
        }
        case Shape::Kind::Mesh: {
            // Without vertices lo and hi would stay infinite, so the result is a zero-size box.
            if (!s.vertices || s.vertices->empty())
                return {toWorld(center), Vec3(0)};
            Vec3 lo(INFINITY), hi(-INFINITY);
            for (Vec3 v : *s.vertices) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
            }
            const Vec3 c = (lo + hi) * 0.5f + center, e = (hi - lo) * 0.5f;
            return {toWorld(c), absBasis * e};
        }
    }
    return {toWorld(center), Vec3(0)};
}

} // namespace qv
