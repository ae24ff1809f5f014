#include "engine/render/Mesh.h"

#include <algorithm>

namespace qv {

MeshBounds Mesh::bounds() const {
    if (positions.empty())
        return {};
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
        const Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        const float l = glm::length(n);
        n = l > 1e-12f ? n / l : kUp;
    }
    ++version;
}

void Mesh::Append(const Mesh& other, const Mat4& transform) {
    const uint32_t base = static_cast<uint32_t>(positions.size());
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
    if (!uvs.empty() || uv != Vec2(0)) {
        uvs.resize(positions.size() - 1, Vec2(0));
        uvs.push_back(uv);
    }
    return static_cast<uint32_t>(positions.size() - 1);
}

void Mesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

} // namespace qv
