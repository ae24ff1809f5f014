// The input layer: queues device events as they arrive and folds them into per-frame states at
// PollInput, so every component sees the same "went down this frame" for the whole frame.

#include "engine/input/Input.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/input/InputEvent.h"
#include "engine/input/ScriptedInput.h"

#include <SDL.h>
#include <algorithm>

#include <array>
#include <cmath>
#include <vector>

namespace qv {

using input_detail::Event;
using EventType = input_detail::Event::Type;

namespace {

constexpr int kKeyCount = static_cast<int>(Key::Count);
constexpr int kButtonCount = static_cast<int>(GamepadButton::Count);
constexpr int kAxisCount = static_cast<int>(GamepadAxis::Count);
constexpr float kStickDeadZone = 0.15f; // resting sticks of worn pads drift by about a tenth

struct Flags {
    bool held = false;
    bool down = false;
    bool up = false;
    bool repeat = false;
    void Press() {
        if (!held)
            down = true;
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
    bool touchActive = false;
    SDL_FingerID primaryFinger = 0;
    std::vector<Pad> pads;
    std::string text;
    std::vector<Event> queue;
    bool textInputActive = false;
    std::function<void(bool)> textInputHook;
    int windowWidth = 1280;
    int windowHeight = 720;
};

State& S() {
    static State state;
    return state;
}

ScriptedInput* gScripted = nullptr;

class InputSystem : public FrameSystem {
public:
    void PollInput() override;
};
InputSystem gSystem;

Key FromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0:
            return Key::Num0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK:
            return Key::Back;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return Key::None;
    }
}

int FromSdlButton(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return static_cast<int>(GamepadButton::A);
        case SDL_CONTROLLER_BUTTON_B:
            return static_cast<int>(GamepadButton::B);
        case SDL_CONTROLLER_BUTTON_X:
            return static_cast<int>(GamepadButton::X);
        case SDL_CONTROLLER_BUTTON_Y:
            return static_cast<int>(GamepadButton::Y);
        case SDL_CONTROLLER_BUTTON_BACK:
            return static_cast<int>(GamepadButton::Back);
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return static_cast<int>(GamepadButton::Guide);
        case SDL_CONTROLLER_BUTTON_START:
            return static_cast<int>(GamepadButton::Start);
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return static_cast<int>(GamepadButton::LeftStick);
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return static_cast<int>(GamepadButton::RightStick);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return static_cast<int>(GamepadButton::LeftShoulder);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return static_cast<int>(GamepadButton::RightShoulder);
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return static_cast<int>(GamepadButton::DpadUp);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return static_cast<int>(GamepadButton::DpadDown);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return static_cast<int>(GamepadButton::DpadLeft);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return static_cast<int>(GamepadButton::DpadRight);
        default:
            return -1;
    }
}

int FromSdlAxis(int a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return static_cast<int>(GamepadAxis::LeftX);
        case SDL_CONTROLLER_AXIS_LEFTY:
            return static_cast<int>(GamepadAxis::LeftY);
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return static_cast<int>(GamepadAxis::RightX);
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return static_cast<int>(GamepadAxis::RightY);
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return static_cast<int>(GamepadAxis::LeftTrigger);
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return static_cast<int>(GamepadAxis::RightTrigger);
        default:
            return -1;
    }
}

int PadSlot(SDL_JoystickID instance) {
    auto& pads = S().pads;
    for (size_t i = 0; i < pads.size(); ++i)
        if (pads[i].controller && pads[i].instance == instance)
            return static_cast<int>(i);
    return -1;
}

// Mouse positions come in window points; on high-density screens the drawable has more pixels.
Vec2 ToPixels(Uint32 windowId, float x, float y, bool normalized) {
    int w = S().windowWidth, h = S().windowHeight;
    int pw = w, ph = h;
    if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
    }
    if (normalized)
        return {x * static_cast<float>(pw), y * static_cast<float>(ph)};
    const float sx = w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
    const float sy = h > 0 ? static_cast<float>(ph) / static_cast<float>(h) : 1.0f;
    return {x * sx, y * sy};
}

