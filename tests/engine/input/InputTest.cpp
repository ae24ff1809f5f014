/*
 * Checks that key, pointer, pad, touch and text events become per-frame state. Events come from
 * two sources, ScriptedInput devices and the TestEvents functions that feed platform events, and
 * both end in the same static Input queries. The tests send events, run a frame and then read,
 * because a change shows once a frame has run. Down and up are edges that last one frame, while
 * held lasts from one to the other.
 */
#include "engine/input/Input.h"

#include "support/HeadlessScene.h"

#include "engine/input/InputTestEvents.h"
#include "engine/input/ScriptedInput.h"

#include <dlfcn.h>
#include <string>
#include <vector>

namespace qv {
namespace {

class InputTest : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Install();
        // Input is static and outlives a test, so it is reset here and again in TearDown to keep
        // key and device state from carrying over.
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        HeadlessScene::TearDown();
    }
    // One letter per frame: D down this frame, H held, U up this frame, '.' nothing ("DU" both).
    static std::string KeyTrace(Key key, int frames) {
        std::string out;
        for (int i = 0; i < frames; ++i) {
            // The frame runs before the reading, so the first letter shows what a script set for
            // frame 0.
            Frames(1);
            std::string f;
            if (Input::GetKeyDown(key))
                f += 'D';
            if (Input::GetKeyUp(key))
                f += 'U';
            // An edge hides the held state: in the frame of a press GetKey may be true too, but
            // only D is written.
            if (f.empty())
                f = Input::GetKey(key) ? "H" : ".";
            out += (i ? " " : "") + f;
        }
        return out;
    }
    // Writes the same letters as KeyTrace, taken from the pointer's down, up and held states.
    static std::string PointerTrace(int frames) {
        std::string out;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            std::string f;
            if (Input::PointerDown())
                f += 'D';
            if (Input::PointerUp())
                f += 'U';
            if (f.empty())
                f = Input::PointerHeld() ? "H" : ".";
            out += (i ? " " : "") + f;
        }
        return out;
    }
};

