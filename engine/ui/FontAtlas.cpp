/*
 * Rasterises characters with FreeType into one shared coverage texture, and gives text layout its
 * metrics, advances and glyph quads; it also converts between UTF-8 and code points. A requested
 * size is rounded to a bucket, Load renders the glyph at that size on first use and caches it, and
 * the results are scaled back to the size asked for. All of this shares the one FontSystem that F
 * sets up on its first call. The atlas can grow or be emptied while a glyph loads, so uvs handed
 * out earlier may go stale.
 */
#include "engine/ui/FontAtlas.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/ui/UiDraw.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace qv::ui_detail {
namespace {

// Regular comes first and bold second, the order that `bold ? 1 : 0` relies on.
constexpr const char* kFontPaths[2] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
// Characters the main faces lack (Devanagari, Thai, more of Arabic, ...) come from these, when the
// system has them (fonts-freefont-ttf); what neither covers is not drawn, and a name holding it is
// refused.
constexpr const char* kFallbackPaths[2] = {
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
};
// Rendered sizes; a request uses the smallest one at least as large (scaling down stays crisp).
constexpr std::array<int, 9> kBuckets{12, 16, 24, 32, 48, 64, 96, 128, 160};
// The width is fixed and only the height grows, so pixels already stored keep their offsets.
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasMaxHeight = 4096;

// One cached glyph at one bucket size. A glyph without pixels, such as a space, is not drawable
// but still has an advance.
struct GlyphInfo {
    bool drawable = false;
    float advance = 0; // bucket pixels
    int left = 0, top = 0, width = 0, height = 0;
    Vec2 uvMin{0, 0}, uvMax{0, 0};
    int x = 0, y = 0; // atlas pixels (kept to rebuild uvs when the atlas grows)
};

struct FontSystem {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    FT_Face fallbacks[2] = {nullptr, nullptr};
    bool tried = false;
    bool ok = false;
    std::shared_ptr<UiTexture> atlas;
    uint32_t atlasId = 0;
    // Packing starts at 1 and leaves an empty pixel between glyphs, so sampling just past a
    // glyph's edge does not pick up its neighbour.
    int shelfX = 1, shelfY = 1, shelfHeight = 0;
    std::unordered_map<uint64_t, GlyphInfo> glyphs;
    std::unordered_map<int, FontMetrics> metrics; // key: bold * 1000 + bucket

    // Faces go before the library, since FT_Done_FreeType also frees the faces that belong to it.
    ~FontSystem() {
        for (FT_Face f : faces)
            if (f)
                FT_Done_Face(f);
        for (FT_Face f : fallbacks)
            if (f)
                FT_Done_Face(f);
        if (library)
            FT_Done_FreeType(library);
    }
};

FontSystem& F() {
    static FontSystem fs;
    if (fs.tried)
        return fs;
    // Set before any work, so a failed start is not repeated on every call.
    fs.tried = true;
    fs.atlas = std::make_shared<UiTexture>();
    fs.atlas->width = kAtlasWidth;
    fs.atlas->height = 256;
    fs.atlas->channels = 1; // glyphs are coverage only
    fs.atlas->rgba.assign(static_cast<size_t>(kAtlasWidth) * 256, 0);
    fs.atlasId = UiTextures::Register(fs.atlas);
    QV_CHECK_ERR_OR(FT_Init_FreeType(&fs.library) == 0, fs,
                    "Fonts: FreeType could not start; text will not be drawn");
    fs.ok = true;
    for (int i = 0; i < 2; ++i)
        if (FT_New_Face(fs.library, kFontPaths[i], 0, &fs.faces[i]) != 0) {
            Log::Error("Fonts: cannot load {} (install fonts-dejavu-core); text will not be drawn",
                       kFontPaths[i]);
            fs.faces[i] = nullptr;
            fs.ok = false;
        }
    for (int i = 0; i < 2; ++i)
        if (FT_New_Face(fs.library, kFallbackPaths[i], 0, &fs.fallbacks[i]) != 0)
            fs.fallbacks[i] = nullptr; // optional: fewer scripts are drawn
    return fs;
}

// 18 gives 24, which callers scale by 0.75; 200 exceeds the largest bucket, gives 160 and is
// scaled up by 1.25.
int Bucket(float pixelSize) {
    for (int b : kBuckets)
        if (static_cast<float>(b) >= pixelSize)
            return b;
    return kBuckets.back();
}

// The character sits above bit 16, bold is bit 15 and the bucket lies below it: a bold 'A' at 24
// is 0x418018. Buckets must stay under 32768.
uint64_t Key(char32_t c, bool bold, int bucket) {
    return (static_cast<uint64_t>(c) << 16) | (static_cast<uint64_t>(bold) << 15) |
           static_cast<uint64_t>(bucket);
}

// The face that draws `c`: the main one, else the fallback when it has the character.
FT_Face Face(bool bold, int bucket, char32_t c = 0) {
    FontSystem& fs = F();
    FT_Face face = fs.faces[bold ? 1 : 0];
    // FreeType returns index 0 for a character the face lacks.
    if (c != 0 && face && FT_Get_Char_Index(face, c) == 0)
        if (FT_Face fallback = fs.fallbacks[bold ? 1 : 0]; fallback && FT_Get_Char_Index(fallback, c) != 0)
            face = fallback;
    // The pixel size is state held by the face, which all buckets share, so it is set on each call
    // and callers use the face at once.
    if (face)
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(bucket));
    return face;
}

