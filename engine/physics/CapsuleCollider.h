#pragma once
// A capsule collider: a cylinder with round caps along one local axis.

#include "engine/physics/Collider.h"

namespace qv {

class CapsuleCollider : public Collider {
    QV_COMPONENT(CapsuleCollider)
public:
    float radius = 0.5f;
    float height = 2.0f; ///< end to end, caps included; never less than 2 * radius
    int axis = 1;        ///< 0 x, 1 y, 2 z (local)

    Shape shape() const override;
};

} // namespace qv
