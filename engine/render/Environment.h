#pragma once
// The scene's environment settings: the sky gradient behind everything, the ambient light it casts,
// and distance fog. A scene without one gets these defaults.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv {

class Environment : public Component {
    QV_COMPONENT(Environment)
public:
    Vec3 skyTop{0.25f, 0.45f, 0.85f};
    Vec3 skyHorizon{0.75f, 0.85f, 0.95f};
    Vec3 skyGround{0.35f, 0.33f, 0.3f};     ///< below the horizon
    Vec3 ambientSky{0.36f, 0.4f, 0.48f};    ///< ambient light from above
    Vec3 ambientGround{0.2f, 0.18f, 0.16f}; ///< ambient light from below
    bool fog = true;
    Vec3 fogColor{0.75f, 0.85f, 0.95f};
    float fogStart = 60; ///< metres from the camera where fog begins
    float fogEnd = 400;  ///< metres where it hides everything
};

} // namespace qv
