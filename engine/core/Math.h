#pragma once
// Vector and rotation types of the whole game. Positions are in metres, angles in degrees where a
// name says so. The world is +Y up, +Z forward and +X right; a positive turn about +Y turns forward
// towards right (so a positive steering angle steers right). The renderer mirrors X so that world
// right is screen right when looking along +Z.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace qv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};

// Sine, cosine and their inverses of a float that come out the same on every platform. The C maths
// libraries of the desktop and of the browser round their float versions differently in the last bit
// for some arguments, and a race compounds one such bit over thousands of steps into another race.
// These work in double, whose rare last-bit differences all but never survive the rounding to float.
// The simulation (driving, the AI, the track's shape) uses these; drawing may use the library's own.
inline float Sin(float radians) {
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}
inline float Cos(float radians) {
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}
inline float Atan2(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float Asin(float v) {
    return static_cast<float>(std::asin(static_cast<double>(v)));
}
inline float Acos(float v) {
    return static_cast<float>(std::acos(static_cast<double>(v)));
}

/// Rotation from Euler angles in degrees, applied Z first, then X, then Y (roll, pitch, yaw).
Quat EulerDegrees(Vec3 degrees);
inline Quat EulerDegrees(float x, float y, float z) {
    return EulerDegrees(Vec3{x, y, z});
}
/// Euler angles in degrees (each in [0, 360)) that EulerDegrees turns back into `q`.
Vec3 ToEulerDegrees(Quat q);
/// Rotation about `axis` (unit) by `degrees`.
Quat AngleAxis(float degrees, Vec3 axis);
/// Rotation that looks along `forward` with `up` as close to up as possible.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
/// Signed angle in degrees from `from` to `to` about `axis` (positive is a turn to the right about up).
float SignedAngle(Vec3 from, Vec3 to, Vec3 axis);
/// Unsigned angle in degrees between two vectors.
float Angle(Vec3 a, Vec3 b);
/// Shortest difference between two angles in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
float MoveTowards(float current, float target, float maxDelta);
Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta);
inline float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

} // namespace qv