void Push(Event e) {
    S().queue.push_back(std::move(e));
}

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
            if (e.key != Key::None && e.key < Key::Count && s.keys[static_cast<int>(e.key)].held)
                s.keys[static_cast<int>(e.key)].repeat = true;
            break;
        case EventType::PointerDown:
            s.pointerPosition = e.position;
            s.pointer.Press();
            break;
        case EventType::PointerUp:
            s.pointerPosition = e.position;
            s.pointer.Release();
            break;
        case EventType::PointerMove:
            s.pointerPosition = e.position;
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
            s.touchActive = false;
            for (Pad& p : s.pads)
                for (Flags& f : p.buttons)
                    f.Release();
            break;
    }
}

void DefaultTextInputHook(bool start) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    start ? SDL_StartTextInput() : SDL_StopTextInput();
}

} // namespace

struct InputAccess {
    static std::vector<Event> TakeFrame(ScriptedInput& d) { return d.TakeFrame(); }
    static bool PadUsed(const ScriptedInput& d) { return d._padUsed; }
    static ScriptedInput*& Previous(ScriptedInput& d) { return d._previous; }
};

void InputSystem::PollInput() {
    State& s = S();
    for (Flags& f : s.keys)
        f.down = f.up = f.repeat = false;
    s.pointer.down = s.pointer.up = false;
    for (Pad& p : s.pads)
        for (Flags& f : p.buttons)
            f.down = f.up = false;
    s.text.clear();

    std::vector<Event> events;
    events.swap(s.queue);
    if (gScripted) {
        // The scripted device owns pad 0 when it drives a pad; real devices are ignored meanwhile.
        events = InputAccess::TakeFrame(*gScripted);
        if (InputAccess::PadUsed(*gScripted) && (s.pads.empty() || s.pads[0].controller)) {
            s.pads.insert(s.pads.begin(), Pad{});
        }
    }
    for (const Event& e : events)
        Apply(e);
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
    static_assert(std::size(kNames) == static_cast<size_t>(Key::Count), "a key has no name");
    const auto i = static_cast<size_t>(key);
    return i < std::size(kNames) ? kNames[i] : "None";
}

namespace Input {

void HandleSdlEvent(const void* sdlEvent) {
    if (!sdlEvent)
        return;
    // The window feeds events from its first frame: join the frame loop then, so key states update
    // even in a scene without any user interface.
    static bool installed = false;
    if (!installed) {
        installed = true;
        Install();
    }
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    State& s = S();
    const bool scripted = gScripted != nullptr;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (scripted)
                return;
            Event ev;
            ev.type = e.type == SDL_KEYUP ? EventType::KeyUp
                      : e.key.repeat      ? EventType::KeyRepeat
                                          : EventType::KeyDown;
            ev.key = FromScancode(e.key.keysym.scancode);
            if (ev.key == Key::None && e.key.keysym.sym == SDLK_AC_BACK)
                ev.key = Key::Back;
            if (ev.key != Key::None)
                Push(std::move(ev));
            return;
        }
        case SDL_TEXTINPUT:
            if (!scripted)
                Push(Event{.type = EventType::Text, .text = e.text.text});
            return;
        case SDL_MOUSEMOTION:
            if (scripted || e.motion.which == SDL_TOUCH_MOUSEID || s.touchActive)
                return;
            Push(Event{.type = EventType::PointerMove,
                       .position = ToPixels(e.motion.windowID, static_cast<float>(e.motion.x),
                                            static_cast<float>(e.motion.y), false)});
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events; SDL's mouse copies of them would count twice.
            if (scripted || e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                return;
            Push(Event{.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::PointerDown : EventType::PointerUp,
                       .position = ToPixels(e.button.windowID, static_cast<float>(e.button.x),
                                            static_cast<float>(e.button.y), false)});
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (scripted || e.tfinger.touchId == SDL_MOUSE_TOUCHID)
                return;
            const Vec2 at = ToPixels(e.tfinger.windowID, e.tfinger.x, e.tfinger.y, true);
            if (e.type == SDL_FINGERDOWN) {
                if (s.touchActive)
                    return; // only the first finger is the pointer
                s.touchActive = true;
                s.primaryFinger = e.tfinger.fingerId;
                Push(Event{.type = EventType::PointerDown, .position = at});
                return;
            }
            if (!s.touchActive || e.tfinger.fingerId != s.primaryFinger)
                return;
            if (e.type == SDL_FINGERUP) {
                s.touchActive = false;
                Push(Event{.type = EventType::PointerUp, .position = at});
            } else {
                Push(Event{.type = EventType::PointerMove, .position = at});
            }
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) {
                Log::Warning("Game controller {} could not be opened: {}", e.cdevice.which, SDL_GetError());
                return;
            }
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (PadSlot(id) >= 0) {
                SDL_GameControllerClose(c); // already open (added twice at start-up)
                return;
            }
            Pad pad;
            pad.controller = c;
            pad.instance = id;
            s.pads.push_back(pad);
            Log::Info("Game controller connected: {}",
                      SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?");
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const int slot = PadSlot(e.cdevice.which);
            if (slot < 0)
                return;
            SDL_GameControllerClose(s.pads[slot].controller);
            s.pads.erase(s.pads.begin() + slot);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int slot = PadSlot(e.cbutton.which);
            const int button = FromSdlButton(e.cbutton.button);
            if (scripted || slot < 0 || button < 0)
                return;
            Push(Event{.type = e.type == SDL_CONTROLLERBUTTONDOWN ? EventType::PadButtonDown
                                                                  : EventType::PadButtonUp,
                       .code = button,
                       .pad = slot});
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int slot = PadSlot(e.caxis.which);
            const int axis = FromSdlAxis(e.caxis.axis);
            if (scripted || slot < 0 || axis < 0)
                return;
            Push(Event{.type = EventType::PadAxis,
                       .code = axis,
                       .pad = slot,
                       .value = static_cast<float>(e.caxis.value) / 32767.0f});
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys released while another window has focus never reach us: let go of everything
                // so a car does not keep accelerating after an alt-tab.
                s.touchActive = false;
                Push(Event{.type = EventType::ReleaseAll});
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                if (SDL_Window* window = SDL_GetWindowFromID(e.window.windowID))
                    SDL_GetWindowSizeInPixels(window, &s.windowWidth, &s.windowHeight);
            }
            return;
        default:
            return;
    }
}

