/*
 * Feeds made-up keyboard, mouse, touch and focus events straight into HandleSdlEvent, bypassing
 * SDL's own event queue. Each starts zeroed, and the zeros matter: window id 0 names no window, so
 * positions scale by the stored size, and device id 0 is not one of SDL's synthetic ids, so the
 * duplicate filters let it through.
 */
#include "engine/input/InputTestEvents.h"

#include "engine/input/Input.h"

#include <SDL.h>

namespace qv::Input::TestEvents {

static SDL_Scancode Scancode(RawKey key) {
    switch (key) {
        case RawKey::Escape:
            return SDL_SCANCODE_ESCAPE;
        case RawKey::PhoneBack:
            return SDL_SCANCODE_AC_BACK;
        case RawKey::W:
            return SDL_SCANCODE_W;
    }
    return SDL_SCANCODE_UNKNOWN;
}

void KeyDown(RawKey key, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = Scancode(key);
    e.key.repeat = repeat ? 1 : 0;
    HandleSdlEvent(&e);
}

void KeyUp(RawKey key) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.keysym.scancode = Scancode(key);
    HandleSdlEvent(&e);
}

void FocusLost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    HandleSdlEvent(&e);
}

void MouseButton(int button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.x = x;
    e.button.y = y;
    HandleSdlEvent(&e);
}

// With the stored size at 1280 by 720, (0.5, 0.5) arrives as (640, 360).
void Finger(int64_t fingerId, FingerPhase phase, float x, float y) {
    SDL_Event e{};
    e.type = phase == FingerPhase::Down ? SDL_FINGERDOWN
             : phase == FingerPhase::Up ? SDL_FINGERUP
                                        : SDL_FINGERMOTION;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = x;
    e.tfinger.y = y;
    HandleSdlEvent(&e);
}

} // namespace qv::Input::TestEvents
