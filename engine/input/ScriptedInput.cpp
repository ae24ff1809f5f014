// The scripted device: events scheduled by frame, added to what the real devices do.
#include "engine/input/ScriptedInput.h"

#include "engine/input/InputState.h"

#include <algorithm>

namespace qv {

using namespace input_state;

// The old head of the chain is saved in _previous before this device replaces it. The chain holds
// bare addresses, which is why the class cannot be copied.
ScriptedInput::ScriptedInput() : _previous(Scripted()) {
    Scripted() = this;
    Input::Install();
}

ScriptedInput::~ScriptedInput() {
    // Unlink wherever this device sits in the chain, so out-of-order destruction cannot dangle.
    if (Scripted() == this) {
        Scripted() = _previous;
    } else {
        // Looks for the newer device that links to this one and makes it skip over: with C to B to
        // A, destroying B leaves C to A.
        for (ScriptedInput* d = Scripted(); d; d = InputAccess::Previous(*d))
            if (InputAccess::Previous(*d) == this) {
                InputAccess::Previous(*d) = _previous;
                break;
            }
    }
    // Must come after the unlinking, so that the question concerns the remaining devices. A null
    // controller marks the scripted pad; real pads stay.
    if (_padUsed && !AnyScriptedPad()) {
        auto& pads = S().pads;
        std::erase_if(pads, [](const Pad& p) { return p.controller == nullptr; });
    }
}

// TakeFrame looks up exact frame numbers, so an event filed under a past frame would never run.
// Hence the clamp: with _frame at 5, a request for frame 3 is filed under 5. Events of one frame
// keep the order of the calls.
void ScriptedInput::Schedule(long frame, Event event) {
    if (event.type == EventType::PadButtonDown || event.type == EventType::PadButtonUp ||
        event.type == EventType::PadAxis)
        _padUsed = true;
    _schedule[std::max(frame, _frame)].push_back(std::move(event));
}

// Has to run once per frame, as the counter advances even when nothing was scheduled. The frame's
// entry is erased once taken, so its events are delivered only once.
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

// Counts events, not frames; 0 means the script has run out.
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
void ScriptedInput::FingerDownAt(long frame, int64_t finger, Vec2 p) {
    Schedule(frame, Event{.type = EventType::FingerDown, .finger = finger, .position = p});
}
void ScriptedInput::FingerMoveAt(long frame, int64_t finger, Vec2 p) {
    Schedule(frame, Event{.type = EventType::FingerMove, .finger = finger, .position = p});
}
void ScriptedInput::FingerUpAt(long frame, int64_t finger, Vec2 p) {
    Schedule(frame, Event{.type = EventType::FingerUp, .finger = finger, .position = p});
}

// _frame is the next frame to run, so "now" in this and the following calls means the coming poll.
void ScriptedInput::PressKey(Key key) {
    PressKeyAt(_frame, key);
}
void ScriptedInput::ReleaseKey(Key key) {
    ReleaseKeyAt(_frame, key);
}
// The release waits a frame so the key is seen held: at _frame 7 it goes down on 7 and up on 8.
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
    // The map runs in ascending frame order and each list in call order, so the last match wins.
    // Finger events are not considered.
    for (auto& [frame, events] : _schedule)
        for (const Event& e : events)
            if (e.type == EventType::PointerMove || e.type == EventType::PointerDown)
                at = e.position;
    ReleasePointerAt(_frame, at);
}
// The press carries its own position, so no move is needed first.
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
