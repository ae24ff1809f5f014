/*
 * Appends coloured solids to a Mesh. The larger shapes work out corner points, pass them through
 * the caller's transform and hand them to AddQuad or AddTriangleFlat, which take one normal per
 * face from the transformed points, so a stretching transform still gives correct normals. A
 * mirroring transform would turn the faces inside out, because the corner order stays the same.
 * Nothing is cleared first, so several calls on one mesh build up a single model.
 */
#include "game/content/track/LowPolyShapes.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace qv::game {

// The clamp lets a scale above 1 brighten a colour without leaving the valid range: 0.8 at scale
// 1.5 gives 1, not 1.2.
Vec4 Rgb(Vec3 c, float scale) {
    return {glm::clamp(c * scale, Vec3(0), Vec3(1)), 1.0f};
}

// A triangle without area has no direction, so it gets kUp; dividing by its zero length would put
// NaN into the mesh.
static Vec3 FaceNormal(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 n = glm::cross(b - a, c - a);
    const float l = glm::length(n);
    return l > 1e-12f ? n / l : kUp;
}

void AddTriangleFlat(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec4 color) {
    const Vec3 n = FaceNormal(a, b, c);
    const uint32_t i = m.AddVertex(a, n, color);
    m.AddVertex(b, n, color);
    m.AddVertex(c, n, color);
    m.AddTriangle(i, i + 1, i + 2);
}

void AddQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec4 color) {
    Vec3 n = FaceNormal(a, b, c);
    // When a, b and c fall on one line, for instance because a and b coincide, the second triangle
    // supplies the normal. All four vertices share it, so a bent quad is still shaded as one flat
    // face.
    if (glm::length(glm::cross(b - a, c - a)) < 1e-10f)
        n = FaceNormal(a, c, d);
    const uint32_t i = m.AddVertex(a, n, color);
    m.AddVertex(b, n, color);
    m.AddVertex(c, n, color);
    m.AddVertex(d, n, color);
    m.AddTriangle(i, i + 1, i + 2);
    m.AddTriangle(i, i + 2, i + 3);
}

void AddBox(Mesh& m, const Mat4& t, Vec3 h, Vec4 sides, Vec4 top) {
    auto P = [&](float x, float y, float z) { return Vec3(t * Vec4(x * h.x, y * h.y, z * h.z, 1)); };
    // Each face listed so that cross(b - a, c - a) points out of the box.
    AddQuad(m, P(-1, 1, -1), P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), top);       // +Y
    AddQuad(m, P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), sides); // -Y
    AddQuad(m, P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), sides);     // +X
    AddQuad(m, P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1), sides); // -X
    AddQuad(m, P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), sides);     // +Z
    AddQuad(m, P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1), P(1, -1, -1), sides); // -Z
}

void AddBox(Mesh& m, const Mat4& t, Vec3 h, Vec4 color) {
    AddBox(m, t, h, color, color);
}

void AddCylinder(Mesh& m, const Mat4& t, float r, float height, int sides, Vec4 side, Vec4 caps) {
    // Angles run from +Z towards +X, so going from a0 to a1 gives outward side faces and an upward
    // top fan; the bottom fan takes them in reverse to face down.
    auto P = [&](float a, float y) { return Vec3(t * Vec4(r * Sin(a), y, r * Cos(a), 1)); };
    const Vec3 top = Vec3(t * Vec4(0, height, 0, 1)), bottom = Vec3(t * Vec4(0, 0, 0, 1));
    for (int i = 0; i < sides; ++i) {
        const float a0 = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 = glm::two_pi<float>() * static_cast<float>(i + 1) / static_cast<float>(sides);
        AddQuad(m, P(a0, 0), P(a1, 0), P(a1, height), P(a0, height), side);
        AddTriangleFlat(m, top, P(a0, height), P(a1, height), caps);
        AddTriangleFlat(m, bottom, P(a1, 0), P(a0, 0), caps);
    }
}

