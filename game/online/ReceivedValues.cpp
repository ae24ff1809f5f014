/*
 * Tests numbers that came from another device and remembers two things between calls, both in one
 * shared State: the bounds of the current map and the reports already made. Position reads the
 * bounds through MapBounds, which takes them again whenever the race holds a different map. Reject
 * logs through FirstReport, so repeats stay quiet, and Reset clears both halves together.
 */
#include "game/online/ReceivedValues.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/net/client/RoomService.h"
#include "engine/physics/Bounds.h"
#include "engine/physics/Collider.h"
#include "game/race/RaceManager.h"

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace qv::game {

namespace {

struct State {
    const SceneObject* boundsOf = nullptr; // the map the bounds were taken from
    std::optional<Bounds> mapBounds;
    std::set<std::tuple<std::string, int, std::string>> reported; // room, actor, kind
};

State& S() {
    static State s;
    return s;
}

// The built map's colliders, taken once per map: it does not move during a race.
const Bounds* MapBounds() {
    const RaceManager* rm = RaceManager::Instance.get();
    const SceneObject* map = rm ? rm->map.get() : nullptr;
    State& s = S();
    // A map that goes away is a change too: the bounds are dropped and Position falls back to
    // kMaxCoordinate.
    if (map != s.boundsOf) {
        s.boundsOf = map;
        s.mapBounds.reset();
        if (map) {
            // The box starts inside out, so the first usable collider sets both corners. If none
            // is usable, lo.x stays above hi.x and no bounds are stored.
            Vec3 lo(INFINITY), hi(-INFINITY);
            for (const Collider* c : map->GetAllInChildren<Collider>(true)) {
                const Bounds b = c->bounds();
                if (!ReceivedValues::Finite(b.min()) || !ReceivedValues::Finite(b.max()))
                    continue;
                lo = glm::min(lo, b.min());
                hi = glm::max(hi, b.max());
            }
            if (lo.x <= hi.x)
                s.mapBounds = Bounds::FromMinMax(lo - Vec3(ReceivedValues::kMapMargin),
                                                 hi + Vec3(ReceivedValues::kMapMargin));
        }
    }
    return s.mapBounds ? &*s.mapBounds : nullptr;
}

} // namespace

bool ReceivedValues::Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool ReceivedValues::Position(Vec3 p) {
    if (!Finite(p))
        return false;
    if (const Bounds* b = MapBounds())
        return b->Contains(p);
    return glm::all(glm::lessThanEqual(glm::abs(p), Vec3(kMaxCoordinate)));
}

std::optional<Quat> ReceivedValues::Rotation(Quat q) {
    const float len = glm::length(q);
    // A unit quaternion sent as floats is within rounding of 1; anything far off was never one.
    if (!std::isfinite(len) || len < 0.5f || len > 2.0f)
        return std::nullopt;
    // Scales out the drift the range above lets through: (0, 0, 0, 1.5) has length 1.5 and becomes
    // (0, 0, 0, 1).
    return q / len;
}

bool ReceivedValues::Velocity(Vec3 v) {
    return Finite(v) && glm::length(v) <= kMaxSpeed;
}

bool ReceivedValues::AngularVelocity(Vec3 v) {
    return Finite(v) && glm::length(v) <= kMaxAngularSpeed;
}

bool ReceivedValues::DriverInput(float v) {
    return std::isfinite(v);
}

bool ReceivedValues::FirstReport(int actor, std::string_view kind) {
    const RoomInfo* room = RoomService::currentRoom();
    // Inserting tells whether the triple was new, so the test and the record are one step.
    return S().reported.emplace(room ? room->name : std::string(), actor, std::string(kind)).second;
}

void ReceivedValues::Reject(int actor, std::string_view what) {
    // One kind covers every bad value: after a bad position, a bad velocity from the same actor is
    // not logged.
    if (FirstReport(actor, "bad value"))
        Log::Warning("Actor {} sent a bad {} (dropped); further bad values from it are dropped silently",
                     actor, what);
}

void ReceivedValues::Reset() {
    S() = State{};
}

} // namespace qv::game