void Install() {
    FrameLoop::AddSystem(&gSystem);
}

void Reset() {
    State& s = S();
    s.keys = {};
    s.pointer = {};
    s.pointerPosition = {0, 0};
    s.touchActive = false;
    s.text.clear();
    s.queue.clear();
    std::erase_if(s.pads, [](const Pad& p) { return p.controller == nullptr; });
    for (Pad& p : s.pads) {
        p.buttons = {};
        p.axes = {};
    }
}

bool GetKey(Key key) {
    return key < Key::Count && S().keys[static_cast<int>(key)].held;
}
bool GetKeyDown(Key key) {
    return key < Key::Count && S().keys[static_cast<int>(key)].down;
}
bool GetKeyUp(Key key) {
    return key < Key::Count && S().keys[static_cast<int>(key)].up;
}
bool GetKeyRepeated(Key key) {
    return key < Key::Count && (S().keys[static_cast<int>(key)].down || S().keys[static_cast<int>(key)].repeat);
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

int GamepadCount() {
    return static_cast<int>(S().pads.size());
}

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
bool GetGamepadButtonUp(GamepadButton button, int pad) {
    const Flags* f = PadButton(button, pad);
    return f && f->up;
}

float GetGamepadAxis(GamepadAxis axis, int pad) {
    auto& pads = S().pads;
    const int a = static_cast<int>(axis);
    if (pad < 0 || pad >= static_cast<int>(pads.size()) || a < 0 || a >= kAxisCount)
        return 0;
    const float v = pads[pad].axes[a];
    if (axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger)
        return std::clamp(v, 0.0f, 1.0f);
    // Rescale past the dead zone so a stick still reaches full deflection smoothly.
    const float m = std::abs(v);
    if (m <= kStickDeadZone)
        return 0;
    return std::copysign((m - kStickDeadZone) / (1 - kStickDeadZone), v);
}

const std::string& TextTyped() {
    return S().text;
}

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

void SetTextInputHook(std::function<void(bool)> hook) {
    S().textInputHook = std::move(hook);
}

void SetWindowPixels(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    S().windowWidth = width;
    S().windowHeight = height;
}

} // namespace Input

// ---- ScriptedInput -------------------------------------------------------------------------------

ScriptedInput::ScriptedInput() : _previous(gScripted) {
    gScripted = this;
    Input::Install();
}

