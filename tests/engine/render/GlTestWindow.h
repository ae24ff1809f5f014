#pragma once
// A real game window (the SDL platform with its renderer) for rendering tests, and the pixels it
// drew. Tests skip when no display is available; scripts/test runs them under Xvfb.

#include "support/NoDisplay.h"

#include "engine/app/App.h"
#include "engine/core/Math.h"

#include <memory>
#include <vector>

namespace qv::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    /// Colour at a pixel (origin top-left), 0..1.
    Vec3 At(int x, int y) const;
    /// Mean colour of the rectangle [x0, x1) x [y0, y1).
    Vec3 Mean(int x0, int y0, int x1, int y1) const;
    /// Saves it as PNG when QV_TEST_SHOTS names a folder (for looking at failures).
    void SaveIfAsked(const char* name) const;
};

class GlTestWindow {
public:
    GlTestWindow(int width = 200, int height = 150);
    ~GlTestWindow();
    bool ok() const { return _platform != nullptr; }
    /// Runs one frame of 1/60 s (components, then the renderer) and reads the image back.
    Image Frame();

private:
    std::unique_ptr<Platform> _platform;
};

/// Mean brightness of a colour.
inline float Luma(Vec3 c) {
    return (c.r + c.g + c.b) / 3.0f;
}

} // namespace qv::test

#define QV_REQUIRE_GL(window)                                                                                \
    do {                                                                                                     \
        if (!(window).ok())                                                                                  \
            QV_SKIP_WITHOUT_DISPLAY("display with OpenGL 3.3");                                              \
    } while (0)
