#pragma once
// A pressable area: its UiRect is hit by the mouse pointer and by every finger on a touch screen. A
// click is a press and a release by the same finger (or the mouse) both on the button, with nothing
// on top of it, while it is interactable and shown; each click calls every listener once, in the
// order they were added. While any finger (or the held mouse) rests on it the button is held: on-screen
// pedals read that. Keys and game controllers reach it through the focus (Navigation.h) when it is
// `navigable`. The look is a tint of the Image on the same object by state (normal, hover or focused,
// pressed, disabled).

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
    /// Takes the keyboard / game-controller focus. Off for buttons whose keys drive something else
    /// (a race HUD: the arrows steer), which the pointer and touch still press.
    bool navigable = true;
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
    /// A finger or the held mouse rests on it (interactable and shown only).
    bool held() const { return _holders > 0 && interactable; }
    /// Has the keyboard / game-controller focus.
    bool focused() const;
    /// The tint the look takes in the current state.
    Vec4 CurrentTint() const;

private:
    friend struct UiAccess;
    std::vector<std::pair<ListenerId, std::function<void()>>> _listeners;
    ListenerId _nextId = 1;
    bool _hover = false;
    bool _pressed = false;
    int _holders = 0; // contacts resting on it at the last pointer pass
};

} // namespace qv
