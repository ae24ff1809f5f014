#pragma once
// A pressable area: its UiRect is hit by the pointer (primary mouse button or first touch). A click is
// a press and a release both on the button, with nothing on top of it, while it is interactable and
// shown; each click calls every listener once, in the order they were added. The look is a tint of
// the Image on the same object by state (normal, hover, pressed, disabled).

#include "engine/core/SceneObject.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qv {

using ListenerId = uint32_t;

enum class ButtonState { Normal, Hover, Pressed, Disabled };

class Button : public Component {
    QV_COMPONENT(Button)
public:
    bool interactable = true;
    Vec4 normalColor{1, 1, 1, 1};
    Vec4 hoverColor{0.92f, 0.92f, 0.92f, 1};
    Vec4 pressedColor{0.75f, 0.75f, 0.75f, 1};
    Vec4 disabledColor{0.6f, 0.6f, 0.6f, 0.5f};

    /// Returns an id for RemoveListener (never 0).
    ListenerId AddListener(std::function<void()> listener);
    /// False when no listener has this id.
    bool RemoveListener(ListenerId id);
    void RemoveAllListeners();
    int listenerCount() const { return static_cast<int>(_listeners.size()); }

    /// Clicks from code (the same checks as the pointer: interactable and live). True when clicked.
    bool Click();
    ButtonState state() const;
    /// The tint the look takes in the current state.
    Vec4 CurrentTint() const;

private:
    friend struct UiAccess;
    std::vector<std::pair<ListenerId, std::function<void()>>> _listeners;
    ListenerId _nextId = 1;
    bool _hover = false;
    bool _pressed = false;
};

} // namespace qv
