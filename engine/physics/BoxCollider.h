#pragma once
// A box collider: car bodies, barriers, sensor volumes (checkpoints, pickups, boost and loop zones).

#include "engine/physics/Collider.h"

namespace qv {

class BoxCollider : public Collider {
    QV_COMPONENT(BoxCollider)
public:
    Vec3 size{1, 1, 1}; ///< full size along the object's local axes, before scale

    Shape shape() const override;
};

} // namespace qv
