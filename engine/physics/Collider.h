#pragma once
// The base of every collider component: a shape on a scene object, placed at `center` in the
// object's local space and scaled with the object. A collider on an object with a PhysicsBody (on
// itself or an ancestor) is part of that body; one without a body is static scenery (roads,
// barriers). With `isSensor` it is a sensor volume instead: it reports OnSensorEnter / Stay / Exit
// to the components of both objects and never pushes anything. A sensor on or below a body moves
// with it and reports what it passes through, static scenery included.
//
// Sensor callbacks, after each fixed step: OnSensorEnter on the first step of an overlap,
// OnSensorStay on every later step while it lasts, OnSensorExit once when it ends, also when
// either side is deactivated or removed (reported at once, while the leaving collider still
// exists; a removed object's own components hear it too). Callbacks reach the components of the
// collider's object and, when the collider sits below its body, of the body's object as well.
// Two static colliders never report to each other.
//
// Shape settings are read at the first step (or ray cast) after the collider becomes active; call
// Refresh() after changing them later.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include "engine/physics/PhysicsHandle.h"
#include "engine/physics/PhysicsMaterial.h"

#include <cstdint>
#include <vector>

namespace qv {

class PhysicsBody;
namespace detail {
struct ColliderRecord;
}

class Collider : public Component {
public:
    Vec3 center{0}; ///< local offset of the shape from the object's origin
    bool isSensor = false;
    PhysicsMaterial material;

    /// World-space box around the shape, from the transform as it is now.
    Bounds bounds() const;
    /// The body this collider belongs to (on its object or an ancestor), or nullptr when static or
    /// not in the world.
    PhysicsBody* attachedBody() const;
    /// Rebuilds the shape from the current settings.
    void Refresh();

    void OnActivated() override;
    void OnDeactivated() override;

    /// Plain description of the shape, for the physics world. Sizes are before object scale.
    struct Shape {
        enum class Kind { Box, Sphere, Capsule, Mesh };
        Kind kind = Kind::Box;
        Vec3 halfExtents{0.5f};
        float radius = 0.5f;
        float height = 2.0f; ///< capsule: end to end, caps included
        int axis = 1;        ///< capsule: 0 x, 1 y, 2 z
        const std::vector<Vec3>* vertices = nullptr;
        const std::vector<uint32_t>* indices = nullptr;
    };
    virtual Shape shape() const = 0;

private:
    friend class PhysicsWorld;
    detail::PhysicsHandle<detail::ColliderRecord> _handle;
};

} // namespace qv
