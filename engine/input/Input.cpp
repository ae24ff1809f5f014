// The input layer: queues device events as they arrive and folds them into per-frame states at
// PollInput, so every component sees the same "went down this frame" for the whole frame.
#include "engine/core/FrameLoop.h"
#include "engine/core/Time.h"
#include "engine/input/InputState.h"
#include "engine/input/ScriptedInput.h"

#include <algorithm>

#include <cmath>

namespace qv {

using namespace input_state;

namespace input_state {

// Built on first use, so it can be reached from other files' static initialisers.
State& S() {
    static State state;
    return state;
}

// The newest scripted device; older ones are reached through InputAccess::Previous. Returned by
// reference so that the head can be replaced.
ScriptedInput*& Scripted() {
    static ScriptedInput* scripted = nullptr;
    return scripted;
}

// Changes no state yet: the event waits in the queue for the next PollInput.
void Push(Event e) {
    S().queue.push_back(std::move(e));
}

bool AnyScriptedPad() {
    for (ScriptedInput* d = Scripted(); d; d = InputAccess::Previous(*d))
        if (InputAccess::PadUsed(*d))
            return true;
    return false;
}

} // namespace input_state

namespace {

class InputSystem : public FrameSystem {
public:
    void PollInput() override;
};
InputSystem gSystem;

// Skips contacts that have ended, since they stay listed until the next poll. An id that comes
// down again in the same frame therefore gets a second entry.
TouchPoint* FindContact(int64_t id) {
    for (TouchPoint& c : S().contacts)
        if (c.id == id && !c.up)
            return &c;
    return nullptr;
}

// A second down for a live contact only moves it, so an id has at most one live entry.
void ContactDown(int64_t id, Vec2 at) {
    if (TouchPoint* c = FindContact(id)) {
        c->position = at;
        return;
    }
    S().contacts.push_back(TouchPoint{.id = id, .position = at, .down = true});
}

void ContactMove(int64_t id, Vec2 at) {
    if (TouchPoint* c = FindContact(id))
        c->position = at;
}

// The entry is marked, not removed, so components can see the release for one frame; PollInput
// erases it at the next poll.
void ContactUp(int64_t id, Vec2 at) {
    if (TouchPoint* c = FindContact(id)) {
        c->position = at;
        c->up = true;
    }
}

// Oldest first, so a device made later acts after (and so on top of) one made earlier.
void TakeScriptedFrames(ScriptedInput* d, std::vector<Event>& out) {
    if (!d)
        return;
    TakeScriptedFrames(InputAccess::Previous(*d), out);
    auto events = InputAccess::TakeFrame(*d);
    out.insert(out.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
}

// Folds one event into the state. Events are applied in order, and those naming a key, pad, button
// or axis out of range are dropped.
void Apply(const Event& e) {
    State& s = S();
    switch (e.type) {
        case EventType::KeyDown:
            if (e.key != Key::None && e.key < Key::Count)
                s.keys[static_cast<int>(e.key)].Press();
            break;
        case EventType::KeyUp:
            if (e.key != Key::None && e.key < Key::Count)
                s.keys[static_cast<int>(e.key)].Release();
            break;
        case EventType::KeyRepeat:
            // A repeat for a key not held is ignored. `systemRepeats` tells PollInput that the
            // device sends its own repeats, so none are made up for this key.
            if (e.key != Key::None && e.key < Key::Count && s.keys[static_cast<int>(e.key)].held) {
                s.keys[static_cast<int>(e.key)].repeat = true;
                s.keys[static_cast<int>(e.key)].systemRepeats = true;
            }
            break;
        case EventType::PointerDown:
            s.pointerMoved = true;
            s.pointerPosition = e.position;
            s.pointer.Press();
            // The mouse is listed as a contact as well, under an id of its own, so code reading
            // Contacts sees mouse and fingers alike.
            ContactDown(kMouseContact, e.position);
            break;
        case EventType::PointerUp:
            s.pointerMoved = true;
            s.pointerPosition = e.position;
            s.pointer.Release();
            ContactUp(kMouseContact, e.position);
            break;
        case EventType::PointerMove:
            s.pointerMoved = true;
            s.pointerPosition = e.position;
            ContactMove(kMouseContact, e.position);
            break;
        case EventType::FingerDown:
            s.pointerMoved = true;
            s.touchSeen = true;
            ContactDown(e.finger, e.position);
            // If finger 1 lands, then finger 2, and finger 1 lifts, the pointer is released
            // although finger 2 is still a contact. Finger 2 does not take over; the next finger
            // to land does.
            if (!s.touchActive) { // only the first finger is the pointer
                s.touchActive = true;
                s.primaryFinger = e.finger;
                s.pointerPosition = e.position;
                s.pointer.Press();
            }
            break;
        case EventType::FingerMove:
            s.pointerMoved = true;
            ContactMove(e.finger, e.position);
            if (s.touchActive && e.finger == s.primaryFinger)
                s.pointerPosition = e.position;
            break;
        case EventType::FingerUp:
            s.pointerMoved = true;
            ContactUp(e.finger, e.position);
            if (s.touchActive && e.finger == s.primaryFinger) {
                s.touchActive = false;
                s.pointerPosition = e.position;
                s.pointer.Release();
            }
            break;
        case EventType::PadButtonDown:
        case EventType::PadButtonUp:
            if (e.pad >= 0 && e.pad < static_cast<int>(s.pads.size()) && e.code >= 0 &&
                e.code < kButtonCount) {
                Flags& f = s.pads[e.pad].buttons[e.code];
                e.type == EventType::PadButtonDown ? f.Press() : f.Release();
            }
            break;
        case EventType::PadAxis:
            if (e.pad >= 0 && e.pad < static_cast<int>(s.pads.size()) && e.code >= 0 && e.code < kAxisCount)
                s.pads[e.pad].axes[e.code] = std::clamp(e.value, -1.0f, 1.0f);
            break;
        case EventType::Text:
            s.text += e.text;
            break;
        case EventType::ReleaseAll:
            for (Flags& f : s.keys)
                f.Release();
            s.pointer.Release();
            // Lets the next finger to land become the pointer, even if the old one's up event
            // never arrives.
            s.touchActive = false;
            for (TouchPoint& c : s.contacts)
                c.up = true;
            for (Pad& p : s.pads)
                for (Flags& f : p.buttons)
                    f.Release();
            break;
    }
}

} // namespace

// The order matters: last frame's edges are cleared, ended contacts dropped, then new events
// applied, and key repeats worked out last from the result. `held` is left alone, since it lasts
// across frames.
void InputSystem::PollInput() {
    State& s = S();
    for (Flags& f : s.keys)
        f.down = f.up = f.repeat = false;
    s.pointer.down = s.pointer.up = false;
    for (Pad& p : s.pads)
        for (Flags& f : p.buttons)
            f.down = f.up = false;
    s.text.clear();
    s.pointerMoved = false;
    // These were shown with `up` set during the last frame. Erasing them before new events are
    // applied gives each release its full frame.
    std::erase_if(s.contacts, [](const TouchPoint& c) { return c.up; });
    for (TouchPoint& c : s.contacts)
        c.down = false;

    // Real devices first, then the scripted ones: both count.
    std::vector<Event> events;
    // Takes the whole queue and leaves it empty; events pushed from here on wait for the next
    // poll.
    events.swap(s.queue);
    TakeScriptedFrames(Scripted(), events);
    // Scripted devices share pad 0 while any of them drives a pad.
    if (AnyScriptedPad() && (s.pads.empty() || s.pads[0].controller))
        s.pads.insert(s.pads.begin(), Pad{});
    // Comes after the scripted pad is put in front, because Apply drops events for a pad that does
    // not exist yet. That insertion moves the real pads up by one index.
    for (const Event& e : events)
        Apply(e);
    // Makes repeats for held keys whose device sends none. It runs on unscaled time, so keys go on
    // repeating while the game is paused.
    for (Flags& f : s.keys) {
        if (f.down)
            f.nextRepeat = Time::real + kRepeatDelay;
        else if (f.held && !f.systemRepeats && !f.repeat && Time::real >= f.nextRepeat) {
            // One repeat per frame at most, and missed ones are not caught up in a burst. With an
            // interval of 0.05, a repeat due at 10.0 but handled at 10.3 sets the next to 10.3,
            // not 10.05.
            f.repeat = true;
            f.nextRepeat = std::max(f.nextRepeat + kRepeatInterval, Time::real);
        }
    }
}

const char* KeyName(Key key) {
    static const char* const kNames[] = {
        "None",     "A",         "B",        "C",         "D",          "E",        "F",         "G",
        "H",        "I",         "J",        "K",         "L",          "M",        "N",         "O",
        "P",        "Q",         "R",        "S",         "T",          "U",        "V",         "W",
        "X",        "Y",         "Z",        "0",         "1",          "2",        "3",         "4",
        "5",        "6",         "7",        "8",         "9",          "Space",    "Enter",     "Back",
        "Tab",      "Backspace", "Delete",   "Left",      "Right",      "Up",       "Down",      "Home",
        "End",      "PageUp",    "PageDown", "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt",
        "RightAlt", "F1",        "F2",       "F3",        "F4",         "F5",       "F6",        "F7",
        "F8",       "F9",        "F10",      "F11",       "F12"};
    // Compares the counts only: the names must also stand in the order of Key, so a new key goes
    // into both at the same place.
    static_assert(std::size(kNames) == static_cast<size_t>(Key::Count), "a key has no name");
    const auto i = static_cast<size_t>(key);
    return i < std::size(kNames) ? kNames[i] : "None";
}

namespace Input {

// Until this is called, pushed events only pile up in the queue.
void Install() {
    FrameLoop::AddSystem(&gSystem);
}

// Forgets input but not the setup: pads with a controller stay, with buttons and axes cleared,
// while scripted ones go. Text input mode, its hook, forced touch and the window size are kept.
void Reset() {
    State& s = S();
    s.keys = {};
    s.pointer = {};
    s.pointerPosition = {0, 0};
    s.touchActive = false;
    s.touchSeen = false;
    s.contacts.clear();
    s.text.clear();
    s.queue.clear();
    std::erase_if(s.pads, [](const Pad& p) { return p.controller == nullptr; });
    for (Pad& p : s.pads) {
        p.buttons = {};
        p.axes = {};
    }
}

// Key::None passes the test but reads false, as Apply never touches its slot.
bool GetKey(Key key) {
    return key < Key::Count && S().keys[static_cast<int>(key)].held;
}
bool GetKeyDown(Key key) {
    return key < Key::Count && S().keys[static_cast<int>(key)].down;
}
bool GetKeyUp(Key key) {
    return key < Key::Count && S().keys[static_cast<int>(key)].up;
}
// True on the first press as well as on each repeat, so a caller stepping through a list needs
// only this.
bool GetKeyRepeated(Key key) {
    return key < Key::Count &&
           (S().keys[static_cast<int>(key)].down || S().keys[static_cast<int>(key)].repeat);
}

bool PointerDown() {
    return S().pointer.down;
}
bool PointerUp() {
    return S().pointer.up;
}
bool PointerHeld() {
    return S().pointer.held;
}
Vec2 PointerPosition() {
    return S().pointerPosition;
}
bool PointerMoved() {
    return S().pointerMoved;
}
// The live list, changed by the next PollInput; copy what must last longer. It includes contacts
// that ended this frame.
const std::vector<TouchPoint>& Contacts() {
    return S().contacts;
}
void ForceTouch(bool on) {
    S().touchForced = on;
}

int GamepadCount() {
    return static_cast<int>(S().pads.size());
}

// Null for a pad or button out of range, which the callers turn into false; asking about an
// unplugged pad needs no check first.
static const Flags* PadButton(GamepadButton button, int pad) {
    auto& pads = S().pads;
    const int b = static_cast<int>(button);
    if (pad < 0 || pad >= static_cast<int>(pads.size()) || b < 0 || b >= kButtonCount)
        return nullptr;
    return &pads[pad].buttons[b];
}

bool GetGamepadButton(GamepadButton button, int pad) {
    const Flags* f = PadButton(button, pad);
    return f && f->held;
}
bool GetGamepadButtonDown(GamepadButton button, int pad) {
    const Flags* f = PadButton(button, pad);
    return f && f->down;
}
bool GetAnyGamepadButtonDown(GamepadButton button) {
    for (int pad = 0; pad < GamepadCount(); ++pad)
        if (GetGamepadButtonDown(button, pad))
            return true;
    return false;
}
bool GetGamepadButtonUp(GamepadButton button, int pad) {
    const Flags* f = PadButton(button, pad);
    return f && f->up;
}

// A missing pad or axis reads 0, the same as one at rest.
float GetGamepadAxis(GamepadAxis axis, int pad) {
    auto& pads = S().pads;
    const int a = static_cast<int>(axis);
    if (pad < 0 || pad >= static_cast<int>(pads.size()) || a < 0 || a >= kAxisCount)
        return 0;
    const float v = pads[pad].axes[a];
    // Triggers rest at 0 and have no negative side, so they skip the dead zone.
    if (axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger)
        return std::clamp(v, 0.0f, 1.0f);
    // Rescale past the dead zone so a stick still reaches full deflection smoothly.
    const float m = std::abs(v);
    if (m <= kStickDeadZone)
        return 0;
    // With a dead zone of 0.2, 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, -0.6 gives -0.5, and 1 stays 1.
    // Without the rescaling the value would jump from 0 to 0.2 at the edge.
    return std::copysign((m - kStickDeadZone) / (1 - kStickDeadZone), v);
}

// All text of this frame joined in order of arrival; the next PollInput clears it.
const std::string& TextTyped() {
    return S().text;
}

// Calls do not nest: after two starts, one StopTextInput ends it. The flag is set before the hook
// runs, so a hook that calls back in here returns at once.
void StartTextInput() {
    State& s = S();
    if (s.textInputActive)
        return;
    s.textInputActive = true;
    s.textInputHook ? s.textInputHook(true) : DefaultTextInputHook(true);
}

void StopTextInput() {
    State& s = S();
    if (!s.textInputActive)
        return;
    s.textInputActive = false;
    s.textInputHook ? s.textInputHook(false) : DefaultTextInputHook(false);
}

bool IsTextInputActive() {
    return S().textInputActive;
}

// An empty hook brings back the default one. A hook set while text input is active is not told so;
// its first call is the stop.
void SetTextInputHook(std::function<void(bool)> hook) {
    S().textInputHook = std::move(hook);
}

// A size that is not positive is ignored and the last good one stays.
void SetWindowPixels(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    S().windowWidth = width;
    S().windowHeight = height;
}

} // namespace Input

} // namespace qv