// Growing the atlas keeps pixel positions but changes the divisor: y 128 is v 0.5 at height 256
// and 0.25 at 512.
void RefreshUvs(FontSystem& fs) {
    const float w = static_cast<float>(fs.atlas->width), h = static_cast<float>(fs.atlas->height);
    for (auto& [key, g] : fs.glyphs)
        if (g.drawable) {
            g.uvMin = {static_cast<float>(g.x) / w, static_cast<float>(g.y) / h};
            g.uvMax = {static_cast<float>(g.x + g.width) / w, static_cast<float>(g.y + g.height) / h};
        }
}

// Shelf packing: glyphs go left to right in rows as tall as the tallest glyph of the row.
bool Place(FontSystem& fs, int w, int h, int& x, int& y) {
    if (w + 2 > kAtlasWidth)
        return false;
    // With shelfX at 1000, a glyph 30 wide would end at 1031, past 1024, so a new row starts below
    // the tallest glyph of this one.
    if (fs.shelfX + w + 1 > kAtlasWidth) {
        fs.shelfY += fs.shelfHeight + 1;
        fs.shelfX = 1;
        fs.shelfHeight = 0;
    }
    while (fs.shelfY + h + 1 > fs.atlas->height) {
        if (fs.atlas->height >= kAtlasMaxHeight) {
            // Full: start over. Text drawn this frame may show stale glyphs for one frame.
            Log::Warning("Fonts: glyph atlas full; rebuilding it");
            fs.glyphs.clear();
            fs.shelfX = fs.shelfY = 1;
            fs.shelfHeight = 0;
            std::fill(fs.atlas->rgba.begin(), fs.atlas->rgba.end(), 0);
            break;
        }
        const size_t old = fs.atlas->rgba.size();
        fs.atlas->height *= 2;
        // Rows are stored one after another, so the added zeros are new rows at the bottom and
        // nothing moves.
        fs.atlas->rgba.resize(old * 2, 0);
        RefreshUvs(fs);
    }
    x = fs.shelfX;
    y = fs.shelfY;
    fs.shelfX += w + 1;
    fs.shelfHeight = std::max(fs.shelfHeight, h);
    return true;
}

// Returns the cached glyph, rendering it on a miss. The reference survives later insertions but
// not the clearing in Place, so callers copy what they need before loading another glyph.
const GlyphInfo& Load(char32_t c, bool bold, int bucket) {
    FontSystem& fs = F();
    const uint64_t key = Key(c, bold, bucket);
    if (auto it = fs.glyphs.find(key); it != fs.glyphs.end())
        return it->second;
    GlyphInfo g;
    FT_Face face = Face(bold, bucket, c);
    if (face && FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face->glyph;
        // FreeType advances are in 64ths of a pixel: 704 means 11.
        g.advance = static_cast<float>(slot->advance.x) / 64.0f;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.height = static_cast<int>(slot->bitmap.rows);
        // When there is nothing to draw or no place for it, the glyph stays undrawable and keeps
        // its advance.
        if (g.width > 0 && g.height > 0 && Place(fs, g.width, g.height, g.x, g.y)) {
            for (int row = 0; row < g.height; ++row)
                for (int col = 0; col < g.width; ++col) {
                    // Rows are stepped by pitch, which can differ from the width.
                    const uint8_t a = slot->bitmap.buffer[row * slot->bitmap.pitch + col];
                    fs.atlas->rgba[static_cast<size_t>(g.y + row) * fs.atlas->width + g.x + col] = a;
                }
            g.drawable = true;
            // The height is read after Place, which may have grown the atlas; this glyph is not in
            // the map yet, so RefreshUvs did not reach it.
            const float w = static_cast<float>(fs.atlas->width), h = static_cast<float>(fs.atlas->height);
            g.uvMin = {static_cast<float>(g.x) / w, static_cast<float>(g.y) / h};
            g.uvMax = {static_cast<float>(g.x + g.width) / w, static_cast<float>(g.y + g.height) / h};
            // The new version makes the renderer upload the atlas again.
            ++fs.atlas->version;
        }
    } else {
        g.advance = static_cast<float>(bucket) * 0.55f; // no font: keep layouts sensible
    }
    // Stored only now, because Place may have cleared the map. Failed loads are cached too and not
    // retried.
    return fs.glyphs.emplace(key, g).first->second;
}

} // namespace

