#pragma once
// Internal to engine/input: the per-frame device state that the SDL event translation, the frame's
// poll, the queries and the scripted device share, and the friend through which the poll reads a
// scripted device.

#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "engine/input/ScriptedInput.h"

#include <SDL.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qv {

struct InputAccess {
    static std::vector<input_detail::Event> TakeFrame(ScriptedInput& d) { return d.TakeFrame(); }
    static bool PadUsed(const ScriptedInput& d) { return d._padUsed; }
    static ScriptedInput*& Previous(ScriptedInput& d) { return d._previous; }
};

namespace input_state {

using input_detail::Event;
using EventType = input_detail::Event::Type;

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kButtonCount = static_cast<int>(GamepadButton::Count);
constexpr int kAxisCount = static_cast<int>(GamepadAxis::Count);
constexpr float kStickDeadZone = 0.15f; // resting sticks of worn pads drift by about a tenth

// A held key repeats by itself where the platform sends no repeats of its own (scripted keys, a
// browser or phone keyboard that does not): after kRepeatDelay, every kRepeatInterval.
constexpr double kRepeatDelay = 0.45;    // seconds
constexpr double kRepeatInterval = 0.05; // seconds

struct Flags {
    bool held = false;
    bool down = false;
    bool up = false;
    bool repeat = false;
    bool systemRepeats = false; // the platform sent a repeat during this hold
    double nextRepeat = 0;      // Time::real of the next repeat of our own
    void Press() {
        if (!held) {
            down = true;
            systemRepeats = false;
        }
        held = true;
    }
    void Release() {
        if (held)
            up = true;
        held = false;
    }
};

struct Pad {
    SDL_GameController* controller = nullptr; // nullptr for the scripted pad
    SDL_JoystickID instance = -1;
    std::array<Flags, kButtonCount> buttons{};
    std::array<float, kAxisCount> axes{};
};

struct State {
    std::array<Flags, kKeyCount> keys{};
    Flags pointer;
    Vec2 pointerPosition{0, 0};
    bool pointerMoved = false; // this frame
    bool touchActive = false;  // the pointer follows a finger
    int64_t primaryFinger = 0;
    bool touchSeen = false;
    bool touchForced = false;
    std::vector<TouchPoint> contacts;
    std::string clipboard; // without a window system
    std::vector<Pad> pads;
    std::string text;
    std::vector<Event> queue;
    bool textInputActive = false;
    std::function<void(bool)> textInputHook;
    int windowWidth = 1280;
    int windowHeight = 720;
};

/// The device state (one per process).
State& S();
/// The newest scripted device (each links to the one made before it), or nullptr.
ScriptedInput*& Scripted();
/// Some scripted device drives the shared scripted pad.
bool AnyScriptedPad();
/// Queues an event for the next PollInput.
void Push(Event e);
/// Starts or stops SDL's text entry (the on-screen keyboard on phones); nothing without SDL video.
void DefaultTextInputHook(bool start);

} // namespace input_state
} // namespace qv
