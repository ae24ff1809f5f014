#include "engine/physics/MeshGrid.h"

#include <limits>

namespace qv::detail {

namespace {
constexpr size_t kMaxCells = size_t(1) << 20;
}

void MeshGrid::Build(const float* vertices, size_t vertexCount, const int* indices, size_t triangleCount) {
    _vertices = vertices;
    _indices = indices;
    _bounds.assign(triangleCount, {Vec3(0), Vec3(0)});
    _seen.assign(triangleCount, 0);
    _start.clear();
    _items.clear();
    _nx = _nz = 0;
    _cellsX = _cellsZ = 0;
    if (triangleCount == 0 || vertexCount == 0)
        return;

    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    double footprint = 0;
    for (size_t t = 0; t < triangleCount; ++t) {
        Vec3 a = Corner(int(t), 0), b = a;
        for (int k = 1; k < 3; ++k) {
            a = glm::min(a, Corner(int(t), k));
            b = glm::max(b, Corner(int(t), k));
        }
        _bounds[t] = {a, b};
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
        const Vec3 e1 = Corner(int(t), 1) - Corner(int(t), 0), e2 = Corner(int(t), 2) - Corner(int(t), 0);
        footprint += 0.5 * std::fabs(double(e1.x) * double(e2.z) - double(e1.z) * double(e2.x));
    }
    const float width = std::max(hi.x - lo.x, 1e-3f), depth = std::max(hi.z - lo.z, 1e-3f);
    // Cells about as wide as a typical triangle's footprint is across: a ray straight down, the
    // question asked most, then meets a handful of triangles. Not under 1.5 m, and not so many
    // cells that a few small triangles far apart fill memory with empty ones.
    _cell = std::clamp(float(std::sqrt(footprint / double(triangleCount))), 1.5f, 64.0f);
    const double mostCells = std::min(double(kMaxCells), 64.0 * double(triangleCount) + 1024);
    while (double(width / _cell + 1) * double(depth / _cell + 1) > mostCells)
        _cell *= 2;
    _inverseCell = 1.0f / _cell;
    _originX = lo.x;
    _originZ = lo.z;
    _nx = int(width * _inverseCell) + 1;
    _nz = int(depth * _inverseCell) + 1;
    _cellsX = float(_nx);
    _cellsZ = float(_nz);

    // Counting pass, then filling pass (cells as contiguous runs).
    const size_t cells = size_t(_nx) * size_t(_nz);
    _start.assign(cells + 1, 0);
    // A triangle goes in the cells its footprint really touches, not every cell under its bounds:
    // a long strip running across the grid on a slant would otherwise fill a wide band of them.
    // Row by row of cells, the footprint's reach along x picks them out.
    auto cover = [&](size_t t, auto&& each) {
        const int x0 = std::clamp(CellX(_bounds[t].lo.x), 0, _nx - 1),
                  x1 = std::clamp(CellX(_bounds[t].hi.x), 0, _nx - 1);
        const int z0 = std::clamp(CellZ(_bounds[t].lo.z), 0, _nz - 1),
                  z1 = std::clamp(CellZ(_bounds[t].hi.z), 0, _nz - 1);
        float px[3], pz[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3 c = Corner(int(t), k);
            px[k] = c.x;
            pz[k] = c.z;
        }
        // Twice the footprint's signed area: zero for a sliver or a wall, which keeps every cell
        // under its bounds.
        const float area = (px[1] - px[0]) * (pz[2] - pz[0]) - (px[2] - px[0]) * (pz[1] - pz[0]);
        const float slack = 1e-4f * _cell; // rounding of the crossings below never drops a cell
        for (int z = z0; z <= z1; ++z) {
            int xa = x0, xb = x1;
            if (area != 0) {
                // The footprint's reach along x within this row of cells: its corners in the row
                // and its edges' crossings of the row's two sides.
                const float b0 = _originZ + float(z) * _cell, b1 = b0 + _cell;
                float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                for (int e = 0; e < 3; ++e) {
                    const int f = (e + 1) % 3;
                    if (pz[e] >= b0 && pz[e] <= b1) {
                        lo = std::min(lo, px[e]);
                        hi = std::max(hi, px[e]);
                    }
                    if (pz[e] == pz[f])
                        continue;
                    for (const float side : {b0, b1})
                        if ((side - pz[e]) * (side - pz[f]) <= 0) {
                            const float x = px[e] + (side - pz[e]) / (pz[f] - pz[e]) * (px[f] - px[e]);
                            lo = std::min(lo, x);
                            hi = std::max(hi, x);
                        }
                }
                if (!(lo <= hi))
                    continue;
                xa = std::clamp(CellX(lo - slack), x0, x1);
                xb = std::clamp(CellX(hi + slack), x0, x1);
            }
            for (int x = xa; x <= xb; ++x)
                each(size_t(z) * size_t(_nx) + size_t(x));
        }
    };
    for (size_t t = 0; t < triangleCount; ++t)
        cover(t, [&](size_t cell) { ++_start[cell + 1]; });
    for (size_t c = 0; c < cells; ++c)
        _start[c + 1] += _start[c];
    _items.resize(_start[cells]);
    std::vector<uint32_t> fill(_start.begin(), _start.end() - 1);
    for (size_t t = 0; t < triangleCount; ++t)
        cover(t, [&](size_t cell) { _items[fill[cell]++] = uint32_t(t); });
}

uint32_t MeshGrid::NextQuery() const {
    if (++_query == 0) { // wrapped: forget every mark
        std::fill(_seen.begin(), _seen.end(), 0);
        _query = 1;
    }
    return _query;
}

namespace {

// The nearest crossing of one segment with the triangles it is shown, one by one. Both faces
// count, as for any ray cast; of equally near crossings the last shown wins.
struct SegmentTest {
    const float* vertices;
    const int* indices;
    const MeshGrid::TriangleBounds* bounds;
    Vec3 from, d, segLo, segHi;
    float bestT;
    int best = -1;

