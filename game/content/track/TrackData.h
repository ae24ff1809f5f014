#pragma once
// One circuit as designers write it in data/tracks/mapNN.json (format in data/tracks/README.md): the
// control points of its closed centre line, its boost pads, jump ramps and loop zones, its sky and
// scenery palette, and the three per-map constants the catalogue carries. Also the start grid that all
// maps share (data/tracks/grid.json). Plain data: TrackLayout turns it into geometry.

#include "engine/core/Math.h"
#include "game/content/DataDir.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::game {

/// Number of circuits the game ships, three groups of four (beginner, normal, expert).
inline constexpr int kMapCount = 12;

struct TrackControlPoint {
    Vec3 position{0};      ///< metres; y is the road elevation
    float width = 14;      ///< road width in metres, kerbs not included
    float bankDegrees = 0; ///< road roll; positive lowers the right edge (suits a right-hand turn)
};

struct BoostPadData {
    float distance = 0; ///< metres along the centre line from the start/finish line
    float offset = 0;   ///< metres to the right of the centre line
};

struct JumpRampData {
    float distance = 0; ///< metres along the centre line where the ramp starts
    float offset = 0;   ///< metres to the right of the centre line
};

struct LoopZoneData {
    float startDistance = 0; ///< metres along the centre line
    float endDistance = 0;   ///< metres along the centre line, after startDistance
};

enum class SceneryKind { Pine, Broadleaf, Palm, Cactus, Rock, Stand, Building };

/// Name used in the data files ("pine", "stand", ...).
const char* SceneryKindName(SceneryKind kind);

struct TrackPalette {
    Vec3 skyTop{0.24f, 0.48f, 0.86f};
    Vec3 skyHorizon{0.72f, 0.85f, 0.97f};
    Vec3 fogColor{0.75f, 0.86f, 0.95f};
    float fogDensity = 0.002f;              ///< exponential fog, per metre
    Vec3 sunDirection{-0.4f, -0.8f, 0.45f}; ///< direction the light travels (unit)
    Vec3 sunColor{1, 0.96f, 0.88f};
    Vec3 ground{0.33f, 0.58f, 0.24f};    ///< off-road and terrain
    Vec3 groundAlt{0.40f, 0.64f, 0.28f}; ///< second terrain tone (patches)
    Vec3 foliage{0.18f, 0.46f, 0.18f};
    Vec3 rock{0.52f, 0.50f, 0.47f};
    Vec3 building{0.86f, 0.82f, 0.74f};
    Vec3 barrierA{0.85f, 0.12f, 0.10f}; ///< barrier stripes, alternating
    Vec3 barrierB{0.95f, 0.95f, 0.95f};
};

struct SceneryData {
    uint32_t seed = 1;
    std::vector<SceneryKind> kinds{SceneryKind::Pine,
                                   SceneryKind::Rock}; ///< picked uniformly; repeats weigh more
    float density = 1; ///< relative amount of scenery; 1 is about one object per 9 m of track
};

struct TrackData {
    std::string name;
    int group = 0;                         ///< 0 beginner, 1 normal, 2 expert
    float listTimeTrial = 0;               ///< seconds allowed for a 3-lap time trial
    float listFirstTimeSurvival = 0;       ///< seconds on the survival clock at the start
    float listExtraPositionXStart = 0;     ///< metres added to the x of every start-grid slot
    float botPace = 1;                     ///< share of their top speed the bots drive at, 0..1
    std::vector<TrackControlPoint> points; ///< closed loop; point 0 is on the start/finish line
    std::vector<BoostPadData> boostPads;
    std::vector<JumpRampData> jumpRamps;
    std::vector<LoopZoneData> loopZones;
    TrackPalette palette;
    SceneryData scenery;
};

/// The start grid every map shares; each map shifts it along x by its listExtraPositionXStart.
struct StartGrid {
    std::vector<Vec3> StartPositions; ///< slot 0 first, world metres
    int StartAngleDegree = 0;         ///< heading of every car at the start, about +Y
};

/// Reads a map file. On failure returns false and a message naming the file and the bad field.
bool LoadTrackData(const std::string& path, TrackData& out, std::string& error);
/// Same from text (`source` names it in messages).
bool ParseTrackData(std::string_view text, std::string_view source, TrackData& out, std::string& error);

bool LoadStartGrid(const std::string& path, StartGrid& out, std::string& error);
bool ParseStartGrid(std::string_view text, std::string_view source, StartGrid& out, std::string& error);

/// data/tracks/mapNN.json and data/tracks/grid.json under `dataDir` (ContentDataDir() by default).
std::string TrackDataPath(int map, const std::string& dataDir = ContentDataDir());
std::string StartGridPath(const std::string& dataDir = ContentDataDir());

} // namespace qv::game
