#pragma once
// A sphere collider.

#include "engine/physics/Collider.h"

namespace qv {

class SphereCollider : public Collider {
    QV_COMPONENT(SphereCollider)
public:
    float radius = 0.5f; ///< before scale (the largest axis of the object's scale applies)

    Shape shape() const override;
};

} // namespace qv
