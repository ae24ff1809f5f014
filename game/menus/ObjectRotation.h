#pragma once
// A spinning decoration: each frame the object turns about its own axes by its forward direction
// times `speed` times `direction`, in degrees (per frame, so the rate follows the frame rate).
// Objects tagged "MainPlanet" pick a random speed and direction when they start.

#include "engine/core/Component.h"

namespace qv {
class Transform;
}

namespace qv::game {

class ObjectRotation : public Component {
    QV_COMPONENT(ObjectRotation)
public:
    float speed = 2;
    int direction = 1; ///< 1 or -1
    Transform* myTransform = nullptr;

    void OnStart() override;
    void OnFrame() override;
};

} // namespace qv::game
