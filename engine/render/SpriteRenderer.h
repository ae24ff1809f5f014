#pragma once
// A flat picture that always faces the camera, centred on its object and sized by `size` times the
// object's uniform scale (the x of its world scale). Scale 0 hides it.

#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace qv {

class SpriteRenderer : public Component {
    QV_COMPONENT(SpriteRenderer)
public:
    TexturePtr texture; ///< optional; without one the sprite is a soft round glow
    Vec4 color{1};
    float size = 1; ///< metres across at scale 1
    bool additive = true;
};

} // namespace qv