void AddCone(Mesh& m, const Mat4& t, float r, float height, int sides, Vec4 color) {
    auto P = [&](float a) { return Vec3(t * Vec4(r * Sin(a), 0, r * Cos(a), 1)); };
    const Vec3 tip = Vec3(t * Vec4(0, height, 0, 1)), bottom = Vec3(t * Vec4(0, 0, 0, 1));
    for (int i = 0; i < sides; ++i) {
        const float a0 = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 = glm::two_pi<float>() * static_cast<float>(i + 1) / static_cast<float>(sides);
        // Alternate faces a touch lighter and darker: reads as faceted foliage even in flat light.
        const float shade = (i % 2) ? 0.92f : 1.0f;
        AddTriangleFlat(m, P(a0), P(a1), tip, Vec4(Vec3(color) * shade, color.a));
        AddTriangleFlat(m, bottom, P(a1), P(a0), color);
    }
}

void AddRock(Mesh& m, const Mat4& t, float r, uint32_t seed, Vec4 color) {
    // Six ring points and two poles, each pushed in or out a little by a hash of the seed.
    auto jitter = [&](uint32_t k) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same rock everywhere. The
        // low 16 bits map to 0.75..1.25. Keys 0 to 5 drive the ring radii, 10 to 15 the ring
        // heights and 20 the peak, so no two draws share a key.
        uint32_t h = seed * 747796405u + k * 2891336453u;
        h ^= h >> 16;
        h *= 2246822519u;
        h ^= h >> 13;
        return 0.75f + 0.5f * static_cast<float>(h & 0xffff) / 65535.0f;
    };
    Vec3 ring[6];
    for (int i = 0; i < 6; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / 6.0f;
        const float k = jitter(static_cast<uint32_t>(i)) * r;
        ring[i] =
            Vec3(t * Vec4(k * Sin(a), 0.45f * r * jitter(10u + static_cast<uint32_t>(i)), k * Cos(a), 1));
    }
    // The peak lands between 1.1 and 1.3 radii, clear of the ring, whose points stay below 0.57
    // radii.
    const Vec3 top = Vec3(t * Vec4(0.1f * r, r * (0.8f + 0.4f * jitter(20)), 0, 1));
    const Vec3 bottom = Vec3(t * Vec4(0, -0.1f * r, 0, 1));
    for (int i = 0; i < 6; ++i) {
        const Vec3 a = ring[i], b = ring[(i + 1) % 6];
        const float shade = 0.85f + 0.15f * static_cast<float>(i % 3) / 2.0f;
        AddTriangleFlat(m, a, b, top, Vec4(Vec3(color) * shade, 1));
        AddTriangleFlat(m, a, bottom, b, Vec4(Vec3(color) * 0.7f, 1));
    }
}

void AddLoft(Mesh& m, const std::vector<std::vector<Vec3>>& rings, const std::vector<Vec4>& faceColors) {
    // The first ring sets the point count for the whole hull, so every later ring needs at least
    // as many points.
    if (rings.size() < 2 || rings[0].size() < 3)
        return;
    const size_t n = rings[0].size();
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        // With four rings and two colours, the three bands take colours 0, 1 and 1.
        const Vec4 color = faceColors[std::min(r, faceColors.size() - 1)];
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            AddQuad(m, rings[r][i], rings[r][j], rings[r + 1][j], rings[r + 1][i], color);
        }
    }
    // Caps as fans round each ring's centre.
    auto cap = [&](const std::vector<Vec3>& ring, bool flip, Vec4 color) {
        Vec3 c(0);
        for (const Vec3& p : ring)
            c += p;
        c /= static_cast<float>(ring.size());
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            if (flip)
                AddTriangleFlat(m, c, ring[j], ring[i], color);
            else
                AddTriangleFlat(m, c, ring[i], ring[j], color);
        }
    };
    // The front cap looks back against the ring direction, so its fan is reversed; the back cap
    // keeps the ring order.
    cap(rings.front(), true, faceColors.front());
    cap(rings.back(), false, faceColors.back());
}

// The matrix product applies to a point from right to left: scale, then yaw, then move, so neither
// scale nor yaw disturbs the position. A yaw of 90 degrees turns +Z to +X.
Mat4 PlaceYaw(Vec3 position, float yawDegrees, float scale) {
    Mat4 t = glm::translate(Mat4(1), position);
    t = glm::rotate(t, glm::radians(yawDegrees), kUp);
    return glm::scale(t, Vec3(scale));
}

} // namespace qv::game
