/*
 * Keeps a button's listeners and derives its look from its input flags. Click runs the listeners
 * on the calling thread before it returns, and CurrentTint follows whatever state() decides.
 */
#include "engine/ui/Button.h"

#include <algorithm>

namespace qv {

ListenerId Button::AddListener(std::function<void()> listener) {
    // An empty function still uses up an id but is not stored, so removing that id returns false.
    const ListenerId id = _nextId++;
    if (listener)
        _listeners.emplace_back(id, std::move(listener));
    return id;
}

bool Button::RemoveListener(ListenerId id) {
    return std::erase_if(_listeners, [id](const auto& l) { return l.first == id; }) > 0;
}

void Button::RemoveAllListeners() {
    _listeners.clear();
}

bool Button::Click() {
    if (!interactable || !isLive())
        return false;
    // A listener may add or remove listeners, or remove this very button: run a copy.
    const auto listeners = _listeners;
    // A listener removed during this click still runs, and one added waits for the next.
    for (const auto& [id, listener] : listeners)
        listener();
    return true;
}

ButtonState Button::state() const {
    if (!interactable)
        return ButtonState::Disabled;
    // Order matters: a press dragged off the button no longer looks pressed, unless held() is
    // true.
    if (held() || (_pressed && _hover))
        return ButtonState::Pressed;
    if (_hover || focused())
        return ButtonState::Hover;
    return ButtonState::Normal;
}

Vec4 Button::CurrentTint() const {
    switch (state()) {
        case ButtonState::Disabled:
            return disabledColor;
        case ButtonState::Pressed:
            return pressedColor;
        case ButtonState::Hover:
            return hoverColor;
        case ButtonState::Normal:
            break;
    }
    return normalColor;
}

} // namespace qv
