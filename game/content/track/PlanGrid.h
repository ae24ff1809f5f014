#pragma once
// A bucket grid over the plan view (x, z) of a track's centre-line samples, so the layout can ask
// "which samples lie near this point" without walking the whole lap. Internal to the track builders.

#include "game/content/track/TrackLayout.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace qv::game {

class PlanGrid {
public:
    PlanGrid(const std::vector<TrackSample>& samples, float cell) : _cell(cell) {
        for (size_t i = 0; i < samples.size(); ++i)
            _cells[Key(Cell(samples[i].position.x), Cell(samples[i].position.z))].push_back(i);
    }

    /// Calls fn(index) for every sample whose cell lies within `radius` of `p` (a superset of the
    /// samples within `radius`; callers measure the exact distance).
    template <class Fn> void ForEachNear(Vec3 p, float radius, Fn&& fn) const {
        const int x0 = Cell(p.x - radius), x1 = Cell(p.x + radius);
        const int z0 = Cell(p.z - radius), z1 = Cell(p.z + radius);
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z) {
                const auto it = _cells.find(Key(x, z));
                if (it == _cells.end())
                    continue;
                for (size_t i : it->second)
                    fn(i);
            }
    }

private:
    int Cell(float v) const { return static_cast<int>(std::floor(v / _cell)); }
    static long long Key(int x, int z) {
        return (static_cast<long long>(x) << 32) ^ static_cast<unsigned>(z);
    }

    float _cell;
    std::unordered_map<long long, std::vector<size_t>> _cells;
};

} // namespace qv::game
