// Pictures drawn in code: white shapes with smooth edges (4x4 samples per pixel, one coverage byte
// per pixel), tinted by the Image that shows them. Each shape and size is built once and shared; its
// pixels are made when the texture is first fetched (the renderer's first draw), so a headless run
// never rasterizes them.

#include "engine/ui/Sprite.h"
#include "engine/ui/UiDraw.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace qv::Sprites {
namespace {

using Inside = std::function<bool(float x, float y)>; // unit square coordinates, y down

void Fill(UiTexture& tex, const Inside& inside) {
    const int w = tex.width, h = tex.height;
    tex.rgba.assign(static_cast<size_t>(w) * h, 0);
    constexpr int kSub = 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    // The half step centres each sample in its sub-cell: across 8 pixels the first
                    // lies at 0.125 / 8 = 0.0156 and the last at 7.875 / 8 = 0.984, so the pattern
                    // is symmetrical.
                    const float px = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub) /
                                     static_cast<float>(w);
                    const float py = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub) /
                                     static_cast<float>(h);
                    hits += inside(px, py) ? 1 : 0;
                }
            // 16 hits give 255, 8 give 127 (rounded down) and none give 0, so the result fits the
            // byte.
            tex.rgba[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(hits * 255 / (kSub * kSub));
        }
}

// A w x h texture whose pixels `inside` draws when the texture is first fetched.
std::shared_ptr<UiTexture> Rasterize(int w, int h, Inside inside) {
    auto tex = std::make_shared<UiTexture>();
    tex->width = w;
    tex->height = h;
    tex->channels = 1; // white: only the coverage is stored
    // The closure runs after this function has returned, so it owns the shape. The texture comes
    // in as an argument, because capturing `tex` would make the texture keep itself alive.
    tex->deferred = [inside = std::move(inside)](UiTexture& t) { Fill(t, inside); };
    return tex;
}

