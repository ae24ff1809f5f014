#pragma once
// Draws the scene each frame: shadow map of the directional light, every live camera (sky, lit and
// fogged meshes, particles and sprites, then the post-processing effects of the scene volume when
// the camera's layer is on), and last the user interface over the whole window. It is a FrameSystem
// the window platform adds once it has a current OpenGL 3.3 core (or ES 3.0) context; headless runs
// never make one. Shader programs are compiled on first use and kept for the renderer's life.

#include "engine/core/FrameLoop.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int particles = 0;
    int cameras = 0;
};

class Renderer final : public FrameSystem {
public:
    /// Needs a current GL context of at least 3.3 core or ES 3.0; nullptr (with an error line) when
    /// the context is unusable.
    static std::unique_ptr<Renderer> Create();
    /// The renderer drawing now, or nullptr (headless).
    static Renderer* Instance();
    ~Renderer() override;

    /// Drawable size of the window in pixels; also written to Graphics::screenWidth/Height.
    void SetWindowSize(int width, int height);
    void Render() override;
    /// The image of the last Render as RGBA rows, top row first (alpha 255). Call before the
    /// window shows the frame. False when nothing was rendered yet.
    bool ReadFrame(std::vector<uint8_t>& rgba, int& width, int& height);
    /// Writes the last frame as a PNG file; false (with a log line) when it cannot.
    bool SaveScreenshot(const std::string& path);
    const RenderStats& stats() const;

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Writes RGBA rows (top first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

} // namespace qv