ScriptedInput::~ScriptedInput() {
    // Unlink wherever this device sits in the chain, so out-of-order destruction cannot dangle.
    if (gScripted == this) {
        gScripted = _previous;
    } else {
        for (ScriptedInput* d = gScripted; d; d = InputAccess::Previous(*d))
            if (InputAccess::Previous(*d) == this) {
                InputAccess::Previous(*d) = _previous;
                break;
            }
    }
    if (_padUsed) {
        auto& pads = S().pads;
        std::erase_if(pads, [](const Pad& p) { return p.controller == nullptr; });
    }
}

void ScriptedInput::Schedule(long frame, Event event) {
    if (event.type == EventType::PadButtonDown || event.type == EventType::PadButtonUp ||
        event.type == EventType::PadAxis)
        _padUsed = true;
    _schedule[std::max(frame, _frame)].push_back(std::move(event));
}

std::vector<Event> ScriptedInput::TakeFrame() {
    std::vector<Event> out;
    auto it = _schedule.find(_frame);
    if (it != _schedule.end()) {
        out = std::move(it->second);
        _schedule.erase(it);
    }
    ++_frame;
    return out;
}

size_t ScriptedInput::pending() const {
    size_t n = 0;
    for (auto& [frame, events] : _schedule)
        n += events.size();
    return n;
}

void ScriptedInput::PressKeyAt(long frame, Key key) {
    Schedule(frame, Event{.type = EventType::KeyDown, .key = key});
}
void ScriptedInput::ReleaseKeyAt(long frame, Key key) {
    Schedule(frame, Event{.type = EventType::KeyUp, .key = key});
}
void ScriptedInput::MovePointerAt(long frame, Vec2 p) {
    Schedule(frame, Event{.type = EventType::PointerMove, .position = p});
}
void ScriptedInput::PressPointerAt(long frame, Vec2 p) {
    Schedule(frame, Event{.type = EventType::PointerDown, .position = p});
}
void ScriptedInput::ReleasePointerAt(long frame, Vec2 p) {
    Schedule(frame, Event{.type = EventType::PointerUp, .position = p});
}
void ScriptedInput::PressButtonAt(long frame, GamepadButton b) {
    Schedule(frame, Event{.type = EventType::PadButtonDown, .code = static_cast<int>(b)});
}
void ScriptedInput::ReleaseButtonAt(long frame, GamepadButton b) {
    Schedule(frame, Event{.type = EventType::PadButtonUp, .code = static_cast<int>(b)});
}
void ScriptedInput::SetAxisAt(long frame, GamepadAxis a, float v) {
    Schedule(frame, Event{.type = EventType::PadAxis, .code = static_cast<int>(a), .value = v});
}
void ScriptedInput::TypeAt(long frame, std::string utf8) {
    Schedule(frame, Event{.type = EventType::Text, .text = std::move(utf8)});
}

void ScriptedInput::PressKey(Key key) {
    PressKeyAt(_frame, key);
}
void ScriptedInput::ReleaseKey(Key key) {
    ReleaseKeyAt(_frame, key);
}
void ScriptedInput::TapKey(Key key) {
    PressKeyAt(_frame, key);
    ReleaseKeyAt(_frame + 1, key);
}
void ScriptedInput::MovePointer(Vec2 p) {
    MovePointerAt(_frame, p);
}
void ScriptedInput::PressPointer(Vec2 p) {
    PressPointerAt(_frame, p);
}
void ScriptedInput::ReleasePointer() {
    // Releases where the pointer will be by then: the last scheduled position, else the current one.
    Vec2 at = S().pointerPosition;
    for (auto& [frame, events] : _schedule)
        for (const Event& e : events)
            if (e.type == EventType::PointerMove || e.type == EventType::PointerDown)
                at = e.position;
    ReleasePointerAt(_frame, at);
}
void ScriptedInput::Click(Vec2 p) {
    PressPointerAt(_frame, p);
    ReleasePointerAt(_frame + 1, p);
}
void ScriptedInput::PressButton(GamepadButton b) {
    PressButtonAt(_frame, b);
}
void ScriptedInput::ReleaseButton(GamepadButton b) {
    ReleaseButtonAt(_frame, b);
}
void ScriptedInput::SetAxis(GamepadAxis a, float v) {
    SetAxisAt(_frame, a, v);
}
void ScriptedInput::Type(std::string utf8) {
    TypeAt(_frame, std::move(utf8));
}

} // namespace qv
