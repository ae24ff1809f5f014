/*
 * Reads a script of timed inputs and plays it against the running game. The whole text is parsed
 * into InputScriptLine records first, so a bad line is refused before a runner exists. The runner
 * then lives across scene loads and works through the records in file order, one index moving
 * forward as lines finish. Pointer, touch and keyboard events are queued on a scripted device by
 * frame, while controller buttons are set on a virtual pad whose releases the runner tracks
 * itself. A line that fails sets the exit code, asks the app to quit and stops all further lines.
 */
#include "game/cli/InputScript.h"

#include "engine/app/App.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/input/VirtualGamepad.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/progress/PrefKeys.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

namespace qv::game {

namespace {

// Controller buttons as scripts name them, in GamepadButton order.
constexpr const char* kPadNames[] = {"PadA",
                                     "PadB",
                                     "PadX",
                                     "PadY",
                                     "PadBack",
                                     "PadGuide",
                                     "PadStart",
                                     "PadLeftStick",
                                     "PadRightStick",
                                     "PadLeftShoulder",
                                     "PadRightShoulder",
                                     "PadUp",
                                     "PadDown",
                                     "PadLeft",
                                     "PadRight"};
// The array takes its size from its entries, so a button added to GamepadButton without a name
// here stops the build. The order is not checked: FindKey uses the index as the button's value.
static_assert(std::size(kPadNames) == static_cast<size_t>(GamepadButton::Count), "a pad button has no name");

// With a tap every 3 frames, a search for a focus gives up after about 90 frames.
constexpr int kMaxTaps = 30;
// Bounds of every count, so that no line can ask for more time or memory than a run could use: frames
// (absolute, relative, or a key held) up to about 46 hours at 60 frames a second, a drag of at most a
// minute (its path is queued frame by frame), a wait of at most a day.
constexpr long kMaxFrame = 10'000'000;
constexpr long kMaxDragFrames = 3600;
constexpr long kMaxFingers = 10; // a hand or two on a screen
constexpr float kMaxAwaitSeconds = 86400;

// '\r' is stripped at the end too, so files with Windows line ends read the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The next space-separated word; `rest` keeps what follows it, leading spaces dropped.
std::string_view Word(std::string_view& rest) {
    rest = Trim(rest);
    const size_t end = rest.find_first_of(" \t");
    std::string_view w = rest.substr(0, end);
    // Drops just the one blank after the word, so "type  hi" with two spaces leaves " hi" to be
    // typed. Blanks at the end of the line are already gone through the Trim above.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return w;
}

// The whole word must be a number that fits T: "12x", an empty word, a leading '+' and an overflow
// all give false. `out` may already have changed by then ("12x" stores 12), so callers drop the
// line on false.
template <class T> bool Number(std::string_view s, T& out) {
    if (s.empty())
        return false;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// keyCode holds a Key or a GamepadButton depending on `pad`, so the two are set together. The
// search starts at 1, which keeps the Key of value 0 from being named in a script.
bool FindKey(std::string_view name, InputScriptLine& line) {
    for (int k = 1; k < static_cast<int>(Key::Count); ++k)
        if (name == KeyName(static_cast<Key>(k))) {
            line.keyCode = k;
            line.pad = false;
            return true;
        }
    for (size_t b = 0; b < std::size(kPadNames); ++b)
        if (name == kPadNames[b]) {
            line.keyCode = static_cast<int>(b);
            line.pad = true;
            return true;
        }
    return false;
}

// Why `line` (after "at FRAME") cannot be read, or "".
std::string ParseAction(std::string_view rest, InputScriptLine& line) {
    using Kind = InputScriptLine::Kind;
    const std::string_view action = Word(rest);
    if (action == "press") {
        line.kind = Kind::Press;
        line.name = std::string(Word(rest));
        if (line.name.empty())
            return "press takes one button name";
        // Without a count, `hold` keeps its default of 1, which is one finger.
        if (const std::string_view fingers = Word(rest); !fingers.empty()) {
            if (!Number(fingers, line.hold) || line.hold < 1 || line.hold > kMaxFingers)
                return fmt::format("press NAME FINGERS takes 1 to {} fingers", kMaxFingers);
        }
        if (!Trim(rest).empty())
            return "press takes one button name and how many fingers";
        return "";
    }
    if (action == "key") {
        line.kind = Kind::Key;
        const std::string_view name = Word(rest);
        if (name.empty())
            return "key takes a key name";
        if (!FindKey(name, line))
            return fmt::format(
                "\"{}\" is no key: keys are named as Enter, Tab, Back, Up, A, F1, PadA, PadStart", name);
        line.name = std::string(name);
        const std::string_view next = Word(rest);
        // Tested before the number, so a line has either a hold time or an `until` button; with
        // `until`, each tap is held for the default single frame.
        if (next == "until") {
            line.until = std::string(Word(rest));
            if (line.until.empty() || !Trim(rest).empty())
                return "key NAME until BUTTON takes one button name";
            return "";
        }
        if (!next.empty() && (!Number(next, line.hold) || line.hold < 1 || line.hold > kMaxFrame))
            return fmt::format("a key is held for a whole number of frames, 1 to {}", kMaxFrame);
        if (!Trim(rest).empty())
            return "key takes a key name and frames held, or until and a button";
        return "";
    }
    if (action == "drag") {
        line.kind = Kind::Drag;
        float* coords[] = {&line.x1, &line.y1, &line.x2, &line.y2};
        // from_chars accepts "inf" and "nan" as floats, hence the separate check for finite
        // values: one of them would spoil each position along the path.
        for (float* c : coords)
            if (!Number(Word(rest), *c) || !std::isfinite(*c))
                return "drag takes X1 Y1 X2 Y2 N: four pixel positions and a frame count";
        // At least one frame, because Run divides by `hold` to place the points of the path.
        if (!Number(Word(rest), line.hold) || line.hold < 1 || line.hold > kMaxDragFrames)
            return fmt::format("drag takes X1 Y1 X2 Y2 N, N frames from 1 to {}", kMaxDragFrames);
        if (!Trim(rest).empty())
            return "drag takes X1 Y1 X2 Y2 N and nothing more";
        return "";
    }
    if (action == "type") {
        line.kind = Kind::Type;
        line.text = std::string(rest);
        if (line.text.empty())
            return "type takes the text to type";
        return "";
    }
    if (action == "clipboard") {
        line.kind = Kind::Clipboard;
        line.text = std::string(rest);
        if (line.text.empty())
            return "clipboard takes the text to put there";
        return "";
    }
    if (action == "screenshot") {
        line.kind = Kind::Screenshot;
        // Trimmed at both ends, but blanks inside stay, so a path may contain spaces.
        line.text = std::string(Trim(rest));
        if (line.text.empty())
            return "screenshot takes the path of the PNG to write";
        return "";
    }
    if (action == "expect") {
        line.kind = Kind::Expect;
        line.name = std::string(Word(rest));
        if (line.name.empty())
            return "expect takes a saved key and its value";
        // An unknown key is refused while parsing, since at run time Stored would answer "" for it
        // as if it were an empty value.
        if (!PrefKeys::TypeOf(line.name))
            return fmt::format("\"{}\" is not a key the game saves", line.name);
        line.text = std::string(rest); // the rest of the line: names may hold spaces; "" is a value
        return "";
    }
    if (action == "quit") {
        line.kind = Kind::Quit;
        if (!Trim(rest).empty())
            return "quit takes nothing more";
        return "";
    }
    if (action.empty())
        return "a frame is followed by press, key, drag, type, clipboard, screenshot, expect or quit";
    return fmt::format(
        "\"{}\" is no action: use press, key, drag, type, clipboard, screenshot, expect or quit", action);
}

} // namespace

// Stops at the first bad line. The lines read before it stay in `lines`, so the result is usable
// only when this returns true.
bool ParseInputScript(std::string_view text, std::vector<InputScriptLine>& lines, std::string& error) {
    lines.clear();
    // Editors may start a UTF-8 file with a byte-order mark: it is no part of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int number = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t eol = text.find('\n', pos);
        std::string_view rest =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        // Counted before blank lines and comments are skipped, so the number in a message matches
        // the one an editor shows.
        ++number;
        const std::string_view head = Word(rest);
        if (head.empty() || head.front() == '#')
            continue;
        InputScriptLine line;
        line.number = number;
        std::string problem;
        if (head == "at") {
            std::string_view frame = Word(rest);
            // from_chars takes no '+', so the sign is cut off and remembered as `relative`. A lone
            // "+" then leaves an empty word, which Number refuses, and "+-3" fails the test for
            // negative frames.
            line.relative = !frame.empty() && frame.front() == '+';
            if (line.relative)
                frame.remove_prefix(1);
            if (!Number(frame, line.frame) || line.frame < 0 || line.frame > kMaxFrame)
                problem = fmt::format(
                    "at takes a frame: a whole number from 0 to {}, or +N frames after the line before",
                    kMaxFrame);
            else
                problem = ParseAction(rest, line);
        } else if (head == "await") {
            line.kind = InputScriptLine::Kind::Await;
            // With `frame` left at 0 the line is due on the very frame the line before it
            // finished, so the wait begins at once.
            line.relative = true;
            line.name = std::string(Word(rest));
            // The limits below are written as negated comparisons so that "nan" is refused as
            // well: every comparison with NaN is false.
            const std::string_view seconds = Word(rest);
            if (line.name.empty())
                problem = "await takes a button name and, optionally, the seconds to wait at most";
            else if (!seconds.empty() && (!Number(seconds, line.seconds) || !(line.seconds > 0) ||
                                          !(line.seconds <= kMaxAwaitSeconds)))
                problem =
                    fmt::format("await waits a number of seconds above 0, at most {}", kMaxAwaitSeconds);
            else if (!Trim(rest).empty())
                problem = "await takes a button name and seconds";
        } else {
            problem = fmt::format("\"{}\" is no line kind: lines begin with at or await", head);
        }
        if (!problem.empty()) {
            error = fmt::format("line {}: {}", number, problem);
            return false;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

int StartInputScript(const std::string& path, bool touch, std::ostream& err) {
    std::error_code ec;
    // Opening a directory as a stream succeeds on some platforms, so it is ruled out first. The
    // error_code overload reports trouble without throwing; a missing file falls through to the
    // open below.
    if (path.empty() || std::filesystem::is_directory(path, ec)) {
        err << "quorvel: --input-script: \"" << path << "\" is not a file\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "quorvel: --input-script: cannot read " << path << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        err << "quorvel: --input-script: cannot read " << path << "\n";
        return 2;
    }
    std::vector<InputScriptLine> lines;
    std::string error;
    if (!ParseInputScript(text.str(), lines, error)) {
        err << "quorvel: --input-script " << path << " " << error << "\n";
        return 2;
    }
    // Created only after the whole script has parsed, so a refused script leaves nothing in the
    // scene.
    SceneObject* o = Scene::Create("InputScript");
    KeepAcrossScenes(o);
    auto* runner = o->Add<InputScriptRunner>();
    runner->lines = std::move(lines);
    runner->fileName = path;
    runner->touch = touch;
    // The runner keeps this pointer for messages during play, so the stream must outlive it.
    runner->err = &err;
    return 0;
}

// Defined here, as are the copy constructor and destructor, because the header only
// forward-declares the types its unique_ptrs own.
InputScriptRunner::InputScriptRunner() = default;
// Copies the script and its settings only. The devices cannot be copied, and the progress through
// the lines starts over; OnStart makes new devices.
InputScriptRunner::InputScriptRunner(const InputScriptRunner& other)
    : Component(other), lines(other.lines), fileName(other.fileName), touch(other.touch), err(other.err) {}
InputScriptRunner::~InputScriptRunner() = default;

void InputScriptRunner::OnStart() {
    _device = std::make_unique<ScriptedInput>();
    for (const InputScriptLine& l : lines)
        if (l.kind == InputScriptLine::Kind::Key && l.pad) {
            // Plugged in before the first press, as a player's pad would be.
            _pad = std::make_unique<VirtualGamepad>();
            break;
        }
}

// `_failed` ends the loop in OnFrame, so nothing more is played in the frames before the app has
// quit, and one failure is reported per run.
void InputScriptRunner::Fail(const InputScriptLine& line, const std::string& what) {
    if (err)
        *err << "quorvel: input script " << fileName << " line " << line.number << ": " << what << "\n";
    _failed = true;
    App::SetExitCode(4);
    App::Quit();
}

// What a player could press now, for the message of a press or await that found nothing.
static std::string ShownButtons() {
    Ui::Layout();
    std::string out;
    // Lists a button only if looking up its name finds this very one, so the message offers what a
    // press could reach and a shared name appears once.
    for (const Button* b : Scene::FindAll<Button>())
        if (const UiRect* r = b->Get<UiRect>();
            r && r->shown() && b->interactable && Ui::FindShownButton(b->object().name) == b)
            out += (out.empty() ? "" : ", ") + b->object().name;
    return out.empty() ? "none" : out;
}

static std::string Stored(std::string_view key) {
    for (const PrefEntry& e : PrefStore::Main().ListAll())
        if (e.key == key)
            return e.value;
    // A key with no entry reads as its type's empty value: `expect KEY 0` holds for an unsaved
    // number, and an empty VALUE for an unsaved string.
    const auto type = PrefKeys::TypeOf(key);
    return type && *type != PrefType::String ? "0" : "";
}

static bool SameValue(std::string_view key, const std::string& stored, const std::string& expected) {
    if (stored == expected)
        return true;
    if (PrefKeys::TypeOf(key) != PrefType::Float)
        return false;
    // Floats match within 0.0001, scaled up for values above 1. A stored 250 allows a difference
    // of 0.025, so 250.02 passes and 250.1 does not; below 1 the limit stays 0.0001.
    float a = 0, b = 0;
    return Number(std::string_view(stored), a) && Number(std::string_view(expected), b) &&
           std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(a));
}

// A button, else a text field (a player taps the name field too), shown and interactable.
static const UiRect* PressTarget(const std::string& name) {
    // A button wins over a text field of the same name. Hidden fields are passed over below, so a
    // later shown one with that name can still be found.
    if (const Button* b = Ui::FindShownButton(name))
        return b->Get<UiRect>();
    for (const TextField* f : Scene::FindAll<TextField>())
        if (f->object().name == name && f->interactable)
            if (const UiRect* r = f->Get<UiRect>(); r && r->shown())
                return r;
    return nullptr;
}

// True means the line is finished, also when it failed; false means OnFrame tries the same line
// again next frame. Events are queued by the device's own frame count in `at`, while waits and pad
// releases use `_frame`.
bool InputScriptRunner::Run(const InputScriptLine& line) {
    using Kind = InputScriptLine::Kind;
    const long at = _device->frame();
    switch (line.kind) {
        case Kind::Press: {
            const UiRect* target = PressTarget(line.name);
            if (!target) {
                Fail(line, fmt::format("no shown, interactable button \"{}\" to press; shown: {}", line.name,
                                       ShownButtons()));
                return true;
            }
            const Vec2 c = target->rect().center();
            if (touch) {
                // Several fingers land together a few pixels apart, as a two-finger tap does.
                for (long k = 0; k < line.hold; ++k) {
                    // Each finger gets a fresh id, so its down and up events pair with each other
                    // and not with an earlier touch. Three fingers land at 0, 4 and 8 pixels right
                    // of the centre and lift a frame later.
                    const int64_t finger = _nextFinger++;
                    const Vec2 p = c + Vec2(4.0f * static_cast<float>(k), 0);
                    _device->FingerDownAt(at, finger, p);
                    _device->FingerUpAt(at + 1, finger, p);
                }
            } else {
                // There is a single mouse pointer, so the finger count has no effect here.
                _device->MovePointerAt(at, c);
                _device->Click(c);
            }
            return true;
        }
        case Kind::Key:
            if (!line.until.empty()) {
                // Looked at before tapping, so no key is sent if the focus is already there.
                const Button* focused = Ui::FocusedButton();
                if (focused && focused->object().name == line.until)
                    return true;
                // Leaves the focus time to move between taps: a first tap on frame 10 is followed
                // by ones on 13 and 16.
                if (_frame < _nextTap)
                    return false;
                // The 31st attempt fails, not the 30th, so the last tap also gets its three frames
                // to take effect.
                if (++_taps > kMaxTaps) {
                    Fail(line,
                         fmt::format("{} taps of {} left the focus on \"{}\", not on \"{}\"", kMaxTaps,
                                     line.name, focused ? focused->object().name : "nothing", line.until));
                    return true;
                }
                _nextTap = _frame + 3;
            }
            if (line.pad) {
                if (!_pad || !_pad->ok()) {
                    Fail(line, "no virtual game controller could be attached");
                    return true;
                }
                _pad->SetButton(static_cast<GamepadButton>(line.keyCode), true);
                // The pad takes button states and not a schedule, so the release is noted for
                // OnFrame. Pressed on frame 10 with a hold of 1, the button comes up at the start
                // of the runner's frame 11.
                _padReleases.push_back({_frame + line.hold, line.keyCode});
            } else {
                _device->PressKeyAt(at, static_cast<Key>(line.keyCode));
                _device->ReleaseKeyAt(at + line.hold, static_cast<Key>(line.keyCode));
            }
            return line.until.empty(); // tapping until a focus waits to see where it went
        case Kind::Drag: {
            const Vec2 from{line.x1, line.y1}, to{line.x2, line.y2};
            const int64_t finger = _nextFinger++;
            // Queues the whole path now, both ends included: 4 frames from x 100 to 200 give 100,
            // 125, 150, 175 and 200. The line then counts as done, so later lines may run while
            // the drag is still under way.
            for (long i = 0; i <= line.hold; ++i) {
                const Vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(line.hold));
                if (i == 0)
                    touch ? _device->FingerDownAt(at, finger, p) : _device->PressPointerAt(at, p);
                else
                    touch ? _device->FingerMoveAt(at + i, finger, p) : _device->MovePointerAt(at + i, p);
            }
            touch ? _device->FingerUpAt(at + line.hold, finger, to)
                  : _device->ReleasePointerAt(at + line.hold, to);
            return true;
        }
        case Kind::Type:
            _device->TypeAt(at, line.text);
            return true;
        case Kind::Clipboard:
            Input::SetClipboardText(line.text);
            return true;
        case Kind::Screenshot:
            App::RequestScreenshot(line.text);
            return true;
        case Kind::Expect: {
            const std::string stored = Stored(line.name);
            if (!SameValue(line.name, stored, line.text))
                Fail(line,
                     fmt::format("expected {} = \"{}\", the game has \"{}\"", line.name, line.text, stored));
            return true;
        }
        case Kind::Await:
            if (Ui::FindShownButton(line.name))
                return true;
            // Adds up only while the button is missing; OnFrame sets it back to zero once a line
            // is done.
            _waited += Time::realFrameDelta;
            if (_waited > line.seconds)
                Fail(line, fmt::format("button \"{}\" was not shown and interactable within {} s; shown: {}",
                                       line.name, line.seconds, ShownButtons()));
            return false;
        case Kind::Quit:
            App::Quit();
            return true;
    }
    return true;
}

// Called once a frame: lifts pad buttons, runs the lines that are due, then advances the frame
// count.
void InputScriptRunner::OnFrame() {
    // Releases come before the lines, so a button due to come up is up before a line of this frame
    // presses it again. Entries exist only if there is a pad, hence no null check.
    for (auto it = _padReleases.begin(); it != _padReleases.end();) {
        if (it->frame <= _frame) {
            _pad->SetButton(static_cast<GamepadButton>(it->button), false);
            it = _padReleases.erase(it);
        } else {
            ++it;
        }
    }
    // Several lines may run in one frame, in file order. An absolute frame that has already passed
    // is due at once: after an await that ended on frame 250, `at 200` runs on 250 and a following
    // `at +10` on 260.
    while (!_failed && _next < lines.size()) {
        const InputScriptLine& line = lines[_next];
        const long due = line.relative ? _lastLineFrame + line.frame : line.frame;
        if (_frame < due)
            break;
        // A waiting line holds back all lines after it, even ones whose frame has come.
        if (!Run(line))
            break;
        _waited = 0;
        _taps = 0;
        _nextTap = 0;
        // The frame the line really finished on, not the one it asked for, so +N after an await
        // counts from when the button appeared.
        _lastLineFrame = _frame;
        ++_next;
    }
    // Without a window nothing else reads the virtual pad's events.
    if (_pad && App::IsHeadless())
        _pad->Pump();
    // Raised last, so the first call is frame 0 and `at 0` runs in it.
    ++_frame;
}

} // namespace qv::game
