/*
 * Writes RGBA pixels to a PNG file, either a caller's own or the frame ReadFrame returns, and
 * gives false with a message naming the path when a step fails.
 */
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace qv {

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    QV_CHECK_ERR_OR(width > 0 && height > 0 && rgba.size() >= static_cast<size_t>(width) * height * 4, false,
                    "Screenshot {}: no image to write", path);
    // Rows are tightly packed, so the stride is width * 4: 7680 bytes at 1920 pixels.
    QV_CHECK_ERR_OR(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), false,
                    "Screenshot {}: the file cannot be written", path);
    return true;
}

bool Renderer::SaveScreenshot(const std::string& path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    QV_CHECK_ERR_OR(ReadFrame(rgba, w, h), false, "Screenshot {}: nothing has been rendered yet", path);
    return WritePng(path, rgba, w, h);
}

} // namespace qv