// Even-odd test: an edge crossed by a ray going right from the point flips the answer, so concave
// outlines such as the star work too. An empty polygon gives false.
bool InPolygon(const std::vector<Vec2>& poly, float x, float y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        // Using the same `>` on both ends counts a corner shared by two edges once and skips
        // horizontal edges, which would divide by zero. For the arrow head at (0.5, 0.5), the left
        // edge at 0.45 is not to the right, the upper edge ends exactly at y 0.5 and is skipped,
        // and the lower one crosses at 0.9 and flips to inside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

bool InCircle(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InBox(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// A hit returns the stored sprite without calling `make`, so the key must name everything that
// changes the picture. The map keeps its sprites until the program ends.
std::shared_ptr<const Sprite> Cached(const std::string& key,
                                     const std::function<std::shared_ptr<Sprite>()>& make) {
    static std::map<std::string, std::shared_ptr<const Sprite>> cache;
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    return cache.emplace(key, make()).first->second;
}

std::shared_ptr<Sprite> Whole(std::shared_ptr<UiTexture> tex) {
    auto s = std::make_shared<Sprite>();
    // The size is read before the move below leaves `tex` empty.
    s->pixelSize = {static_cast<float>(tex->width), static_cast<float>(tex->height)};
    s->texture = UiTextures::Register(std::move(tex));
    return s;
}

// A right-pointing arrow in the unit square; other directions are the same shape turned.
bool InArrowRight(float x, float y) {
    static const std::vector<Vec2> head{{0.45f, 0.15f}, {0.9f, 0.5f}, {0.45f, 0.85f}};
    return InPolygon(head, x, y) || InBox(x, y, 0.1f, 0.4f, 0.5f, 0.6f);
}

std::vector<Vec2> StarPolygon() {
    std::vector<Vec2> p;
    for (int i = 0; i < 10; ++i) {
        const float angle =
            -std::numbers::pi_v<float> / 2 + static_cast<float>(i) * std::numbers::pi_v<float> / 5;
        const float r = i % 2 == 0 ? 0.48f : 0.2f;
        // With y down, the first tip points up, at 0.53 - 0.48 = 0.05, and the lowest tips reach
        // about 0.92. The centre at 0.53 evens out the space above and below.
        p.push_back({0.5f + r * std::cos(angle), 0.53f + r * std::sin(angle)});
    }
    return p;
}

} // namespace

std::shared_ptr<const Sprite> RoundedRect(int radius) {
    // Clamped before the key is built, so 0 and 1 share one entry.
    radius = std::max(radius, 1);
    return Cached("rounded" + std::to_string(radius), [radius] {
        // Radius 12 gives a 26-pixel square with 12-pixel borders.
        const int size = 2 * radius + 2; // a 2-pixel middle that the nine-slice stretches
        const float r = static_cast<float>(radius) / static_cast<float>(size);
        auto s = Whole(Rasterize(size, size, [r](float x, float y) {
            // The nearest point of the inner square is the circle's centre: a corner is measured
            // from its own arc centre, while a point inside that square is at distance 0. The
            // 2-pixel middle keeps r below 0.5, so the clamp bounds stay in order.
            const float cx = std::clamp(x, r, 1 - r), cy = std::clamp(y, r, 1 - r);
            return InCircle(x, y, cx, cy, r);
        }));
        const auto b = static_cast<float>(radius);
        s->border = {b, b, b, b};
        return s;
    });
}

std::shared_ptr<const Sprite> Circle(int diameter) {
    diameter = std::max(diameter, 2);
    return Cached("circle" + std::to_string(diameter), [diameter] {
        return Whole(
            Rasterize(diameter, diameter, [](float x, float y) { return InCircle(x, y, 0.5f, 0.5f, 0.5f); }));
    });
}

std::shared_ptr<const Sprite> MakeIcon(Icon icon, int size) {
    size = std::max(size, 8);
    Inside inside;
    switch (icon) {
        case Icon::ArrowRight:
            inside = InArrowRight;
            break;
        case Icon::ArrowLeft:
            inside = [](float x, float y) { return InArrowRight(1 - x, y); };
            break;
        case Icon::ArrowDown:
            // Swapping the axes moves the tip from (0.9, 0.5) to (0.5, 0.9), the bottom of the
            // picture.
            inside = [](float x, float y) { return InArrowRight(y, x); };
            break;
        case Icon::ArrowUp:
            inside = [](float x, float y) { return InArrowRight(1 - y, x); };
            break;
        case Icon::Pause:
            inside = [](float x, float y) {
                return InBox(x, y, 0.22f, 0.15f, 0.42f, 0.85f) || InBox(x, y, 0.58f, 0.15f, 0.78f, 0.85f);
            };
            break;
        case Icon::Play: {
            // Static because the shape function reads it when the pixels are made, after MakeIcon
            // has returned.
            static const std::vector<Vec2> tri{{0.25f, 0.12f}, {0.85f, 0.5f}, {0.25f, 0.88f}};
            inside = [](float x, float y) { return InPolygon(tri, x, y); };
            break;
        }
        case Icon::Star: {
            static const std::vector<Vec2> star = StarPolygon();
            inside = [](float x, float y) { return InPolygon(star, x, y); };
            break;
        }
        case Icon::Coin:
            // A disc with a ring cut into it and a bar in the middle, readable at small sizes.
            inside = [](float x, float y) {
                const bool disc = InCircle(x, y, 0.5f, 0.5f, 0.47f);
                const bool ring = InCircle(x, y, 0.5f, 0.5f, 0.36f) && !InCircle(x, y, 0.5f, 0.5f, 0.3f);
                return (disc && !ring) || InBox(x, y, 0.45f, 0.3f, 0.55f, 0.7f);
            };
            break;
        case Icon::Cross:
            inside = [](float x, float y) {
                // Both are 0 on a diagonal and grow away from it; (0.3, 0.35) has d1 = 0.05 and is
                // drawn. The box trims the ends of the strokes.
                const float d1 = std::abs(x - y), d2 = std::abs(x + y - 1);
                return (d1 < 0.1f || d2 < 0.1f) && InBox(x, y, 0.12f, 0.12f, 0.88f, 0.88f);
            };
            break;
        case Icon::Check: {
            static const std::vector<Vec2> tick{{0.1f, 0.52f}, {0.22f, 0.4f}, {0.4f, 0.58f},
                                                {0.78f, 0.2f}, {0.9f, 0.32f}, {0.4f, 0.82f}};
            inside = [](float x, float y) { return InPolygon(tick, x, y); };
            break;
        }
    }
    // Capturing `inside` by reference works because Cached calls the function before it returns,
    // and Rasterize takes its own copy.
    return Cached("icon" + std::to_string(static_cast<int>(icon)) + "_" + std::to_string(size),
                  [&] { return Whole(Rasterize(size, size, inside)); });
}

} // namespace qv::Sprites
