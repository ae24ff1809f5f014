#pragma once
// Glyphs of the UI's two faces (DejaVu Sans and DejaVu Sans Bold) rasterised on demand into one
// atlas texture. Glyphs are rendered at a few fixed pixel sizes and scaled to the size asked for, so
// the atlas stays small while text animates in size. Internal to the UI layer.

#include "engine/core/Math.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qv::ui_detail {

struct GlyphQuad {
    Vec2 min, max; ///< pixels, relative to the pen's baseline position
    Vec2 uvMin, uvMax;
};

struct FontMetrics {
    float ascender = 0;  ///< pixels above the baseline
    float descender = 0; ///< pixels below the baseline (positive)
};

/// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t c);

namespace Fonts {
/// UiTextures id of the atlas (registered on first use).
uint32_t AtlasTexture();
FontMetrics Metrics(bool bold, float pixelSize);
/// Horizontal advance of one character in pixels.
float Advance(char32_t c, bool bold, float pixelSize);
/// The quad of one character (false for characters that draw nothing, such as spaces).
bool Glyph(char32_t c, bool bold, float pixelSize, GlyphQuad& out);
/// False when the font files could not be loaded (text then lays out but draws nothing).
bool Available();
/// A font on this system has a glyph for `c` (false for everything when no font loaded).
bool Covers(char32_t c);
} // namespace Fonts

} // namespace qv::ui_detail