// Never fails: each undecodable byte yields one U+FFFD and decoding resumes at the next byte. E2
// 82 at the end of the text therefore gives two of them.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
            out.push_back(0xFFFD); // stray continuation byte or a sequence cut short
            ++i;
            continue;
        }
        // The lead byte's length bits are masked off and each following byte adds six bits: E2 82
        // AC goes 0x2, 0x82, 0x20AC.
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        // Four-byte sequences can hold values up to 0x1FFFFF, beyond the last Unicode code point.
        if (bad || c > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

// The reverse of DecodeUtf8 for one character: 0x20AC becomes E2 82 AC. The value is not range
// checked, so it should be at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace Fonts {

uint32_t AtlasTexture() {
    return F().atlasId;
}
bool Available() {
    return F().ok;
}

// Measured once per weight and bucket, then scaled, so size 18 takes the values of 24 times 0.75.
FontMetrics Metrics(bool bold, float pixelSize) {
    FontSystem& fs = F();
    const int bucket = Bucket(pixelSize);
    const float k = pixelSize / static_cast<float>(bucket);
    const int key = (bold ? 1000 : 0) + bucket;
    auto it = fs.metrics.find(key);
    if (it == fs.metrics.end()) {
        FontMetrics m{static_cast<float>(bucket) * 0.76f, static_cast<float>(bucket) * 0.24f};
        // No character is passed, so line metrics come from the main face even when the text uses
        // the fallback.
        if (FT_Face face = Face(bold, bucket)) {
            m.ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
            // FreeType's descender is negative below the baseline; here it is stored as a positive
            // depth.
            m.descender = -static_cast<float>(face->size->metrics.descender) / 64.0f;
        }
        it = fs.metrics.emplace(key, m).first;
    }
    return {it->second.ascender * k, it->second.descender * k};
}

float Advance(char32_t c, bool bold, float pixelSize) {
    const int bucket = Bucket(pixelSize);
    return Load(c, bold, bucket).advance * pixelSize / static_cast<float>(bucket);
}

// Only the regular faces are asked, so the answer does not depend on weight.
bool Covers(char32_t c) {
    FontSystem& fs = F();
    if (!fs.faces[0])
        return false;
    return FT_Get_Char_Index(fs.faces[0], c) != 0 ||
           (fs.fallbacks[0] && FT_Get_Char_Index(fs.fallbacks[0], c) != 0);
}

// Gives the quad relative to the pen on the baseline; `out` is left alone when there is nothing to
// draw.
bool Glyph(char32_t c, bool bold, float pixelSize, GlyphQuad& out) {
    const int bucket = Bucket(pixelSize);
    const GlyphInfo& g = Load(c, bold, bucket);
    if (!g.drawable)
        return false;
    const float k = pixelSize / static_cast<float>(bucket);
    // FreeType measures top upwards while the interface's y grows downwards, hence the minus: a
    // top of 18 at scale 0.75 gives -13.5.
    out.min = {static_cast<float>(g.left) * k, -static_cast<float>(g.top) * k};
    out.max = out.min + Vec2(static_cast<float>(g.width), static_cast<float>(g.height)) * k;
    out.uvMin = g.uvMin;
    out.uvMax = g.uvMax;
    return true;
}

} // namespace Fonts

} // namespace qv::ui_detail
