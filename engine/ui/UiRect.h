#pragma once
// Where a piece of user interface sits inside its parent's rectangle, in reference pixels (origin top
// left, y down). Anchors are fractions of the parent (0,0 top left, 1,1 bottom right). On an axis
// where both anchors agree, the element is `width` (or `height`) wide, with its pivot at the anchor
// moved by `anchoredPosition`. On an axis where they differ, it spans the anchors and `width`
// (`height`) is added to that span (0: exactly the span). Objects without a UiRect fill their parent.

#include "engine/core/SceneObject.h"

namespace qv {

/// A rectangle in window pixels.
struct ScreenRect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
};

class UiRect : public Component {
    QV_COMPONENT(UiRect)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0}; ///< reference pixels from the anchor to the pivot
    float width = 100;           ///< reference pixels (see the header comment for stretched axes)
    float height = 100;
    /// 0 or more: `width` follows the widest line of the Label on this object (or else on its first
    /// child that has one), plus this many reference pixels on each side. Backgrounds that fit a name.
    float fitTextPadding = -1;

    void SetSize(float w, float h) {
        width = w;
        height = h;
    }
    /// Anchors both at `anchor`, with the pivot there too.
    void SetAnchor(Vec2 anchor) { anchorMin = anchorMax = pivot = anchor; }
    /// Fills the parent with a margin (reference pixels) on every side.
    void Stretch(float margin = 0) {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        anchoredPosition = {0, 0};
        width = height = -2 * margin;
    }

    /// Window-pixel rectangle of the last layout (empty before the first one or while hidden).
    const ScreenRect& rect() const { return _rect; }
    /// Laid out and shown at the last layout.
    bool shown() const { return _shown; }

private:
    friend struct UiAccess;
    ScreenRect _rect;
    bool _shown = false;
};

} // namespace qv
