/*
 * Turns the JSON text of a map or of the start grid into plain structs and checks the values that
 * the track builder relies on. Each parser runs a chain of section readers over one
 * DataFileReader, which keeps the first failure; the chain stops there and that message goes to
 * the caller. Results are gathered in a local object and moved to the output at the very end, so a
 * failed load leaves the caller's data as it was. Optional fields keep the defaults of their
 * struct.
 */
#include "game/content/track/TrackData.h"

#include "game/content/track/DataFileReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace qv::game {

using nlohmann::json;

namespace {

struct KindName {
    SceneryKind kind;
    const char* name;
};
// Serves both directions, text to kind when reading and kind to text in SceneryKindName. A new
// kind needs an entry here to be usable in a data file, and a mention in the error text of
// ReadScenery, which spells the names out separately.
constexpr KindName kKindNames[] = {
    {SceneryKind::Pine, "pine"},         {SceneryKind::Broadleaf, "broadleaf"}, {SceneryKind::Palm, "palm"},
    {SceneryKind::Cactus, "cactus"},     {SceneryKind::Rock, "rock"},           {SceneryKind::Stand, "stand"},
    {SceneryKind::Building, "building"},
};

// Builds the place name used in messages: At("points", 5) gives "points[5]".
std::string At(const char* list, size_t i) {
    return std::string(list) + "[" + std::to_string(i) + "]";
}

// Reads the control points in lap order and rejects shapes the spline cannot use. Four is the
// minimum because each spline piece is drawn from four consecutive points, and BuildTrackLayout
// returns an empty layout for fewer.
bool ReadPoints(DataFileReader& r, const json& doc, TrackData& out) {
    const auto it = doc.find("points");
    if (it == doc.end())
        return r.Fail("points", "missing");
    if (!it->is_array())
        return r.Fail("points", "must be an array of [x, y, z, width, bank]");
    if (it->size() < 4)
        return r.Fail("points",
                      "a closed circuit needs at least 4 control points, got " + std::to_string(it->size()));
    out.points.clear();
    for (size_t i = 0; i < it->size(); ++i) {
        const json& p = (*it)[i];
        const std::string where = At("points", i);
        if (!p.is_array() || p.size() != 5)
            return r.Fail(where, "must be [x, y, z, width, bank]");
        float v[5];
        for (size_t k = 0; k < 5; ++k)
            if (!r.Element(p, k, where, v[k]))
                return false;
        if (v[3] <= 0)
            return r.Fail(where, "width must be positive (got " + std::to_string(v[3]) + ")");
        if (std::fabs(v[4]) > 45)
            return r.Fail(where, "bank must lie within -45..45 degrees");
        TrackControlPoint cp;
        cp.position = {v[0], v[1], v[2]};
        cp.width = v[3];
        cp.bankDegrees = v[4];
        // The distance is measured in 3D, so two points stacked 0.5 m or more apart in height
        // pass. Just neighbours in the list are compared; a circuit may come back near an earlier
        // point, as it does at a bridge.
        if (!out.points.empty() && glm::distance(out.points.back().position, cp.position) < 0.5f)
            return r.Fail(where, "lies on the point before it (control points must be at least 0.5 m apart)");
        out.points.push_back(cp);
    }
    // The loop above never compares the last point with the first, yet they are neighbours too
    // once the circuit closes.
    if (glm::distance(out.points.front().position, out.points.back().position) < 0.5f)
        return r.Fail("points", "the last point repeats the first; the loop closes by itself");
    return true;
}

// Reads the three optional feature lists with one shared walker. Distances are not checked against
// the lap length, which is unknown until the spline is walked; BuildTrackLayout wraps pads and
// ramps round the lap and limits zones to one lap.
bool ReadFeatures(DataFileReader& r, const json& doc, TrackData& out) {
    // An absent key counts as success and leaves the list empty. The callback gets each object
    // with its place name, and its first false ends the walk.
    auto list = [&](const char* key, auto&& each) {
        const auto it = doc.find(key);
        if (it == doc.end())
            return true;
        if (!it->is_array())
            return r.Fail(key, "must be an array");
        for (size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_object())
                return r.Fail(At(key, i), "must be an object");
            if (!each((*it)[i], At(key, i)))
                return false;
        }
        return true;
    };
    const bool ok =
        list("boostPads",
             [&](const json& o, const std::string& w) {
                 BoostPadData b;
                 if (!r.Number(o, "distance", w, b.distance) || !r.Number(o, "offset", w, b.offset, true))
                     return false;
                 if (b.distance < 0)
                     return r.Fail(w, "distance must not be negative");
                 out.boostPads.push_back(b);
                 return true;
             }) &&
        list("jumpRamps",
             [&](const json& o, const std::string& w) {
                 JumpRampData j;
                 if (!r.Number(o, "distance", w, j.distance) || !r.Number(o, "offset", w, j.offset, true))
                     return false;
                 if (j.distance < 0)
                     return r.Fail(w, "distance must not be negative");
                 out.jumpRamps.push_back(j);
                 return true;
             }) &&
        list("loopZones", [&](const json& o, const std::string& w) {
            LoopZoneData z;
            if (!r.Number(o, "start", w, z.startDistance) || !r.Number(o, "end", w, z.endDistance))
                return false;
            // A zone across the finish line is written with an end beyond the lap: on a 1000 m
            // circuit, 950 to 1050 covers the last and first 50 m.
            if (z.startDistance < 0 || z.endDistance <= z.startDistance)
                return r.Fail(w, "needs 0 <= start < end");
            out.loopZones.push_back(z);
            return true;
        });
    return ok;
}