TEST_F(InputTest, HeadlessInputNeverLoadsTheWindowLibrary) {
    // Keys, pointer and pad of a headless run all come from scripted devices: the window library and
    // everything it depends on stay unloaded until a window is made.
    ScriptedInput script;
    script.PressKey(Key::Enter);
    script.SetAxis(GamepadAxis::LeftX, 1);
    script.PressButton(GamepadButton::A);
    Frames(3);
    EXPECT_EQ(Input::GamepadCount(), 1);
    EXPECT_FALSE(Input::HasTouch());
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so null shows it
    // was not loaded, and asking does not load it.
    EXPECT_EQ(dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<long, bool>> script; // frame, pressed
    // One entry per frame with a space between, in the form KeyTrace returns.
    const char* trace;
};

TEST_F(InputTest, ScriptedKeySequencesGiveDownHeldUpFrames) {
    const KeyCase cases[] = {
        {"press and hold", {{1, true}}, ". D H H H"},
        {"press then release", {{0, true}, {3, false}}, "D H H U ."},
        {"press and release in one frame", {{1, true}, {1, false}}, ". DU . . ."},
        {"second press while held is not a new down", {{0, true}, {2, true}}, "D H H H H"},
        {"release without press is nothing", {{1, false}}, ". . . . ."},
        {"press again after release", {{0, true}, {1, false}, {2, true}}, "D U D H H"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Input::Reset();
        // Frame 0 in the script is the next frame to run here, however many frames the earlier
        // rows used.
        ScriptedInput script;
        for (auto [frame, pressed] : c.script)
            pressed ? script.PressKeyAt(frame, Key::Space) : script.ReleaseKeyAt(frame, Key::Space);
        EXPECT_EQ(KeyTrace(Key::Space, 5), c.trace);
        EXPECT_FALSE(Input::GetKey(Key::A)) << "other keys stay up";
    }
}

TEST_F(InputTest, TapKeyIsDownOneFrameThenUp) {
    ScriptedInput script;
    script.TapKey(Key::Back);
    EXPECT_EQ(KeyTrace(Key::Back, 3), "D U .");
}

TEST_F(InputTest, ScriptedPointerClickAndDrag) {
    ScriptedInput script;
    script.PressPointerAt(1, {100, 50});
    script.MovePointerAt(2, {130, 60});
    script.ReleasePointerAt(4, {140, 70});
    // Two frames cover script frames 0 and 1, so the press is read in its own frame. The next call
    // runs frame 2, and the last pair runs 3 and 4.
    Frames(2);
    EXPECT_TRUE(Input::PointerDown());
    EXPECT_EQ(Input::PointerPosition(), Vec2(100, 50));
    Frames(1);
    EXPECT_TRUE(Input::PointerHeld());
    EXPECT_FALSE(Input::PointerDown());
    EXPECT_EQ(Input::PointerPosition(), Vec2(130, 60));
    Frames(2);
    EXPECT_TRUE(Input::PointerUp());
    EXPECT_FALSE(Input::PointerHeld());
    EXPECT_EQ(Input::PointerPosition(), Vec2(140, 70));

    // Without a frame number the click begins in the next frame and lets go in the one after.
    script.Click({5, 5});
    EXPECT_EQ(PointerTrace(3), "D U .");
}

TEST_F(InputTest, ScriptedPadAxesUseTheDeadZoneAndTriggersStayPositive) {
    ScriptedInput script;
    // 0.1 lies inside the dead zone and reads as exactly 0, while the full -1 on the other axis
    // comes through unchanged.
    script.SetAxis(GamepadAxis::LeftX, 0.1f);
    script.SetAxis(GamepadAxis::LeftY, -1.0f);
    script.SetAxis(GamepadAxis::RightTrigger, -0.5f);
    script.PressButton(GamepadButton::A);
    Frames(1);
    ASSERT_EQ(Input::GamepadCount(), 1);
    EXPECT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftY), -1.0f);
    EXPECT_EQ(Input::GetGamepadAxis(GamepadAxis::RightTrigger), 0.0f);
    EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::A));
    EXPECT_EQ(Input::GetGamepadAxis(GamepadAxis::LeftX, 3), 0.0f) << "absent pad reads 0";
    EXPECT_FALSE(Input::GetGamepadButton(GamepadButton::A, 3));
}

TEST_F(InputTest, TextTypedLastsOneFrame) {
    ScriptedInput script;
    script.TypeAt(0, "ab");
    // Text typed in one frame is joined in the order it was sent.
    script.TypeAt(0, "ç");
    Frames(1);
    EXPECT_EQ(Input::TextTyped(), "abç");
    Frames(1);
    EXPECT_EQ(Input::TextTyped(), "");
}

// The platform feeds real SDL events; Escape and the phone's back key are the same key, repeats are
// not new presses, and losing focus lets go of everything.
TEST_F(InputTest, SdlKeyEventsMapEscapeAndBackToOneKey) {
    using namespace Input::TestEvents;
    for (RawKey key : {RawKey::Escape, RawKey::PhoneBack}) {
        Input::Reset();
        KeyDown(key);
        Frames(1);
        EXPECT_TRUE(Input::GetKeyDown(Key::Back));
        // The second argument marks a repeat: it gives no new down edge and shows in
        // GetKeyRepeated instead.
        KeyDown(key, true);
        Frames(1);
        EXPECT_FALSE(Input::GetKeyDown(Key::Back)) << "a key repeat is not a new press";
        EXPECT_TRUE(Input::GetKeyRepeated(Key::Back)) << "but text editing sees it";
        EXPECT_TRUE(Input::GetKey(Key::Back));

        // No key-up is sent, so the release seen next comes from the loss of focus alone.
        FocusLost();
        Frames(1);
        EXPECT_TRUE(Input::GetKeyUp(Key::Back));
        EXPECT_FALSE(Input::GetKey(Key::Back));
    }
}

