// Input scripts: what a line may say, the line number of a refused one, and a script played on a small
// headless screen (presses by name through the pointer and touch paths, keys, typing, expectations
// and awaits, with the exit codes a run ends with).

#include "game/cli/InputScript.h"

#include "support/HeadlessScene.h"

#include "engine/app/App.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/progress/PrefKeys.h"

#include <sstream>
#include <string>
#include <vector>

namespace qv::game {
namespace {

// These tests follow an input script from text to effect. ParseInputScript turns the text into a
// list of InputScriptLine or an error naming the line, and the parse tests look at those fields
// and messages. The run tests hand the list to an InputScriptRunner in a small scene, step frames,
// and then read the recorded clicks, the saved values, the error text and the exit code. Input,
// the store and the exit code are shared by the whole process, so the fixture resets them before
// and after each test.
TEST(InputScriptParse, ReadsEveryLineKind) {
    // The odd spacing is deliberate: a carriage return, indentation, double spaces inside a text
    // and blanks at line ends each have an expectation below.
    const char* script = "# a comment, then a blank line\n"
                         "\n"
                         "at 5 press ButtonBuy\r\n"
                         "at +3 key Enter\n"
                         "at +1 key PadA 4\n"
                         "at 20 drag 10 20 300.5 20 8\n"
                         "at +0 type Zoé  M\n"
                         "await RestartOrNextLevelGame1 90.5\n"
                         "await ExitGame\n"
                         "at +2 expect NamePlayer Jo Ann\n"
                         "at +2 expect RateGame \n"
                         "  at 400 quit  \n"
                         "at +1 key Tab until ButtonBuy\n"
                         "at +1 clipboard Zoé  M \n"
                         "at +1 screenshot /tmp/flow one.png\n";
    std::vector<InputScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ParseInputScript(script, lines, error)) << error;
    // Fifteen lines of text less the comment and the blank one.
    ASSERT_EQ(lines.size(), 13u);
    using Kind = InputScriptLine::Kind;
    EXPECT_EQ(lines[0].kind, Kind::Press);
    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[0].name, "ButtonBuy") << "a Windows line end is not part of the name";
    EXPECT_FALSE(lines[0].relative);
    EXPECT_TRUE(lines[1].relative);
    // A relative line keeps its bare offset, 3 and not 5 + 3 = 8; `relative` says how to read it.
    EXPECT_EQ(lines[1].frame, 3);
    EXPECT_EQ(lines[1].keyCode, static_cast<int>(Key::Enter));
    // `pad` tells which enum `keyCode` belongs to: GamepadButton here, Key on the line before.
    EXPECT_TRUE(lines[2].pad);
    EXPECT_EQ(lines[2].keyCode, static_cast<int>(GamepadButton::A));
    EXPECT_EQ(lines[2].hold, 4);
    EXPECT_EQ(lines[3].x2, 300.5f);
    // The drag's N frames are kept in `hold`, the same field that holds how long a key is down.
    EXPECT_EQ(lines[3].hold, 8);
    EXPECT_EQ(lines[4].text, "Zoé  M") << "typed text keeps its inner spaces";
    EXPECT_EQ(lines[5].seconds, 90.5f);
    EXPECT_EQ(lines[6].seconds, 600.0f) << "await waits 600 s unless told";
    EXPECT_EQ(lines[7].text, "Jo Ann");
    // The script has "expect RateGame" with nothing but a space after it, which asks for an empty
    // value. Without any key, expect is refused, as the table of bad lines shows.
    EXPECT_EQ(lines[8].text, "") << "an empty value is a value";
    EXPECT_EQ(lines[9].kind, Kind::Quit);
    EXPECT_EQ(lines[10].until, "ButtonBuy");
    EXPECT_EQ(lines[11].kind, Kind::Clipboard);
    EXPECT_EQ(lines[11].text, "Zoé  M") << "the clipboard takes the rest of the line, as type does";
    EXPECT_EQ(lines[12].kind, Kind::Screenshot);
    EXPECT_EQ(lines[12].text, "/tmp/flow one.png");
}

