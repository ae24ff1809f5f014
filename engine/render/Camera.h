#pragma once
// A perspective camera looking along its object's forward axis. A scene may hold several: every live
// camera draws, lowest `depth` first, into its viewport rectangle; the live camera with the highest
// depth is the main one (name plates and sound follow it). `postProcessing` is the camera's
// post-processing layer: off, the image skips the scene volume's effects.
//
// View convention: the world is +Y up, +Z forward, +X right (left-handed), so the view mirrors X to
// put world right on screen right.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv {

class Camera : public Component {
    QV_COMPONENT(Camera)
public:
    float fieldOfView = 60;    ///< vertical, degrees
    float nearClip = 0.1f;     ///< metres
    float farClip = 1000;      ///< metres
    int depth = 0;             ///< draw order among cameras; highest is the main camera
    Vec4 viewport{0, 0, 1, 1}; ///< x, y, width, height as fractions of the window (y from the top)
    bool postProcessing = true;

    /// World to view space (GL eye space: x right, y up, looking down -z).
    Mat4 ViewMatrix() const;
    /// View to clip space for an image of the given aspect ratio (width / height).
    Mat4 ProjectionMatrix(float aspect) const;
    /// Aspect ratio of the camera's viewport on the current window.
    float aspect() const;

    /// Window pixels (origin top-left, y down) of a world point, and its distance from the camera.
    /// False when the point is behind the camera (pixel is then left unchanged).
    bool WorldToScreen(Vec3 world, Vec2& pixel, float& distance) const;
    bool WorldToScreen(Vec3 world, Vec2& pixel) const {
        float d;
        return WorldToScreen(world, pixel, d);
    }

    /// The live camera with the highest depth (first added wins a tie), or nullptr.
    static Camera* Main();
};

/// View matrix of a pose under the game's convention (used for cameras and the light).
Mat4 ViewFromPose(Vec3 position, Quat rotation);

} // namespace qv