bool ReadPalette(DataFileReader& r, const json& doc, TrackPalette& p) {
    const auto it = doc.find("palette");
    if (it == doc.end())
        return true;
    if (!it->is_object())
        return r.Fail("palette", "must be an object");
    const json& o = *it;
    const char* w = "palette";
    if (!r.Vector3(o, "skyTop", w, p.skyTop, true) || !r.Vector3(o, "skyHorizon", w, p.skyHorizon, true) ||
        !r.Vector3(o, "fogColor", w, p.fogColor, true) || !r.Number(o, "fogDensity", w, p.fogDensity, true) ||
        !r.Vector3(o, "sunDirection", w, p.sunDirection, true) ||
        !r.Vector3(o, "sunColor", w, p.sunColor, true) || !r.Vector3(o, "ground", w, p.ground, true) ||
        !r.Vector3(o, "groundAlt", w, p.groundAlt, true) || !r.Vector3(o, "foliage", w, p.foliage, true) ||
        !r.Vector3(o, "rock", w, p.rock, true) || !r.Vector3(o, "building", w, p.building, true))
        return false;
    if (p.fogDensity < 0)
        return r.Fail("palette.fogDensity", "must not be negative");
    // Checked before the normalize below, which would divide by zero. Designers may give a
    // direction of any other length, since it is stored as a unit vector.
    if (glm::length(p.sunDirection) < 1e-3f)
        return r.Fail("palette.sunDirection", "must not be zero");
    p.sunDirection = glm::normalize(p.sunDirection);
    if (const auto b = o.find("barrier"); b != o.end()) {
        if (!b->is_array() || b->size() != 2)
            return r.Fail("palette.barrier", "must be two colours");
        // Vector3 reads by key from an object, so the two array elements are wrapped under
        // temporary keys to reuse its checks and messages.
        json pair = json::object({{"a", (*b)[0]}, {"b", (*b)[1]}});
        if (!r.Vector3(pair, "a", "palette.barrier", p.barrierA) ||
            !r.Vector3(pair, "b", "palette.barrier", p.barrierB))
            return false;
    }
    return true;
}

bool ReadScenery(DataFileReader& r, const json& doc, SceneryData& s) {
    const auto it = doc.find("scenery");
    if (it == doc.end())
        return true;
    if (!it->is_object())
        return r.Fail("scenery", "must be an object");
    // Integer works on a signed int, so the seed passes through one and back. A negative seed is
    // accepted and wraps: -1 becomes 4294967295.
    int seed = static_cast<int>(s.seed);
    if (!r.Integer(*it, "seed", "scenery", seed, true) ||
        !r.Number(*it, "density", "scenery", s.density, true))
        return false;
    if (s.density < 0 || s.density > 10)
        return r.Fail("scenery.density", "must lie within 0..10");
    s.seed = static_cast<uint32_t>(seed);
    if (const auto k = it->find("kinds"); k != it->end()) {
        if (!k->is_array() || k->empty())
            return r.Fail("scenery.kinds", "must be a non-empty array of names");
        // The file's list replaces the default pine and rock instead of adding to them.
        s.kinds.clear();
        for (size_t i = 0; i < k->size(); ++i) {
            const json& n = (*k)[i];
            bool found = false;
            for (const KindName& kn : kKindNames)
                if (n.is_string() && n.get<std::string>() == kn.name) {
                    // Repeats are kept on purpose, as they act as weights: pine, pine, rock makes
                    // pine twice as likely as rock.
                    s.kinds.push_back(kn.kind);
                    found = true;
                }
            if (!found)
                return r.Fail(At("scenery.kinds", i),
                              "unknown kind (pine, broadleaf, palm, cactus, rock, stand, building)");
        }
    }
    return true;
}

} // namespace