TEST(InputScriptParse, AByteOrderMarkAtTheStartIsSkipped) {
    std::vector<InputScriptLine> lines;
    std::string error;
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: joined up, the "a" of "at" would become part of \xBF.
    ASSERT_TRUE(ParseInputScript("\xEF\xBB\xBF"
                                 "at 5 key Enter\nat 10000000 quit\n",
                                 lines, error))
        << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].frame, 5);
    EXPECT_EQ(lines[1].frame, 10000000) << "the largest frame is accepted";
    // Only at the start of the file: anywhere else it is no line kind.
    EXPECT_FALSE(ParseInputScript("at 5 key Enter\n\xEF\xBB\xBF"
                                  "at 6 quit\n",
                                  lines, error));
}

TEST(InputScriptParse, RefusesABadLineWithItsNumber) {
    // Some rows look right but are one step too far: 10000001 is one past the largest frame, 11
    // one past the most fingers. 9223372036854775807 is the largest signed 64-bit number, and
    // added to an earlier frame it would overflow, so offsets have the same limit as frames. In
    // "press Two Names" the second word is taken as the finger count, hence that message.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"press ButtonBuy", "lines begin with at or await"},
        {"at press ButtonBuy", "at takes a frame"},
        {"at -3 press ButtonBuy", "at takes a frame"},
        {"at +x key Enter", "at takes a frame"},
        {"at 5", "a frame is followed by"},
        {"at 5 jump", "\"jump\" is no action"},
        {"at 5 press", "press takes one button name"},
        {"at 5 press Two Names", "press NAME FINGERS takes 1 to 10 fingers"},
        {"at 5 press Buy 11", "press NAME FINGERS takes 1 to 10 fingers"},
        {"at 5 press Buy 2 more", "press takes one button name and how many fingers"},
        {"at 5 key Escape", "\"Escape\" is no key"},
        {"at 5 key Enter 0", "held for a whole number of frames"},
        {"at 5 key Tab until", "until BUTTON takes one button name"},
        {"at 5 key Tab until A B", "until BUTTON takes one button name"},
        {"at 5 drag 1 2 3", "drag takes X1 Y1 X2 Y2 N"},
        {"at 5 drag 1 2 3 4 0", "N frames from 1 to 3600"},
        // Counts past what a run could use are refused, not allocated for or wrapped round.
        {"at 5 drag 1 2 3 4 100000000", "N frames from 1 to 3600"},
        {"at 5 key Enter 10000001", "held for a whole number of frames, 1 to 10000000"},
        {"at +9223372036854775807 quit", "at takes a frame: a whole number from 0 to 10000000"},
        {"at 99999999999999999999 quit", "at takes a frame"},
        {"at 10000001 quit", "at takes a frame"},
        {"await ExitGame 1e9", "at most 86400"},
        {"await ExitGame inf", "at most 86400"},
        {"at 5 drag 1 2 3 nan 4", "drag takes X1 Y1 X2 Y2 N"},
        {"at 5 type", "type takes the text"},
        {"at 5 expect", "expect takes a saved key"},
        {"at 5 expect Coins 3", "\"Coins\" is not a key the game saves"},
        {"at 5 quit now", "quit takes nothing more"},
        {"await", "await takes a button name"},
        {"await ExitGame 0", "above 0"},
        {"await ExitGame soon", "above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<InputScriptLine> lines;
        std::string error;
        const std::string script = std::string("at 1 key Tab\n# fine so far\n") + c.line + "\nat 9 quit\n";
        ASSERT_FALSE(ParseInputScript(script, lines, error));
        // rfind with position 0 can match only at the start, so this asks whether the error begins
        // with the line number.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A canvas with two buttons named ExitGame, one ButtonBuy and a text field. Every button logs its
// click, and buying and submitting a name also save a value, so a script can check its own effect
// with `expect`.
class InputScriptRun : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Reset();
        Ui::SetScreenSize(1920, 1080);
        PrefStore::Main().Reset();
        // A test that expects a failed run leaves code 4 behind, and the next one must not start
        // with it.
        App::SetExitCode(0);
        SceneObject* canvas = Scene::Create("Canvas");
        canvas->Add<Canvas>();
        // The pause panel's "ExitGame" hidden, the results' one shown: a press takes the shown one.
        hiddenExit = NewButton(*canvas, "ExitGame", 100, 100);
        hiddenExit->object().SetActive(false);
        shownExit = NewButton(*canvas, "ExitGame", 900, 100);
        buy = NewButton(*canvas, "ButtonBuy", 100, 600);
        // Added to the logging listener from NewButton, so one press both records a click and
        // saves the 1500 that scripts expect.
        buy->AddListener([] { PrefStore::Main().SetInt(PrefKeys::Coin, 1500); });
        SceneObject* f = Scene::Create("inputField", &canvas->transform());
        auto* r = f->Add<UiRect>();
        r->SetAnchor({0, 0});
        r->anchoredPosition = {900, 600};
        r->SetSize(600, 80);
        field = f->Add<TextField>();
        field->onSubmit = [](const std::string& name) {
            PrefStore::Main().SetString(PrefKeys::NamePlayer, name);
        };
    }
    void TearDown() override {
        // The listeners hold a pointer to this fixture and the runner one to `err`, so the scene
        // is emptied while both still exist.
        Scene::Clear();
        Input::ForceTouch(false);
        PrefStore::Main().Reset();
        App::SetExitCode(0);
        HeadlessScene::TearDown();
    }
    Button* NewButton(SceneObject& canvas, const char* name, float x, float y) {
        SceneObject* o = Scene::Create(name, &canvas.transform());
        auto* r = o->Add<UiRect>();
        r->SetAnchor({0, 0});
        r->anchoredPosition = {x, y};
        r->SetSize(300, 120);
        o->Add<Image>();
        auto* b = o->Add<Button>();
        // Compares with `hiddenExit` at the time of the click: while this runs for the hidden
        // button, the member is not yet assigned. `name` is kept as a bare pointer, so it must be
        // a string literal or live as long as the button.
        b->AddListener(
            [this, name, b] { clicks.push_back(std::string(name) + (b == hiddenExit ? "(hidden)" : "")); });
        return b;
    }
    /// Runs the script until its last line has run (at most `frames` frames), then three more frames.
    void Play(const std::string& script, bool touch, int frames = 200) {
        std::vector<InputScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParseInputScript(script, lines, error)) << error;
        // Stays in the scene after Play returns. A test that plays twice removes it by this object
        // name first, so that two runners are not present together.
        auto* runner = Scene::Create("InputScript")->Add<InputScriptRunner>();
        runner->lines = lines;
        runner->fileName = "flow.txt";
        runner->touch = touch;
        runner->err = &err;
        // Input and the runner have to agree on touch or mouse, so both get the same value.
        Input::ForceTouch(touch);
        // Ends when all lines are done, when the runner has reported an error, or at the frame
        // limit. Play reports nothing about which it was; the tests see it from `err` and the
        // results.
        for (int i = 0; i < frames && runner->linesDone() < lines.size() && err.str().empty(); ++i)
            Frames(1);
        // A script may end with a press, and the tests read `clicks` straight after Play, so these
        // frames let input still under way arrive.
        Frames(3);
    }

    // Not owned: these point to components in the scene and are no longer valid once TearDown has
    // cleared it.
    Button* hiddenExit = nullptr;
    Button* shownExit = nullptr;
    Button* buy = nullptr;
    TextField* field = nullptr;
    std::vector<std::string> clicks;
    // Collects over several Play calls in one test. Text left in it would stop the next Play at
    // once, so it has to be emptied before another script runs.
    std::ostringstream err;
};

