#pragma once
// One raw input happening, as the devices (real or scripted) queue it for the next PollInput.
// Internal to the input layer; public only because ScriptedInput keeps a schedule of them.

#include "engine/input/Input.h"

#include <string>

namespace qv::input_detail {

struct Event {
    enum class Type : uint8_t {
        KeyDown,
        KeyUp,
        KeyRepeat, ///< the system's auto-repeat of a held key
        PointerDown,
        PointerUp,
        PointerMove,
        FingerDown, ///< a touch: `finger` names it, the first one down also drives the pointer
        FingerUp,
        FingerMove,
        PadButtonDown,
        PadButtonUp,
        PadAxis,
        Text,
        ReleaseAll, ///< focus lost: everything held goes up
    };
    Type type = Type::KeyDown;
    Key key = Key::None;
    int code = 0;        ///< pad button or axis
    int pad = 0;         ///< pad slot
    int64_t finger = 0;  ///< touch id
    Vec2 position{0, 0}; ///< pointer, window pixels
    float value = 0;     ///< axis value
    std::string text{};
};

} // namespace qv::input_detail