const char* SceneryKindName(SceneryKind kind) {
    for (const KindName& kn : kKindNames)
        if (kn.kind == kind)
            return kn.name;
    return "?";
}

bool ParseTrackData(std::string_view text, std::string_view source, TrackData& out, std::string& error) {
    DataFileReader r(source);
    json doc;
    TrackData t;
    // The && chain stops at the first section that fails, so later readers never work on a
    // document that did not parse.
    const bool ok =
        r.Parse(text, doc) && r.String(doc, "name", "", t.name) &&
        r.Integer(doc, "group", "", t.group, true) && r.Number(doc, "listTimeTrial", "", t.listTimeTrial) &&
        r.Number(doc, "listFirstTimeSurvival", "", t.listFirstTimeSurvival) &&
        r.Number(doc, "listExtraPositionXStart", "", t.listExtraPositionXStart) &&
        r.Number(doc, "botPace", "", t.botPace, true) && ReadPoints(r, doc, t) && ReadFeatures(r, doc, t) &&
        ReadPalette(r, doc, t.palette) && ReadScenery(r, doc, t.scenery);
    // The range checks run only after a complete read, otherwise they would judge default values.
    // Their return values are dropped because Fail records the message, and the error test below
    // decides the outcome.
    if (ok && (t.listTimeTrial <= 0 || t.listFirstTimeSurvival <= 0))
        r.Fail("", "listTimeTrial and listFirstTimeSurvival must be positive");
    if (ok && !(t.botPace > 0 && t.botPace <= 1))
        r.Fail("botPace", "must be above 0 and at most 1");
    if (ok && (t.group < 0 || t.group > 2))
        r.Fail("group", "must be 0, 1 or 2");
    if (!r.error().empty()) {
        error = r.error();
        return false;
    }
    out = std::move(t);
    return true;
}

// The path doubles as the source name, so parse messages point at the file that was opened.
bool LoadTrackData(const std::string& path, TrackData& out, std::string& error) {
    std::string text;
    return ReadDataFile(path, text, error) && ParseTrackData(text, path, out, error);
}

// The heading is read first and must be a whole number of degrees. The slots follow in file order,
// slot 0 first, and at least one is required.
bool ParseStartGrid(std::string_view text, std::string_view source, StartGrid& out, std::string& error) {
    DataFileReader r(source);
    json doc;
    StartGrid g;
    if (r.Parse(text, doc) && r.Integer(doc, "StartAngleDegree", "", g.StartAngleDegree)) {
        const auto it = doc.find("StartPositions");
        if (it == doc.end() || !it->is_array() || it->empty()) {
            r.Fail("StartPositions", "must be a non-empty array of [x, y, z]");
        } else {
            // Stops at the first bad slot through the error test, since the loop does not return
            // by itself.
            for (size_t i = 0; i < it->size() && r.error().empty(); ++i) {
                json slot = json::object({{"p", (*it)[i]}});
                Vec3 p;
                if (r.Vector3(slot, "p", At("StartPositions", i), p))
                    g.StartPositions.push_back(p);
            }
        }
    }
    if (!r.error().empty()) {
        error = r.error();
        return false;
    }
    out = std::move(g);
    return true;
}

bool LoadStartGrid(const std::string& path, StartGrid& out, std::string& error) {
    std::string text;
    return ReadDataFile(path, text, error) && ParseStartGrid(text, path, out, error);
}

// Pads the number to two digits, so map 3 gives "/tracks/map03.json" after dataDir, which must
// come without a trailing slash. The longest int needs 28 bytes with the terminator, so the buffer
// holds it.
std::string TrackDataPath(int map, const std::string& dataDir) {
    char name[32];
    std::snprintf(name, sizeof name, "/tracks/map%02d.json", map);
    return dataDir + name;
}

std::string StartGridPath(const std::string& dataDir) {
    return dataDir + "/tracks/grid.json";
}

} // namespace qv::game