TEST_F(InputScriptRun, PressesTypesAndChecksByMouseAndByTouch) {
    const std::string script = "at 2 press ButtonBuy\n"
                               "at +3 expect Coin 1500\n"
                               "at +1 press inputField\n"
                               "await ExitGame 5\n"
                               "at +2 type Zoé\n"
                               "at +2 key Enter\n"
                               "at +3 expect NamePlayer Zoé\n"
                               "at +1 press ExitGame\n";
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "mouse");
        // Both passes play the same script, so the traces of the mouse pass are wiped first: a
        // Coin of 1500 still in the store would meet the touch pass's expectation without any
        // press.
        clicks.clear();
        field->SetText("");
        PrefStore::Main().Reset();
        Play(script, touch);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(App::exitCode(), 0);
        // The text field is pressed as well but is no Button and logs nothing. A press that
        // reached the wrong ExitGame would show as "ExitGame(hidden)".
        EXPECT_EQ(clicks, (std::vector<std::string>{"ButtonBuy", "ExitGame"}));
        EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::NamePlayer), "Zoé");
        EXPECT_EQ(Input::HasTouch(), touch);
        Remove(Scene::FindObject("InputScript"));
        Frames(1);
    }
}

TEST_F(InputScriptRun, TheClipboardLinePutsTextThatCtrlVPastes) {
    field->SetText("");
    // With each offset counted from the line before, Ctrl goes down at frame 3 for 4 frames, V
    // follows at 4 while it is still held, and Enter comes at 8, after its release.
    Play("at 1 press inputField\n"
         "at +1 clipboard Zoé Q\n"
         "at +1 key LeftCtrl 4\n"
         "at +1 key V\n"
         "at +4 key Enter\n"
         "at +3 expect NamePlayer Zoé Q\n",
         false);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(Input::ClipboardText(), "Zoé Q");
    EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::NamePlayer), "Zoé Q");
    Remove(Scene::FindObject("InputScript"));
    Frames(1);
}

