#include "game/menus/Swipe.h"

#include "engine/input/Input.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Ui.h"

#include <cmath>

namespace qv::game {

void Swipe::Reset() {
    swipeDelta = startTouch = Vec2(0, 0);
    isDraging = false;
    isEventHandle = isEventHandleLeft = isEventHandleRight = false;
    onceTime = true;
}

void Swipe::OnStart() {
    Reset();
    maxDistanceSwipe = 15;
}

void Swipe::OnActivated() {
    // While the detector is on, Left/Right and the shoulder buttons browse as a swipe does.
    Ui::SetSideStepTaker(this);
}

int Swipe::MarkDirection() {
    const float dx = swipeDelta.x, dy = swipeDelta.y;
    // The larger component decides, and a tie counts as vertical.
    if (std::fabs(dx) > std::fabs(dy)) {
        if (dx < 0) {
            swipeLeft = true;
            return -1;
        }
        swipeRight = true;
        return 1;
    }
    // Window pixels grow downwards: a drag towards the top of the screen is a swipe up.
    if (dy > 0)
        swipeDown = true;
    else
        swipeUp = true;
    return 0;
}

void Swipe::OnFrame() {
    tap = swipeLeft = swipeRight = swipeUp = swipeDown = false;
    // A panel, a video or a fade over the showroom owns the pointer and keys: no drag starts or goes
    // on behind it.
    if (!Ui::Reaches(object())) {
        Reset();
        return;
    }
    if (const int step = Ui::SideStep(); step != 0) {
        (step < 0 ? swipeLeft : swipeRight) = true;
        (step < 0 ? isEventHandleLeft : isEventHandleRight) = true;
    }
    if (Input::PointerDown()) {
        tap = true;
        isDraging = true;
        startTouch = Input::PointerPosition();
    } else if (Input::PointerUp()) {
        if (glm::length(swipeDelta) > maxDistanceSwipe && isDraging) {
            MarkDirection();
            isDraging = false;
        }
        Reset();
    }
    if (startTouch != Vec2(0, 0) && Input::PointerHeld()) {
        swipeDelta = Input::PointerPosition() - startTouch;
        if (glm::length(swipeDelta) > maxDistanceSwipe && !isEventHandle && onceTime) {
            const int side = MarkDirection();
            isEventHandleLeft = isEventHandleLeft || side < 0;
            isEventHandleRight = isEventHandleRight || side > 0;
            isEventHandle = true;
            onceTime = false;
        }
    }
}

} // namespace qv::game
