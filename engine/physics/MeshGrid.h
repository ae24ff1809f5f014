#pragma once
// Internal to engine/physics: a flat grid over a static triangle mesh, for the two questions a race
// asks of its road every step: which triangles lie near this car, and where does this ray first
// meet the surface. Tracks are long loops, and the tree Bullet keeps over such a mesh has upper
// nodes as wide as the whole loop, so each of those questions walked dozens of nodes; a grid cell
// over the road holds only the few triangles that cross it. Cells run across x and z (the ground
// plane); a triangle is listed in every cell its footprint touches.

#include "engine/core/Math.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::detail {

class MeshGrid {
public:
    /// Lists the triangles of `vertices` (x, y, z per vertex) and `indices` (three per triangle),
    /// which must outlive the grid and stay unchanged.
    void Build(const float* vertices, size_t vertexCount, const int* indices, size_t triangleCount);

    /// Corner `k` (0..2) of triangle `t`.
    Vec3 Corner(int t, int k) const {
        const float* v = _vertices + 3 * size_t(_indices[3 * size_t(t) + size_t(k)]);
        return {v[0], v[1], v[2]};
    }

    /// Calls `visit(triangle)` once for each triangle whose bounds overlap the box lo..hi.
    template <class Visit> void ForEachNear(Vec3 lo, Vec3 hi, Visit&& visit) const {
        if (_items.empty())
            return;
        const int x0 = CellX(lo.x), x1 = CellX(hi.x), z0 = CellZ(lo.z), z1 = CellZ(hi.z);
        if (x1 < 0 || z1 < 0 || x0 >= _nx || z0 >= _nz)
            return;
        const uint32_t query = NextQuery();
        for (int z = std::max(z0, 0); z <= std::min(z1, _nz - 1); ++z)
            for (int x = std::max(x0, 0); x <= std::min(x1, _nx - 1); ++x) {
                ForEachNewInCell(size_t(z) * size_t(_nx) + size_t(x), query, [&](uint32_t t) {
                    const Vec3& a = _bounds[t].lo;
                    const Vec3& b = _bounds[t].hi;
                    if (a.x <= hi.x && b.x >= lo.x && a.y <= hi.y && b.y >= lo.y && a.z <= hi.z &&
                        b.z >= lo.z)
                        visit(int(t));
                });
            }
    }

    /// Where a segment first meets the mesh: `fraction` along from..to (0..1) and which triangle.
    struct Hit {
        float fraction = 1;
        int triangle = -1;
    };
    /// Nearest crossing of the segment from..to with a triangle (either face) no further along it
    /// than `hit.fraction`: writes it into `hit` and returns true, or leaves `hit` and returns false.
    /// Of crossings at exactly the same fraction, the triangle met last in the walk wins.
    /// Inline: a wheel's spring asks this of every mesh on the ground layer each step, and most
    /// meshes answer from one cell, often an empty one.
    bool Raycast(const Vec3& from, const Vec3& to, Hit& hit) const {
        // Grid coordinates of both ends, in cells. A segment that starts and ends over one cell (a
        // spring, any straight-down look) lies over that cell alone.
        const float fx = (from.x - _originX) * _inverseCell, fz = (from.z - _originZ) * _inverseCell;
        const float gx = (to.x - _originX) * _inverseCell, gz = (to.z - _originZ) * _inverseCell;
        if (fx >= 0 && fz >= 0 && fx < _cellsX && fz < _cellsZ) {
            const int x = int(fx), z = int(fz);
            if (gx >= float(x) && gx < float(x + 1) && gz >= float(z) && gz < float(z + 1)) {
                const size_t cell = size_t(z) * size_t(_nx) + size_t(x);
                return _start[cell] != _start[cell + 1] && RaycastCell(cell, from, to, hit);
            }
        } else if ((fx < 0 && gx < 0) || (fz < 0 && gz < 0) || (fx >= _cellsX && gx >= _cellsX) ||
                   (fz >= _cellsZ && gz >= _cellsZ)) {
            return false; // wholly beside the grid (or the grid is empty)
        }
        return RaycastWalk(from, to, hit);
    }
    /// Unit normal of triangle `t`, turned to the side a segment running along `d` comes from.
    Vec3 NormalFacing(int t, const Vec3& d) const;

private:
    int CellX(float x) const { return int(std::floor((x - _originX) * _inverseCell)); }
    int CellZ(float z) const { return int(std::floor((z - _originZ) * _inverseCell)); }
    uint32_t NextQuery() const;
    // Raycast's two ways: the segment lies over `cell` alone (no triangle can come up twice, so
    // none is marked), or it crosses several cells, walked in order along it.
    bool RaycastCell(size_t cell, const Vec3& from, const Vec3& to, Hit& hit) const;
    bool RaycastWalk(const Vec3& from, const Vec3& to, Hit& hit) const;
    // Calls visit(triangle) for each triangle listed in `cell` that `query` has not visited yet.
    template <class Visit> void ForEachNewInCell(size_t cell, uint32_t query, Visit&& visit) const {
        for (uint32_t i = _start[cell]; i < _start[cell + 1]; ++i) {
            const uint32_t t = _items[i];
            if (_seen[t] != query) {
                _seen[t] = query;
                visit(t);
            }
        }
    }

public:
    struct TriangleBounds {
        Vec3 lo, hi;
    };

private:
    const float* _vertices = nullptr;
    const int* _indices = nullptr;
    std::vector<TriangleBounds> _bounds; // of each triangle, side by side: one read each
    float _originX = 0, _originZ = 0, _cell = 1, _inverseCell = 1;
    int _nx = 0, _nz = 0;
    float _cellsX = 0, _cellsZ = 0;      // _nx and _nz as floats: 0 while the grid is empty
    std::vector<uint32_t> _start;        // first item of each cell, and one past the last
    std::vector<uint32_t> _items;        // triangle indices, cell by cell
    mutable std::vector<uint32_t> _seen; // query that last visited each triangle
    mutable uint32_t _query = 0;
};

} // namespace qv::detail