TEST_F(InputScriptRun, KeysTapUntilTheFocusIsOnTheButtonNamed) {
    Play("at 1 key Tab until ButtonBuy\nat +1 key Enter\nat +3 expect Coin 1500\n", false);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(clicks, (std::vector<std::string>{"ButtonBuy"}));
    Remove(Scene::FindObject("InputScript"));
    Frames(1);
    // No button has this name, so the tapping has to give up by itself. Thirty taps need more
    // frames than the other scripts, hence a limit of 400 instead of 200.
    Play("at 1 key Tab until Nowhere\n", false, 400);
    EXPECT_NE(err.str().find("30 taps of Tab left the focus on"), std::string::npos) << err.str();
    EXPECT_EQ(App::exitCode(), 4);
}

TEST_F(InputScriptRun, AFailedExpectationOrAwaitEndsTheRunWithCodeFourAndTheLine) {
    const struct {
        const char* script;
        const char* says;
    } cases[] = {
        {"at 1 expect Coin 5\n", "line 1: expected Coin = \"5\", the game has \"0\""},
        {"at 1 expect NamePlayer Bob\n", "the game has \"\""},
        {"await Nowhere 0.5\n", "line 1: button \"Nowhere\" was not shown and interactable within 0.5 s"},
        {"at 1 press Nowhere\n", "no shown, interactable button \"Nowhere\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The rows share the stream and the exit code: without these resets, the message and the
        // code 4 of one row could pass for those of the next.
        err.str("");
        App::SetExitCode(0);
        std::vector<InputScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParseInputScript(c.script, lines, error));
        auto* runner = Scene::Create("InputScript")->Add<InputScriptRunner>();
        runner->lines = lines;
        runner->fileName = "flow.txt";
        runner->err = &err;
        // Runs a fixed number of frames instead of watching for the end; it must be enough for the
        // slowest row, the await of half a second.
        Frames(60);
        EXPECT_TRUE(App::quitRequested());
        EXPECT_EQ(App::exitCode(), 4);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        // The message names the script file as well as the line, taken from the `fileName` given
        // to the runner above.
        EXPECT_NE(err.str().find("flow.txt"), std::string::npos);
        Remove(&runner->object());
        Frames(1);
    }
}

} // namespace
} // namespace qv::game
