#pragma once
// The root of a piece of user interface. Everything below the canvas object (UiRect, Image, Label,
// Button, TextField on child objects) is laid out in reference pixels of a 1920x1080 screen, with the
// origin at the top left and y growing downwards, and scaled to the window by its height: a wider
// window shows more reference pixels across, never squashed ones. A window narrower than the
// reference shape (4:3, a phone held upright) is scaled by its width instead, so the whole reference
// width shows and the canvas has more reference pixels down. Canvases draw in ascending sort
// order; objects inside one draw parents first, then children in order, so later siblings lie on top.
//
// A canvas in World mode hangs over its scene object (name plates, rank badges): its own UiRect gives
// its size, its pivot sits at the object's projected position, it shrinks with distance and vanishes
// behind the camera.

#include "engine/core/SceneObject.h"

namespace qv {

enum class CanvasMode { Screen, World };

class Canvas : public Component {
    QV_COMPONENT(Canvas)
public:
    Vec2 referenceResolution{1920, 1080};
    int sortOrder = 0;
    CanvasMode mode = CanvasMode::Screen;
    Vec3 worldOffset{0, 0, 0};    ///< metres above / beside the object where the pivot goes (World)
    float referenceDistance = 10; ///< metres at which a world canvas shows at its screen scale
    float minScale = 0.05f;       ///< limits of the distance scaling, as multiples of the screen scale
    float maxScale = 2;

    /// Window pixels per reference pixel at the last layout (0 when hidden behind the camera).
    float scale() const { return _scale; }
    /// Shown at the last layout (a world canvas is hidden behind the camera or without a projection).
    bool visible() const { return _visible; }

    void OnCreate() override;

private:
    friend struct UiAccess;
    float _scale = 0;
    bool _visible = false;
    Vec2 _origin{0, 0};  // window pixel of the canvas's top left (World)
    float _distance = 0; // metres from the camera (World)
};

} // namespace qv
