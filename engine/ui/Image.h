#pragma once
// A tinted picture filling its UiRect: a sprite (or plain colour without one) times `color`, whose
// alpha fades it. Disabling the component hides the picture and nothing else.

#include "engine/core/SceneObject.h"
#include "engine/ui/Sprite.h"

#include <memory>

namespace qv {

class Image : public Component {
    QV_COMPONENT(Image)
public:
    std::shared_ptr<const Sprite> sprite;
    Vec4 color{1, 1, 1, 1};
    /// Catches the pointer so buttons under it are not pressed (modal backdrops, full-screen fades).
    bool blocksPointer = false;
};

} // namespace qv
