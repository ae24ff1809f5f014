#pragma once
// Tap and swipe detector on the primary pointer (mouse button or first touch). Each frame it reports
// a tap when the pointer went down, and one swipe direction when a press has travelled further than
// `maxDistanceSwipe` pixels: once while still pressed (also setting the left or right latch that the
// showroom reads and clears) and once more when released. The Left/Right keys and a game controller's
// shoulder buttons count as horizontal swipes. Nothing counts while a modal screen (a panel, a video,
// a fade) or a field being typed in is on top.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv::game {

class Swipe : public Component {
    QV_COMPONENT(Swipe)
public:
    bool tap = false;
    bool swipeLeft = false, swipeRight = false, swipeUp = false, swipeDown = false;
    bool isDraging = false;
    Vec2 startTouch{0, 0};
    Vec2 swipeDelta{0, 0};
    float maxDistanceSwipe = 30; ///< pixels; 15 once the detector starts
    bool isEventHandle = false;
    bool isEventHandleLeft = false, isEventHandleRight = false;
    bool onceTime = true;

    bool Tap() const { return tap; }
    Vec2 SwipeDelta() const { return swipeDelta; }
    bool SwipeLeft() const { return swipeLeft; }
    bool SwipeRight() const { return swipeRight; }
    bool SwipeUp() const { return swipeUp; }
    bool SwipeDown() const { return swipeDown; }
    bool IsDraging() const { return isDraging; }

    void Reset();

    void OnStart() override;
    void OnActivated() override;
    void OnFrame() override;

private:
    /// Sets the flag of the direction of `swipeDelta`; returns -1 left, 1 right, 0 vertical.
    int MarkDirection();
};

} // namespace qv::game
