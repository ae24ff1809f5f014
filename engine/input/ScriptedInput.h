#pragma once
// A stand-in for the keyboard, pointer, touch screen and game controller, driven by code: tests, input
// scripts and the autopilot press and release keys, move and press the pointer, touch with fingers and
// set pad axes, either now (applied at the next frame) or on a given frame of the script. What it does
// adds to what the real devices do: a player can still press buttons while the autopilot drives, and
// several scripted devices (an input script and the autopilot) work side by side. The pad it drives is
// pad 0, shared by every scripted device. Frames count from 0: frame 0 is the first frame run after the
// device was made.

#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"

#include <map>
#include <string>
#include <vector>

namespace qv {

class ScriptedInput {
public:
    ScriptedInput();
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // Applied at the next frame.
    void PressKey(Key key);
    void ReleaseKey(Key key);
    /// Press, then release one frame later.
    void TapKey(Key key);
    void MovePointer(Vec2 pixels);
    void PressPointer(Vec2 pixels);
    void ReleasePointer();
    /// Press at `pixels` and release there one frame later (a click).
    void Click(Vec2 pixels);
    void PressButton(GamepadButton button);
    void ReleaseButton(GamepadButton button);
    void SetAxis(GamepadAxis axis, float value);
    void Type(std::string utf8);

    // The same, on frame `frame` of the script (a frame already run counts as the next one).
    void PressKeyAt(long frame, Key key);
    void ReleaseKeyAt(long frame, Key key);
    void MovePointerAt(long frame, Vec2 pixels);
    void PressPointerAt(long frame, Vec2 pixels);
    void ReleasePointerAt(long frame, Vec2 pixels);
    void PressButtonAt(long frame, GamepadButton button);
    void ReleaseButtonAt(long frame, GamepadButton button);
    void SetAxisAt(long frame, GamepadAxis axis, float value);
    void TypeAt(long frame, std::string utf8);
    /// Fingers on a touch screen, by id (any number at once). The first finger down drives the pointer.
    void FingerDownAt(long frame, int64_t finger, Vec2 pixels);
    void FingerMoveAt(long frame, int64_t finger, Vec2 pixels);
    void FingerUpAt(long frame, int64_t finger, Vec2 pixels);

    /// The frame the next PollInput runs (frames run since this device was made).
    long frame() const { return _frame; }
    /// Events still waiting for their frame.
    size_t pending() const;

private:
    friend struct InputAccess;
    void Schedule(long frame, input_detail::Event event);
    /// Hands out the events of the frame about to run, and advances the frame counter.
    std::vector<input_detail::Event> TakeFrame();

    long _frame = 0;
    std::map<long, std::vector<input_detail::Event>> _schedule;
    bool _padUsed = false;
    ScriptedInput* _previous = nullptr;
};

} // namespace qv
