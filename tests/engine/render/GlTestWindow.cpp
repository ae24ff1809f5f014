/*
 * Opens a window platform on an emptied scene with reset time, steps the frame loop by a fixed
 * 1/60 s and hands the drawn pixels back as an image to sample, or an empty image when no platform
 * could start.
 */
#include "tests/engine/render/GlTestWindow.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qv::test {

Vec3 Image::At(int x, int y) const {
    // Rows are stored top first, four bytes a pixel: at width 200, pixel (3, 2) starts at (2 * 200
    // + 3) * 4 = 1612.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
}

Vec3 Image::Mean(int x0, int y0, int x1, int y1) const {
    Vec3 sum(0);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            sum += At(x, y);
    return n ? sum / static_cast<float>(n) : sum;
}

void Image::SaveIfAsked(const char* name) const {
    if (const char* dir = std::getenv("QV_TEST_SHOTS"))
        WritePng(std::string(dir) + "/" + name + ".png", rgba, width, height);
}

GlTestWindow::GlTestWindow(int width, int height) {
    Scene::Clear();
    Time::Reset();
    AppOptions options;
    options.width = width;
    options.height = height;
    auto platform = CreateWindowPlatform();
    if (platform && platform->Init(options))
        _platform = std::move(platform);
}

GlTestWindow::~GlTestWindow() {
    // Scene objects go first, while the platform they may depend on is still running.
    Scene::Clear();
    if (_platform)
        _platform->Shutdown();
}

Image GlTestWindow::Frame() {
    Image img;
    if (!_platform)
        return img;
    _platform->PollEvents();
    FrameLoop::Step(1.0f / 60.0f);
    // Read before Present, since a swap can leave the back buffer's contents undefined.
    Renderer::Instance()->ReadFrame(img.rgba, img.width, img.height);
    _platform->Present();
    return img;
}

} // namespace qv::test
