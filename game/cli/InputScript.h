#pragma once
// `--input-script FILE`: plays a file of timed inputs through the game's real input paths, the way a
// player would, and checks saved keys along the way. One line each (blank lines and # comments skip):
//
//   at FRAME press NAME [FINGERS]    the shown, interactable button NAME, at its centre (a finger with
//                                    --touch, FINGERS of them at once; else the mouse)
//   at FRAME key NAME [FRAMES]       taps a key ("Enter", "Tab", "Back", "Up", "A" ...) or a game
//                                    controller button ("PadA", "PadB", "PadStart", "PadDown" ...),
//                                    held FRAMES frames (default 1)
//   at FRAME key NAME until BUTTON   taps it (every 3 frames, at most 30 times) until the focus is on
//                                    BUTTON, as a player presses Tab until the button lights up
//   at FRAME drag X1 Y1 X2 Y2 N      press at X1 Y1, move to X2 Y2 over N frames, release (pixels)
//   at FRAME type TEXT               types the rest of the line
//   at FRAME clipboard TEXT          puts the rest of the line on the clipboard (Ctrl+V then pastes it)
//   at FRAME screenshot PATH         writes the frame as a PNG at PATH (in a window) and goes on
//   at FRAME expect KEY VALUE        the saved key holds VALUE, else the run ends with exit code 4
//   at FRAME quit                    ends the run (exit code 0)
//   await NAME [S]                   waits until button NAME is shown and interactable, at most S
//                                    seconds (default 600) of the game's clock, else exit code 4
//
// FRAME counts frames from the start of the run, or with "+N" from the frame the line before ran. A
// line that cannot be read is refused, with its number, before the game starts (exit code 2).
// Keys go through the same scripted device the autopilot drives the car with, so both work in one run;
// controller buttons go through a virtual game controller, exactly as a real pad's would.

#include "engine/core/Component.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class ScriptedInput;
class VirtualGamepad;
} // namespace qv

namespace qv::game {

struct InputScriptLine {
    enum class Kind { Press, Key, Drag, Type, Clipboard, Screenshot, Expect, Await, Quit };
    Kind kind = Kind::Quit;
    int number = 0; ///< line number in the file, from 1
    long frame = 0; ///< absolute frame, or frames after the line before when `relative`
    bool relative = false;
    std::string name; ///< button (press, await), key (key), saved key (expect)
    std::string text; ///< typed or clipboard text, screenshot path, expected value (expect)
    int keyCode = 0;  ///< Key, or GamepadButton when `pad`
    bool pad = false;
    long hold = 1;     ///< key: frames held; drag: frames of travel; press: fingers
    std::string until; ///< key: tapped until the focus is on this button
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float seconds = 600; ///< await
};

/// Reads a script. On a bad line returns false with "line N: what is wrong" in `error`.
bool ParseInputScript(std::string_view text, std::vector<InputScriptLine>& lines, std::string& error);
/// Reads the file and puts its runner in the scene, kept across scene loads: 0, or 2 with a message
/// when the file cannot be read or a line is refused.
int StartInputScript(const std::string& path, bool touch, std::ostream& err);

/// Kept across scenes: runs the lines of a script, frame by frame.
class InputScriptRunner : public Component {
    QV_COMPONENT(InputScriptRunner)
public:
    InputScriptRunner();
    InputScriptRunner(const InputScriptRunner& other);
    ~InputScriptRunner() override;

    std::vector<InputScriptLine> lines;
    std::string fileName; ///< for messages
    bool touch = false;   ///< presses and drags are fingers on a touch screen
    std::ostream* err = nullptr;

    /// Lines run so far.
    size_t linesDone() const { return _next; }
    void OnStart() override;
    void OnFrame() override;

private:
    /// Runs the line; false while it waits (await).
    bool Run(const InputScriptLine& line);
    void Fail(const InputScriptLine& line, const std::string& what);

    std::unique_ptr<ScriptedInput> _device;
    std::unique_ptr<VirtualGamepad> _pad;
    struct PadRelease {
        long frame;
        int button;
    };
    std::vector<PadRelease> _padReleases;
    size_t _next = 0;
    long _frame = 0;
    long _lastLineFrame = 0;
    float _waited = 0;
    int _taps = 0; // of the key line that taps until a focus
    long _nextTap = 0;
    int64_t _nextFinger = 100;
    bool _failed = false;
};

} // namespace qv::game
