#pragma once
// How a surface looks: a colour that multiplies the mesh's vertex colours, and an optional texture
// built in code. The renderer uploads a texture on first use and again when its version changes.

#include "engine/core/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; ///< width * height * 4 bytes, rows top to bottom
    uint64_t version = 1;      ///< bump after editing the pixels
    bool smooth = true;        ///< linear filtering with mipmaps (false: nearest)
    bool repeat = true;        ///< wrap UVs outside 0..1 (false: clamp)
};

using TexturePtr = std::shared_ptr<Texture>;

struct Material {
    Vec4 color{1};      ///< multiplies vertex colours and the texture; alpha below 1 is not blended
    TexturePtr texture; ///< optional
    bool unlit = false; ///< ignore the light and shadows (signs, glowing parts)
};

} // namespace qv