    SegmentTest(const float* v, const int* i, const MeshGrid::TriangleBounds* b, const Vec3& a, const Vec3& z,
                float limit)
        : vertices(v), indices(i), bounds(b), from(a), d(z - a), bestT(limit) {
        // A triangle whose bounds miss the segment's cannot be crossed (the pad covers rounding):
        // most of a cell's triangles fail this before the full test, a downward look's nearly all.
        const float reach = std::max(
            std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::max(std::fabs(a.z), std::fabs(z.x))),
            std::max(std::fabs(z.y), std::fabs(z.z)));
        const float pad = 1e-4f * (1 + reach);
        segLo = glm::min(a, z) - pad;
        segHi = glm::max(a, z) + pad;
    }

    void operator()(uint32_t t) {
        const Vec3& lo = bounds[t].lo;
        const Vec3& hi = bounds[t].hi;
        if (lo.x > segHi.x || hi.x < segLo.x || lo.z > segHi.z || hi.z < segLo.z || lo.y > segHi.y ||
            hi.y < segLo.y)
            return;
        // Moeller-Trumbore, spelled out in floats: the same operations in the same order as the
        // vector form (cross products, dots summed x + y + z), without its temporaries.
        const int* k = indices + 3 * size_t(t);
        const float* a = vertices + 3 * size_t(k[0]);
        const float* b = vertices + 3 * size_t(k[1]);
        const float* c = vertices + 3 * size_t(k[2]);
        const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
        const float e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
        const float px = d.y * e2z - e2y * d.z, py = d.z * e2x - e2z * d.x, pz = d.x * e2y - e2x * d.y;
        const float det = e1x * px + e1y * py + e1z * pz;
        if (std::fabs(det) < 1e-12f)
            return;
        const float inv = 1.0f / det;
        const float sx = from.x - a[0], sy = from.y - a[1], sz = from.z - a[2];
        const float u = (sx * px + sy * py + sz * pz) * inv;
        if (u < 0 || u > 1)
            return;
        const float qx = sy * e1z - e1y * sz, qy = sz * e1x - e1z * sx, qz = sx * e1y - e1x * sy;
        const float v = (d.x * qx + d.y * qy + d.z * qz) * inv;
        if (v < 0 || u + v > 1)
            return;
        const float hitT = (e2x * qx + e2y * qy + e2z * qz) * inv;
        if (hitT < 0 || hitT > bestT)
            return;
        bestT = hitT;
        best = int(t);
    }

