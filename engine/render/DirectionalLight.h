#pragma once
// The scene's sun: light along the object's forward axis, with a shadow map that covers
// Graphics::shadowRange metres from the camera (its resolution comes from the quality level). When a
// scene has several, the first live one lights it.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv {

class DirectionalLight : public Component {
    QV_COMPONENT(DirectionalLight)
public:
    Vec3 color{0.9f, 0.87f, 0.8f};
    float intensity = 1.0f;
    bool shadows = true;
    float shadowStrength = 0.75f; ///< 0 no darkening .. 1 black shadows (ambient light still shows)
};

} // namespace qv
