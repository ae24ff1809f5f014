#pragma once
// A picture for an Image: a region of a UiTexture, optionally nine-sliced so rounded corners keep
// their size however large the image. Until art exists, the pictures are drawn in code (Sprites::).

#include "engine/core/Math.h"

#include <cstdint>
#include <memory>

namespace qv {

struct Sprite {
    uint32_t texture = 0; ///< UiTextures id (0: plain white)
    Vec2 uvMin{0, 0};
    Vec2 uvMax{1, 1};
    Vec2 pixelSize{1, 1}; ///< texture pixels of the region
    /// Nine-slice borders in texture pixels (left, top, right, bottom); drawn at that many reference
    /// pixels. All 0: the sprite is stretched over the whole rect.
    Vec4 border{0, 0, 0, 0};
};

enum class Icon { ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Pause, Play, Star, Coin, Cross, Check };

namespace Sprites {
/// White rounded rectangle, nine-sliced, with corners of `radius` pixels (tint it with the Image).
std::shared_ptr<const Sprite> RoundedRect(int radius);
/// White filled circle, `diameter` pixels across.
std::shared_ptr<const Sprite> Circle(int diameter);
/// White icon drawn as shapes in a `size`-pixel square.
std::shared_ptr<const Sprite> MakeIcon(Icon icon, int size = 128);
} // namespace Sprites

} // namespace qv