    bool Done(MeshGrid::Hit& hit) const {
        if (best < 0)
            return false;
        hit = {bestT, best};
        return true;
    }
};

} // namespace

bool MeshGrid::RaycastCell(size_t cell, const Vec3& from, const Vec3& to, Hit& hit) const {
    SegmentTest test(_vertices, _indices, _bounds.data(), from, to, hit.fraction);
    for (uint32_t i = _start[cell], end = _start[cell + 1]; i < end; ++i)
        test(_items[i]);
    return test.Done(hit);
}

bool MeshGrid::RaycastWalk(const Vec3& from, const Vec3& to, Hit& hit) const {
    if (_items.empty())
        return false;
    // The part of the segment over the grid.
    const Vec3 d = to - from;
    float t0 = 0, t1 = 1;
    const float gx0 = _originX, gx1 = _originX + float(_nx) * _cell;
    const float gz0 = _originZ, gz1 = _originZ + float(_nz) * _cell;
    for (int axis : {0, 2}) {
        const float o = from[axis], dir = d[axis];
        const float lo = axis == 0 ? gx0 : gz0, hi = axis == 0 ? gx1 : gz1;
        if (std::fabs(dir) < 1e-12f) {
            if (!(o >= lo && o <= hi))
                return false;
            continue;
        }
        float a = (lo - o) / dir, b = (hi - o) / dir;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (!(t0 <= t1))
            return false; // misses the grid (or the segment is not finite)
    }
    SegmentTest test(_vertices, _indices, _bounds.data(), from, to, std::min(hit.fraction, t1));

    // Walks the cells the segment crosses, in order along it.
    const Vec3 start = from + d * t0;
    int x = std::clamp(CellX(start.x), 0, _nx - 1), z = std::clamp(CellZ(start.z), 0, _nz - 1);
    const int stepX = d.x > 0 ? 1 : -1, stepZ = d.z > 0 ? 1 : -1;
    const float inf = std::numeric_limits<float>::infinity();
    const auto nextBoundary = [&](float o, float dir, int cell, float origin) {
        if (std::fabs(dir) < 1e-12f)
            return inf;
        const float edge = origin + float(dir > 0 ? cell + 1 : cell) * _cell;
        return (edge - o) / dir;
    };
    float tx = nextBoundary(from.x, d.x, x, _originX), tz = nextBoundary(from.z, d.z, z, _originZ);
    const float dtx = std::fabs(d.x) < 1e-12f ? inf : _cell / std::fabs(d.x);
    const float dtz = std::fabs(d.z) < 1e-12f ? inf : _cell / std::fabs(d.z);
    const uint32_t query = NextQuery();
    for (;;) {
        ForEachNewInCell(size_t(z) * size_t(_nx) + size_t(x), query, test);
        const float exit = std::min(tx, tz);
        if (exit >= test.bestT || exit >= t1)
            break; // nothing further along can be nearer, or the segment ends in this cell
        if (tx < tz) {
            x += stepX;
            tx += dtx;
            if (x < 0 || x >= _nx)
                break;
        } else {
            z += stepZ;
            tz += dtz;
            if (z < 0 || z >= _nz)
                break;
        }
    }
    return test.Done(hit);
}

Vec3 MeshGrid::NormalFacing(int t, const Vec3& d) const {
    const Vec3 a = Corner(t, 0), e1 = Corner(t, 1) - a, e2 = Corner(t, 2) - a;
    Vec3 n = glm::normalize(glm::cross(e1, e2));
    if (glm::dot(n, d) > 0)
        n = -n;
    return n;
}

} // namespace qv::detail
