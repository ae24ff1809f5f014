#pragma once
// Geometry built in code: triangles with per-vertex normals, colours and UVs, kept on the CPU. The
// renderer uploads a mesh on first draw and again whenever `version` changes. A mesh may also be
// deferred: left empty with a `deferred` fill that makes it the first time it is needed, so geometry
// that is never drawn (a headless run, a map nobody races) costs nothing to build. Geometry that only
// the renderer reads can also give a `refill`: it then lives on the GPU alone once uploaded.

#include "engine/core/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

struct MeshBounds {
    Vec3 min{0};
    Vec3 max{0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
};

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;     ///< one per position (RecalculateNormals fills them)
    std::vector<Vec4> colors;      ///< one per position, or empty for white
    std::vector<Vec2> uvs;         ///< one per position, or empty
    std::vector<uint32_t> indices; ///< three per triangle, counter-clockwise seen from the front
    uint64_t version = 1;          ///< bump after editing so the renderer uploads again
    /// Makes the geometry of a deferred mesh; readers that may meet one call Ensure() first (the
    /// renderer does before every upload).
    std::function<void(Mesh&)> deferred;
    /// Makes this geometry again. A mesh that has one is drawn from the GPU copy alone: once uploaded,
    /// the renderer empties the CPU arrays and makes `refill` the `deferred` fill, so the arrays come
    /// back only for a renderer (a new GL context) that has no copy. Leave it empty for meshes that
    /// are read or edited after they are drawn.
    std::function<void(Mesh&)> refill;

    /// Runs a pending `deferred` fill, once: it is taken off first, so a fill that adds nothing is not
    /// tried again every frame.
    void Ensure();
    /// Frees the CPU arrays (positions, normals, colours, UVs, indices), capacity included.
    void ReleaseArrays();

    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }
    MeshBounds bounds() const;
    /// Smooth normals from the triangles (area-weighted).
    void RecalculateNormals();
    /// Appends `other` moved by `transform` (normals turned with it). Missing colours become white.
    void Append(const Mesh& other, const Mat4& transform = Mat4(1));
    /// Adds one vertex and returns its index.
    uint32_t AddVertex(Vec3 position, Vec3 normal, Vec4 color = Vec4(1), Vec2 uv = Vec2(0));
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    /// Appends a box of `size` centred at `center`, turned by `rotation`, with flat outward normals.
    void AddBox(Vec3 center, Vec3 size, Vec4 color = Vec4(1), Quat rotation = Quat(1, 0, 0, 0));

    /// A box centred on the origin.
    static std::shared_ptr<Mesh> Box(Vec3 size, Vec4 color = Vec4(1));
    /// A flat ground facing +Y, centred on the origin, `size` along X and Z, split into
    /// `cells` x `cells` squares (UVs run 0..1 over each square, for tiling textures).
    static std::shared_ptr<Mesh> Plane(Vec2 size, int cells = 1, Vec4 color = Vec4(1));
};

using MeshPtr = std::shared_ptr<Mesh>;

} // namespace qv
