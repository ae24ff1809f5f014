#pragma once
// What another device sends about its car is checked here before it reaches this device's physics:
// positions finite and inside the map, rotations finite and of usable length, speeds finite and
// within what any car can reach, pedal and steering finite. A value that fails is dropped (the car
// keeps what it had) and its sender is logged once per room, however many bad values follow, so a
// hostile or broken peer can neither break the race nor flood the log.

#include "engine/core/Math.h"

#include <optional>
#include <string_view>

namespace qv::game {

class ReceivedValues {
public:
    /// Faster than any car drives, boosts and falls included (metres per second).
    static constexpr float kMaxSpeed = 150;
    /// Faster than any car spins, even tumbling after a crash (radians per second).
    static constexpr float kMaxAngularSpeed = 60;
    /// How far past the map's colliders a car may still be (a boost jump, a fall before respawn).
    static constexpr float kMapMargin = 100;
    /// Where nothing is built yet: no car of any map is this far from the origin.
    static constexpr float kMaxCoordinate = 10000;

    /// Every component finite.
    static bool Finite(Vec3 v);
    /// A finite point inside the built map's bounds widened by kMapMargin (before the map is built,
    /// within kMaxCoordinate of the origin).
    static bool Position(Vec3 p);
    /// The rotation, normalised; nothing for one that is not finite or too far from unit length to be
    /// a rotation at all (a zero quaternion among them).
    static std::optional<Quat> Rotation(Quat q);
    static bool Velocity(Vec3 v);
    static bool AngularVelocity(Vec3 v);
    /// A pedal or steering amount: finite (the car base clamps its range).
    static bool DriverInput(float v);

    /// Logs, at most once per sender and room, that `actor` sent a bad `what` (dropped).
    static void Reject(int actor, std::string_view what);
    /// True the first time `actor` of the current room is reported for `kind` (a category of fault,
    /// such as "bad value" or "unknown call"); false after.
    static bool FirstReport(int actor, std::string_view kind);
    /// Forgets the map's bounds and who was reported (a new race scene).
    static void Reset();
};

} // namespace qv::game
