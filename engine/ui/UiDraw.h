#pragma once
// What the user interface hands the renderer each frame: textured, tinted triangles in window pixels
// (origin top-left, y down), drawn in order over the 3D image with alpha blending. Textures (the
// font atlas, sprites built in code) are RGBA8 images registered here; the renderer uploads one when
// it first sees it and again when its version changes. A texture drawn in code may be deferred: its
// pixels are made on the first UiTextures::Get, so a run that never draws it (headless) never pays.

#include "engine/core/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

struct UiVertex {
    Vec2 position; ///< window pixels
    Vec2 uv;
    Vec4 color; ///< multiplies the texture (straight alpha)
};

struct UiTexture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; ///< width * height * channels bytes, rows top to bottom
    /// 4: RGBA; 1: coverage alone (glyphs), drawn in the quad's colour with it as alpha, at a quarter of
    /// the memory on both sides of the upload.
    int channels = 4;
    uint64_t version = 1;
    bool smooth = true; ///< linear filtering (false: nearest)
    /// Fills `rgba` (width and height are set already); UiTextures::Get runs it once.
    std::function<void(UiTexture&)> deferred;
};

struct UiDrawCommand {
    uint32_t texture = 0; ///< id from UiTextures::Register; 0 means plain white
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct UiDrawList {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiDrawCommand> commands;
    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
};

namespace UiTextures {
uint32_t Register(std::shared_ptr<UiTexture> texture);
/// nullptr for 0 or an unknown id. Makes the pixels of a deferred texture first.
UiTexture* Get(uint32_t id);
void Release(uint32_t id);
} // namespace UiTextures

/// Projects a world point to window pixels for canvases attached to scene objects. Set by the renderer
/// from the active camera; returns false when the point is behind the camera. `distance` is the
/// distance from the camera.
using WorldToScreenFn = std::function<bool(Vec3 world, Vec2& pixel, float& distance)>;

} // namespace qv

namespace qv::Ui {
/// Lays out every canvas of the scene for a window of `width` x `height` pixels and returns what to
/// draw this frame (valid until the next call). `project` places canvases attached to scene objects.
const UiDrawList& BuildDrawList(int width, int height, const WorldToScreenFn& project);
} // namespace qv::Ui