TEST_F(InputTest, SdlMouseAndFirstTouchDriveThePointer) {
    using namespace Input::TestEvents;
    MouseButton(kRightButton, true);
    Frames(1);
    EXPECT_FALSE(Input::PointerDown()) << "only the primary button";

    Input::SetWindowPixels(1000, 500);
    // Finger positions are fractions of the window, so (0.5, 0.5) in 1000 by 500 pixels is (500,
    // 250).
    Finger(7, FingerPhase::Down, 0.5f, 0.5f);
    Finger(8, FingerPhase::Down, 0.1f, 0.5f);
    Frames(1);
    EXPECT_TRUE(Input::PointerDown());
    EXPECT_EQ(Input::PointerPosition(), Vec2(500, 250));
    Finger(8, FingerPhase::Up, 0.1f, 0.5f);
    Frames(1);
    EXPECT_TRUE(Input::PointerHeld()) << "a second finger lifting does not release the pointer";
    Finger(7, FingerPhase::Up, 0.5f, 0.5f);
    Frames(1);
    EXPECT_TRUE(Input::PointerUp());
}

TEST_F(InputTest, RealAndScriptedDevicesAllCount) {
    // The autopilot's device drives the pad while the player's keys and an input script's device
    // still reach the game.
    using namespace Input::TestEvents;
    ScriptedInput autopilot;
    ScriptedInput script;
    autopilot.SetAxis(GamepadAxis::RightTrigger, 1);
    script.PressKey(Key::Enter);
    KeyDown(RawKey::W);
    Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(Key::W)) << "a real key";
    EXPECT_TRUE(Input::GetKeyDown(Key::Enter)) << "the script's key";
    EXPECT_EQ(Input::GetGamepadAxis(GamepadAxis::RightTrigger), 1.0f) << "the autopilot's pad";
    EXPECT_EQ(Input::GamepadCount(), 1) << "scripted devices share one pad";
}

TEST_F(InputTest, EveryFingerIsAContactAndTheFirstOneIsThePointer) {
    using namespace Input::TestEvents;
    Input::SetWindowPixels(1000, 500);
    Finger(7, FingerPhase::Down, 0.8f, 0.8f);
    Finger(8, FingerPhase::Down, 0.2f, 0.8f);
    Frames(1);
    ASSERT_EQ(Input::Contacts().size(), 2u);
    EXPECT_TRUE(Input::Contacts()[0].down && Input::Contacts()[1].down);
    EXPECT_EQ(Input::Contacts()[1].position, Vec2(200, 400));
    EXPECT_TRUE(Input::HasTouch());
    Finger(8, FingerPhase::Motion, 0.3f, 0.8f);
    Frames(1);
    EXPECT_FALSE(Input::Contacts()[1].down);
    EXPECT_EQ(Input::Contacts()[1].position, Vec2(300, 400));
    EXPECT_EQ(Input::PointerPosition(), Vec2(800, 400)) << "the second finger does not move the pointer";
    Finger(7, FingerPhase::Up, 0.8f, 0.8f);
    Frames(1);
    ASSERT_EQ(Input::Contacts().size(), 2u) << "listed in the frame it lifts";
    EXPECT_TRUE(Input::Contacts()[0].up);
    EXPECT_TRUE(Input::PointerUp());
    Frames(1);
    // The lifted finger is dropped one frame after its up, and finger 8 moves from index 1 to 0. A
    // contact has to be followed by its id, not by its index.
    ASSERT_EQ(Input::Contacts().size(), 1u);
    EXPECT_EQ(Input::Contacts()[0].id, 8);
    EXPECT_FALSE(Input::PointerHeld()) << "a finger down later does not become the pointer mid-touch";
}

TEST_F(InputTest, TextInputHookIsCalledOncePerChange) {
    std::vector<bool> calls;
    Input::SetTextInputHook([&](bool on) { calls.push_back(on); });
    Input::StartTextInput();
    // A second start changes nothing and must not reach the hook; the same goes for the second
    // stop.
    Input::StartTextInput();
    EXPECT_TRUE(Input::IsTextInputActive());
    Input::StopTextInput();
    Input::StopTextInput();
    // The hook holds a reference to calls, so it is removed before that vector goes out of scope.
    Input::SetTextInputHook(nullptr);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace qv
