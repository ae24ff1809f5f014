#pragma once
// Draws the scene each frame: shadow map of the directional light, every live camera (sky, lit and
// fogged meshes, particles and sprites, then the post-processing effects of the scene volume when
// the camera's layer is on), and last the user interface over the whole window. An opaque interface
// layer over the whole window skips the cameras; under a modal's dimming backdrop the image beneath
// is drawn a few times a second and shown again in between. It is a FrameSystem the window platform
// adds once it has a current OpenGL 3.3 core (or ES 3.0) context; headless runs never make one.
// Shader programs are compiled on first use and kept for the renderer's life.

#include "engine/core/FrameLoop.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

/// The passes of a frame, in the order they run for each camera (the user interface last).
enum class RenderPass : int {
    Shadow,           ///< the light's depth map
    Scene,            ///< opaque meshes and the sky
    Billboards,       ///< particles and sprites
    Bloom,            ///< bright parts, downsampled and blurred
    DepthOfField,     ///< the blurred copy that out-of-focus pixels take
    AmbientOcclusion, ///< occlusion from depth, and its blur
    Composite,        ///< the effects applied in one pass
    Upscale,          ///< the 3D image scaled onto the window
    Held,             ///< the image kept under a modal's backdrop, shown again
    Ui,               ///< the canvases over the whole window
    Count
};
constexpr int kRenderPassCount = static_cast<int>(RenderPass::Count);
/// Short lower-case name of a pass ("ambient occlusion").
const char* RenderPassName(RenderPass pass);

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int particles = 0;
    int cameras = 0;
    /// Milliseconds each pass took this frame, with pass timing on (else all 0). A pass that did not
    /// run takes 0.
    std::array<float, kRenderPassCount> passMs{};
    /// Bit (1 << pass) set for each pass that ran this frame.
    uint32_t passesRun = 0;
    bool Ran(RenderPass pass) const { return (passesRun >> static_cast<unsigned>(pass)) & 1u; }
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
    /// Times each pass (RenderStats::passMs) by waiting for the GPU after it: for benchmarks, as the
    /// waits cost a little. QUORVEL_PASS_TIMES=1 in the environment turns it on at start, and the
    /// renderer then logs each pass's mean cost when it closes.
    void SetPassTiming(bool on);
    /// Under a modal's dimming backdrop over the whole window, the image beneath it (the 3D, the
    /// interface drawn before the backdrop, and the backdrop) is drawn once every `seconds` of real
    /// time, or when the backdrop's colour changes, and shown again in between; 0 draws it every
    /// frame. 1/15 s unless set.
    void SetHeldImageInterval(double seconds);

private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// Writes RGBA rows (top first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);

} // namespace qv
