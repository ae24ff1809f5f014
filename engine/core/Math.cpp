/*
 * Converts between Euler angles, axis turns and quaternions, and measures or steps angles and
 * vectors without keeping state. Rotations built from angles share one half-angle helper.
 * EulerDegrees and ToEulerDegrees are a pair: the multiplication order in the first decides which
 * matrix elements the second reads, so they must change together.
 */
#include "engine/core/Math.h"

#include <cmath>

namespace qv {

// Rotation by `radians` about the unit `axis`.
static Quat RadiansAxis(float radians, Vec3 axis) {
    const float half = radians * 0.5f;
    const float s = Sin(half);
    return Quat(Cos(half), axis.x * s, axis.y * s, axis.z * s);
}

Quat EulerDegrees(Vec3 d) {
    const Vec3 r = glm::radians(d);
    const Quat qx = RadiansAxis(r.x, kRight);
    const Quat qy = RadiansAxis(r.y, kUp);
    const Quat qz = RadiansAxis(r.z, kForward);
    // The rightmost factor acts first: roll, then pitch, then yaw.
    return qy * qx * qz;
}

static float Wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0)
        w += 360.0f;
    // Snaps a hair under a full turn to 0, so rounding noise such as -0.00001 does not read as
    // nearly 360.
    if (w >= 360.0f - 1e-4f)
        w = 0;
    return w;
}

Vec3 ToEulerDegrees(Quat q) {
    // Inverse of qy * qx * qz: read pitch from the rotated forward's height, then yaw and roll.
    const Mat4 m = glm::mat4_cast(glm::normalize(q));
    // Column-major: m[col][row]. Rotation matrix R = Ry * Rx * Rz.
    const float sinX = -m[2][1];
    float x, y, z;
    // Near 90 degrees of pitch the terms that separate yaw from roll shrink towards zero, so Atan2
    // would work on noise.
    if (std::fabs(sinX) < 0.99999f) {
        x = Asin(glm::clamp(sinX, -1.0f, 1.0f));
        y = Atan2(m[2][0], m[2][2]);
        z = Atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold roll into yaw.
        x = sinX > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = Atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat AngleAxis(float degrees, Vec3 axis) {
    return RadiansAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    if (glm::length(forward) < 1e-6f)
        return Quat(1, 0, 0, 0);
    const Vec3 f = glm::normalize(forward);
    Vec3 r = glm::cross(up, f);
    // `up` is parallel to `forward` and gives no sideways direction, so a world axis stands in.
    if (glm::length(r) < 1e-6f)
        r = glm::cross(kForward, f).y >= 0 ? kRight : -kRight;
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f); // columns: where +X, +Y, +Z go
    return glm::normalize(glm::quat_cast(m));
}

float Angle(Vec3 a, Vec3 b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-9f || lb < 1e-9f)
        return 0;
    // Rounding can push the quotient just past 1, where Acos would return NaN.
    return glm::degrees(Acos(glm::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)));
}

float SignedAngle(Vec3 from, Vec3 to, Vec3 axis) {
    const float a = Angle(from, to);
    const float s = glm::dot(axis, glm::cross(from, to));
    return s < 0 ? -a : a;
}

float DeltaAngle(float current, float target) {
    // From 350 to 10 the difference is -340, which becomes 20 below; exactly -180 becomes 180.
    float d = std::fmod(target - current, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    if (d <= -180.0f)
        d += 360.0f;
    return d;
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta)
        return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    const Vec3 d = target - current;
    const float len = glm::length(d);
    // Returning the target itself prevents overshoot and a division by zero length.
    if (len <= maxDelta || len < 1e-9f)
        return target;
    return current + d / len * maxDelta;
}

} // namespace qv
