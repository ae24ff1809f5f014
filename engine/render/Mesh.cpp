/*
 * Builds and edits triangle meshes held as parallel vertex arrays plus an index list. AddBox and
 * Plane go through AddVertex and AddTriangle, while Append copies another mesh's arrays. Colours
 * and UVs may be absent and are padded when first needed, so they stay in step with the positions.
 * The geometry of a deferred mesh exists only after Ensure; the other methods here do not call it,
 * so callers must do so first. AddVertex and AddTriangle leave `version` alone, so code using them
 * directly on a mesh already in use has to bump it.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

namespace qv {

void Mesh::Ensure() {
    if (!deferred)
        return;
    // The callback is moved out and the member cleared before it runs, so a nested Ensure returns
    // at once and the callback stays alive until it finishes.
    const std::function<void(Mesh&)> fill = std::move(deferred);
    deferred = nullptr;
    fill(*this);
    ++version;
}

// Leaves `version` and `deferred` as they are, so a later Ensure does not refill a mesh whose
// callback has already run.
void Mesh::ReleaseArrays() {
    // Swapping with empty vectors gives the memory back; clear() would keep the capacity.
    std::vector<Vec3>().swap(positions);
    std::vector<Vec3>().swap(normals);
    std::vector<Vec4>().swap(colors);
    std::vector<Vec2>().swap(uvs);
    std::vector<uint32_t>().swap(indices);
}

MeshBounds Mesh::bounds() const {
    if (positions.empty())
        return {};
    // Starting from the first vertex keeps the origin out of the box when the mesh lies away from
    // it.
    MeshBounds b{positions[0], positions[0]};
    for (const Vec3& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

void Mesh::RecalculateNormals() {
    normals.assign(positions.size(), Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // Left unnormalised, the cross product is twice the triangle's area long, so larger
        // triangles weigh more in a shared vertex's normal. Every index must be below the vertex
        // count.
        const Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        const float l = glm::length(n);
        // Vertices used by no triangle, or only by zero-area ones, have no direction to normalise
        // and point up.
        n = l > 1e-12f ? n / l : kUp;
    }
    ++version;
}

void Mesh::Append(const Mesh& other, const Mat4& transform) {
    const uint32_t base = static_cast<uint32_t>(positions.size());
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling; it
    // needs a transform that can be inverted.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    const bool hadColors = !colors.empty() || positions.empty();
    if (!hadColors)
        colors.assign(positions.size(), Vec4(1));
    for (size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(Vec3(transform * Vec4(other.positions[i], 1)));
        const Vec3 n = i < other.normals.size() ? other.normals[i] : kUp;
        normals.push_back(glm::normalize(normalMatrix * n));
        colors.push_back(i < other.colors.size() ? other.colors[i] : Vec4(1));
        if (!uvs.empty() || !other.uvs.empty()) {
            // Pads the vertices before this one. If four exist without UVs and the fifth brings
            // some, this makes four zeros and the push makes five; on later rounds it changes
            // nothing.
            uvs.resize(positions.size() - 1, Vec2(0));
            uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vec2(0));
        }
    }
    for (uint32_t idx : other.indices)
        indices.push_back(base + idx);
    ++version;
}

uint32_t Mesh::AddVertex(Vec3 position, Vec3 normal, Vec4 color, Vec2 uv) {
    positions.push_back(position);
    normals.push_back(normal);
    colors.resize(positions.size() - 1, Vec4(1));
    colors.push_back(color);
    // UVs stay unallocated until a vertex has a nonzero one; earlier vertices then get (0, 0).
    if (!uvs.empty() || uv != Vec2(0)) {
        uvs.resize(positions.size() - 1, Vec2(0));
        uvs.push_back(uv);
    }
    return static_cast<uint32_t>(positions.size() - 1);
}

// Faces share no vertices, since each corner needs a different normal per face: a box adds 24
// vertices and 36 indices. For size (2, 4, 6) the right face has its centre at x = 1 and its first
// corner at (1, -2, -3), before rotation and centre are applied.
void Mesh::AddBox(Vec3 center, Vec3 size, Vec4 color, Quat rotation) {
    const Vec3 h = size * 0.5f;
    // Each face: its normal and two edge directions whose cross product is that normal, so both
    // triangles wind as the front-face rule of this file expects.
    const Vec3 faces[6][3] = {{kRight, kUp, kForward},  {-kRight, kForward, kUp}, {kUp, kForward, kRight},
                              {-kUp, kRight, kForward}, {kForward, kRight, kUp},  {-kForward, kUp, kRight}};
    for (const auto& f : faces) {
        const Vec3 n = f[0], u = f[1], v = f[2];
        const Vec3 c = n * h;
        const Vec3 du = u * h, dv = v * h;
        const Vec3 wn = rotation * n;
        const uint32_t a = AddVertex(center + rotation * (c - du - dv), wn, color, Vec2(0, 0));
        const uint32_t b = AddVertex(center + rotation * (c + du - dv), wn, color, Vec2(1, 0));
        const uint32_t d = AddVertex(center + rotation * (c + du + dv), wn, color, Vec2(1, 1));
        const uint32_t e = AddVertex(center + rotation * (c - du + dv), wn, color, Vec2(0, 1));
        AddTriangle(a, b, d);
        AddTriangle(a, d, e);
    }
    ++version;
}

std::shared_ptr<Mesh> Mesh::Box(Vec3 size, Vec4 color) {
    auto m = std::make_shared<Mesh>();
    m->AddBox(Vec3(0), size, color);
    return m;
}

std::shared_ptr<Mesh> Mesh::Plane(Vec2 size, int cells, Vec4 color) {
    auto m = std::make_shared<Mesh>();
    // At least one cell, which also keeps the division below from hitting zero.
    cells = std::max(1, cells);
    const Vec2 step = size / static_cast<float>(cells);
    const Vec2 origin = -size * 0.5f;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float x0 = origin.x + step.x * static_cast<float>(i),
                        z0 = origin.y + step.y * static_cast<float>(j);
            const float x1 = x0 + step.x, z1 = z0 + step.y;
            // Each cell has its own four corners so that its UVs run 0 to 1 and a texture repeats
            // per cell; 5 cells a side make 100 vertices.
            const uint32_t a = m->AddVertex({x0, 0, z0}, kUp, color, {0, 0});
            const uint32_t b = m->AddVertex({x0, 0, z1}, kUp, color, {0, 1});
            const uint32_t c = m->AddVertex({x1, 0, z1}, kUp, color, {1, 1});
            const uint32_t d = m->AddVertex({x1, 0, z0}, kUp, color, {1, 0});
            m->AddTriangle(a, b, c);
            m->AddTriangle(a, c, d);
        }
    }
    return m;
}

// The order matters: cross(b - a, c - a) must point out of the visible side, as RecalculateNormals
// derives normals from it.
void Mesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

} // namespace qv
