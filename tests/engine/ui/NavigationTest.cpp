// Playing the interface without a pointer, and with several fingers: the back key's one taker, focus
// moved by keys and pads, side steps, and buttons held by more than one finger.

#include "engine/ui/Navigation.h"

#include "support/HeadlessScene.h"

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ClosablePanel.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"

#include <string>
#include <vector>

namespace qv {
namespace {

// Fixture for the tests below. The screen is set to the canvas's reference size, 1920 by 1080, so
// the coordinates given to widgets are also the ones given to fingers and clicks. Buttons made
// through NewButton report into clicks by name, which lets a test check both which button ran and
// in what order.
class NavigationTest : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Reset();
        Ui::SetScreenSize(1920, 1080);
        _canvas = Scene::Create("Canvas");
        _canvas->Add<Canvas>();
    }
    // The scripted device goes first, so it is gone before the input is reset, and the focus is
    // cleared before the base teardown runs, while the buttons it may point at are still the
    // test's own.
    void TearDown() override {
        _device.reset();
        Ui::SetFocus(nullptr);
        HeadlessScene::TearDown();
        Input::Reset();
    }
    // Anchors the widget at its parent's top left, so x and y count from there and nested offsets
    // add up: a button at 50, 250 in a dialog at 600, 300 starts at 650, 550 on screen.
    static SceneObject* Widget(SceneObject& parent, const std::string& name, float x, float y, float w,
                               float h) {
        SceneObject* o = Scene::Create(name, &parent.transform());
        auto* r = o->Add<UiRect>();
        r->SetAnchor({0, 0});
        r->anchoredPosition = {x, y};
        r->SetSize(w, h);
        return o;
    }
    // Makes a button of 200 by 100 pixels; tests pick their touch points by that size. The
    // listener keeps its own copy of the name but points at the fixture.
    Button* NewButton(SceneObject& parent, const std::string& name, float x, float y) {
        SceneObject* o = Widget(parent, name, x, y, 200, 100);
        o->Add<Image>();
        auto* b = o->Add<Button>();
        b->AddListener([this, name] { clicks.push_back(name); });
        return b;
    }
    /// A full-screen panel that the back key closes, with its backdrop catching the pointer.
    SceneObject* NewPanel(const std::string& name, std::function<void()> onClose = nullptr) {
        SceneObject* p = Widget(*_canvas, name, 0, 0, 1920, 1080);
        p->Add<Image>()->blocksPointer = true;
        // A null onClose is a case of its own: the back key then hides the panel. With a callback
        // the panel stays shown unless the callback or the test hides it.
        p->Add<ClosablePanel>()->onClose = std::move(onClose);
        return p;
    }
    // Made on first use and shared for the rest of the test, so its frame count runs on. Steps
    // scripted later have to use frame numbers that are still ahead.
    ScriptedInput& Device() {
        if (!_device)
            _device = std::make_unique<ScriptedInput>();
        return *_device;
    }
    /// Taps `key` and runs the two frames of the tap; true when the scene's own back rule ran.
    bool Tap(Key key) {
        Device().TapKey(key);
        Frames(1);
        // Read between the two frames, because the flag holds for one frame; after the second it
        // would be false whatever happened.
        const bool back = Ui::BackPressed();
        Frames(1);
        return back;
    }
    bool TapPad(GamepadButton button) {
        Device().PressButton(button);
        Frames(1);
        const bool back = Ui::BackPressed();
        Device().ReleaseButton(button);
        // This frame sees the release, so the same button can be pressed afresh by the next call.
        Frames(1);
        return back;
    }
    // Gives an empty string when nothing has the focus, so a comparison by name needs no null
    // check.
    std::string Focused() const {
        const Button* b = Ui::FocusedButton();
        return b ? b->object().name : "";
    }

    SceneObject* _canvas = nullptr;
    std::vector<std::string> clicks;
    std::unique_ptr<ScriptedInput> _device;
};

TEST_F(NavigationTest, OneBackPressHasOneTakerTheTopMost) {
    int closedLower = 0, closedUpper = 0, cancelled = 0;
    SceneObject* lower = NewPanel("Lower", [&] { ++closedLower; });
    SceneObject* upper = NewPanel("Upper", [&] { ++closedUpper; });
    auto* field = Widget(*upper, "Name", 100, 100, 600, 80)->Add<TextField>();
    field->onCancel = [&] { ++cancelled; };
    field->Focus();

    // False here means that something took the press before the scene's own rule could.
    EXPECT_FALSE(Tap(Key::Back));
    EXPECT_EQ(cancelled, 1) << "the field being typed in takes the first press";
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(closedUpper + closedLower, 0);

    EXPECT_FALSE(Tap(Key::Back));
    EXPECT_EQ(closedUpper, 1) << "then the panel drawn last";
    EXPECT_EQ(closedLower, 0);
    // The callback just counts, so the panel is hidden by hand. Left shown, it would stay on top
    // and take the next press as well.
    upper->SetActive(false);

    EXPECT_FALSE(Tap(Key::Back));
    EXPECT_EQ(closedLower, 1);
    EXPECT_EQ(closedUpper, 1);
    lower->SetActive(false);

    EXPECT_TRUE(Tap(Key::Back)) << "with nothing open the scene's own rule runs";
    // Tap has already run a second frame, which is what drops the flag.
    EXPECT_FALSE(Ui::BackPressed()) << "for that frame only";

    SceneObject* plain = NewPanel("Plain");
    EXPECT_FALSE(Tap(Key::Back));
    EXPECT_FALSE(plain->activeSelf()) << "a panel without its own close hides itself";
    // Still one: after losing the focus the field took none of the later presses.
    EXPECT_EQ(cancelled, 1);
}

TEST_F(NavigationTest, PadBIsBackOnlyWhereButtonsWaitAndStartAlways) {
    EXPECT_FALSE(TapPad(GamepadButton::B)) << "no button on screen: B is left to the game (the brake)";
    // Start needs no button on screen, unlike B in the check before it.
    EXPECT_TRUE(TapPad(GamepadButton::Start));
    NewButton(*_canvas, "Play", 100, 100);
    EXPECT_TRUE(TapPad(GamepadButton::B));
    Button* hud = NewButton(*_canvas, "Hud", 400, 100);
    hud->navigable = false;
    // With Play hidden, the button that takes no focus is the last one shown, so the next press
    // tests that flag alone.
    _canvas->FindChild("Play")->SetActive(false);
    EXPECT_FALSE(TapPad(GamepadButton::B)) << "buttons that take no focus do not make B a back key";
}

TEST_F(NavigationTest, KeysAndPadMoveTheFocusOverShownInteractableButtonsAndPressIt) {
    // A grid:  A B
    //          C D(off)    E hidden, F covered below a panel that takes no back press
    NewButton(*_canvas, "A", 100, 100);
    NewButton(*_canvas, "B", 500, 100);
    NewButton(*_canvas, "C", 100, 400);
    NewButton(*_canvas, "D", 500, 400)->interactable = false;
    NewButton(*_canvas, "E", 900, 100)->object().SetActive(false);
    NewButton(*_canvas, "F", 1500, 900);
    // Covers x 1400 to 1900 and y 800 to 1080, which holds all of F (1500 to 1700 by 900 to 1000).
    // It is made after F, so it is drawn above it, and it blocks the pointer.
    Widget(*_canvas, "Cover", 1400, 800, 500, 280)->Add<Image>()->blocksPointer = true;

    EXPECT_FALSE(Tap(Key::Enter));
    EXPECT_EQ(Focused(), "A") << "the first key only shows the focus";
    EXPECT_TRUE(clicks.empty());
    // Each row starts from the focus the row before it left, so the order of rows matters.
    // Key::None marks a row played on the pad, and GamepadButton::Count fills the pad field of a
    // row played by key.
    const struct {
        const char* how;
        Key key;
        GamepadButton pad;
        const char* focus;
    } steps[] = {
        {"right", Key::Right, GamepadButton::Count, "B"},
        {"right again: E is hidden", Key::Right, GamepadButton::Count, "B"},
        {"down: D takes no focus, C is nearest", Key::Down, GamepadButton::Count, "C"},
        {"d-pad up", Key::None, GamepadButton::DpadUp, "A"},
        {"tab: drawing order", Key::Tab, GamepadButton::Count, "B"},
        {"tab wraps past the covered F", Key::Tab, GamepadButton::Count, "C"},
        {"tab", Key::Tab, GamepadButton::Count, "A"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.how);
        s.key != Key::None ? Tap(s.key) : TapPad(s.pad);
        EXPECT_EQ(Focused(), s.focus);
    }
    // The last row left the focus on A. Enter, pad A and Space then press it once each, which
    // gives three clicks.
    Tap(Key::Enter);
    TapPad(GamepadButton::A);
    Tap(Key::Space);
    EXPECT_EQ(clicks, (std::vector<std::string>{"A", "A", "A"}));

    // The focused button hidden: the focus moves at once to the nearest one left.
    _canvas->FindChild("A")->SetActive(false);
    // From A at 100, 100 the button C is 300 pixels down and B is 400 across, so C is the nearer
    // one.
    Frames(1);
    EXPECT_EQ(Focused(), "C");
    Ui::SetFocus(nullptr);
}

TEST_F(NavigationTest, APanelOpenedOverButtonsTakesTheFocus) {
    NewButton(*_canvas, "Play", 100, 100);
    // Nothing has the focus yet, so this key shows it on Play and moves nothing.
    Tap(Key::Down);
    ASSERT_EQ(Focused(), "Play");
    SceneObject* panel = NewPanel("Mode");
    NewButton(*panel, "Career", 800, 500);
    NewButton(*panel, "Quick", 800, 700);
    // The panel opened without any key being pressed; one frame is enough for the focus to move
    // into it.
    Frames(1);
    EXPECT_EQ(Focused(), "Career") << "the first button of the top-most panel";
    Tap(Key::Down);
    Tap(Key::Enter);
    // One entry proves two things: Down moved from Career to Quick inside the panel, and Play
    // under it was not pressed.
    EXPECT_EQ(clicks, (std::vector<std::string>{"Quick"}));
    panel->SetActive(false);
    Frames(1);
    EXPECT_EQ(Focused(), "Play") << "closing the panel gives the focus back where it was";

    // A button replaced by another in its place (buy, then start) hands it the focus.
    Button* start = NewButton(*_canvas, "Start", 1500, 800);
    start->object().SetActive(false);
    Button* buy = NewButton(*_canvas, "Buy", 1500, 800);
    // Runs after the listener from NewButton, so the click is recorded before the buttons swap.
    // Start sits exactly where Buy was, far from Play, which is why the focus lands on it.
    buy->AddListener([&] {
        buy->object().SetActive(false);
        start->object().SetActive(true);
    });
    Ui::SetFocus(buy);
    Tap(Key::Enter);
    Frames(1);
    EXPECT_EQ(Focused(), "Start");
    Ui::SetFocus(nullptr);
}

TEST_F(NavigationTest, SideStepsComeFromLeftRightKeysOnlyForALiveTakerAndFromShoulders) {
    NewButton(*_canvas, "A", 100, 100);
    NewButton(*_canvas, "B", 500, 100);
    Button* taker = NewButton(*_canvas, "Showroom", 100, 700);
    // Takes no focus itself, so moving with Left and Right can land on A or B alone.
    taker->navigable = false;
    Ui::SetFocus(_canvas->FindChild("A")->Get<Button>());
    // Reads the step after the first frame and then runs another to finish the tap. Tap cannot be
    // used here, as it returns the back flag.
    auto stepOf = [&](Key key) {
        Device().TapKey(key);
        Frames(1);
        const int s = Ui::SideStep();
        Frames(1);
        return s;
    };
    EXPECT_EQ(stepOf(Key::Right), 0) << "no taker: Right moves the focus";
    EXPECT_EQ(Focused(), "B");
    Ui::SetSideStepTaker(taker);
    EXPECT_EQ(stepOf(Key::Left), -1);
    EXPECT_EQ(Focused(), "B") << "a live taker keeps Left/Right for itself";
    EXPECT_EQ(stepOf(Key::Right), 1);
    taker->SetEnabled(false);
    EXPECT_EQ(stepOf(Key::Left), 0) << "a switched-off taker gives the keys back to the focus";
    EXPECT_EQ(Focused(), "A");
    // The taker is still registered but switched off at this point, so the step below shows that
    // shoulders do not need a live one.
    Device().PressButton(GamepadButton::RightShoulder);
    Frames(1);
    EXPECT_EQ(Ui::SideStep(), 1) << "shoulders always step";
    Device().ReleaseButton(GamepadButton::RightShoulder);
    Frames(1);
    // The taker is held by Ui and not by this fixture, whose TearDown names just the focus, so the
    // test lets go of its button here.
    Ui::SetSideStepTaker(nullptr);
    Ui::SetFocus(nullptr);
}

TEST_F(NavigationTest, TwoFingersHoldTwoButtonsAtOnceAndEachClicksItsOwn) {
    Button* pedal = NewButton(*_canvas, "Accelerate", 1500, 800);
    Button* left = NewButton(*_canvas, "SteerLeft", 100, 800);
    Button* pause = NewButton(*_canvas, "PauseGame", 1600, 50);
    ScriptedInput& d = Device();
    // The arguments are the frame, the finger's number and the position. The pedal spans x 1500 to
    // 1700 and the left button 100 to 300, so both fingers start inside their own button.
    d.FingerDownAt(0, 1, {1600, 850});
    d.FingerDownAt(1, 2, {200, 850});
    Frames(2);
    EXPECT_TRUE(pedal->held());
    EXPECT_TRUE(left->held());
    EXPECT_EQ(pedal->state(), ButtonState::Pressed);
    // The steering thumb slides off its button; a third finger taps pause meanwhile.
    d.FingerMoveAt(2, 2, {700, 850});
    d.FingerDownAt(2, 3, {1700, 100});
    // Down in frame 2 and up in frame 3, while finger 1 stays on the pedal; the pedal must not
    // lose its hold to this tap.
    d.FingerUpAt(3, 3, {1700, 100});
    Frames(2);
    EXPECT_TRUE(pedal->held());
    EXPECT_FALSE(left->held());
    EXPECT_EQ(clicks, (std::vector<std::string>{"PauseGame"})) << "a later finger presses buttons too";
    d.FingerUpAt(4, 1, {1600, 850});
    d.FingerUpAt(4, 2, {700, 850});
    Frames(2);
    EXPECT_FALSE(pedal->held());
    EXPECT_EQ(clicks, (std::vector<std::string>{"PauseGame", "Accelerate"}))
        << "the pedal's finger came up on it: a click; the slid-off one is none";
    EXPECT_FALSE(pause->held());
}

TEST_F(NavigationTest, FindShownButtonTakesTheShownInteractableOneOfItsName) {
    // The two panels split the screen at x 960, so neither covers the other and just the shown and
    // interactable states decide the result.
    SceneObject* pausePanel = Widget(*_canvas, "Pause", 0, 0, 960, 1080);
    SceneObject* results = Widget(*_canvas, "Results", 960, 0, 960, 1080);
    Button* pauseExit = NewButton(*pausePanel, "ExitGame", 100, 100);
    Button* resultsExit = NewButton(*results, "ExitGame", 100, 100);
    pausePanel->SetActive(false);
    // The hidden button was made first, so a search that stopped at the first matching name would
    // return the wrong one.
    EXPECT_EQ(Ui::FindShownButton("ExitGame"), resultsExit);
    resultsExit->interactable = false;
    // One match is hidden and the other is not interactable; with no match left the result is
    // null, not the nearest miss.
    EXPECT_EQ(Ui::FindShownButton("ExitGame"), nullptr);
    pausePanel->SetActive(true);
    EXPECT_EQ(Ui::FindShownButton("ExitGame"), pauseExit);
}

TEST_F(NavigationTest, OnePressRunsItsOperationOnceHoweverManyFingersOrKeysLandOnIt) {
    Button* buy = NewButton(*_canvas, "Buy", 1500, 800);
    ScriptedInput& d = Device();
    d.FingerDownAt(0, 1, {1550, 850});
    d.FingerDownAt(0, 2, {1650, 850});
    d.FingerUpAt(1, 1, {1550, 850});
    d.FingerUpAt(1, 2, {1650, 850});
    // Both fingers go down in frame 0 and come up in frame 1. The third frame would show a second
    // click that arrived late.
    Frames(3);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Buy"})) << "two fingers up on it in one frame";

    clicks.clear();
    // Enter presses the focused button, so without this the key would not aim at Buy and the clash
    // would not be tested.
    Ui::SetFocus(buy);
    // Counted from d.frame(), because the script has already run three frames. The finger comes up
    // in the same frame in which Enter goes down.
    d.FingerDownAt(d.frame(), 3, {1550, 850});
    d.FingerUpAt(d.frame() + 1, 3, {1550, 850});
    d.PressKeyAt(d.frame() + 1, Key::Enter);
    d.ReleaseKeyAt(d.frame() + 2, Key::Enter);
    Frames(4);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Buy"})) << "a finger and Enter in one frame";

    clicks.clear();
    d.FingerDownAt(d.frame(), 4, {1550, 850});
    d.FingerUpAt(d.frame() + 1, 4, {1550, 850});
    // The second tap starts one frame after the first ended. Merging presses must stop at the
    // frame, or this tap would be lost.
    d.FingerDownAt(d.frame() + 2, 5, {1550, 850});
    d.FingerUpAt(d.frame() + 3, 5, {1550, 850});
    Frames(5);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Buy", "Buy"})) << "two taps are two presses";
    Ui::SetFocus(nullptr);
}

// A modal screen over buttons, a closable panel and a carousel that takes Left/Right: nothing below
// it is reached by the pointer, a finger, the focus, a side step or the back key.
TEST_F(NavigationTest, TheTopScreenOwnsTheInput) {
    int closedBelow = 0;
    SceneObject* belowPanel = NewPanel("Below", [&] { ++closedBelow; });
    Button* under = NewButton(*belowPanel, "Under", 100, 100);
    // Spans 600 to 1400 by 300 to 700, so the panel's button and the top bar stay in plain view
    // outside it. They are cut off by the modal rule, not by being covered.
    SceneObject* top = Widget(*_canvas, "Dialog", 600, 300, 800, 400);
    top->Add<Modal>();
    Button* stay = NewButton(*top, "Stay", 50, 250);
    NewButton(*top, "Exit", 550, 250);
    // Drawn after the dialog, yet under it: a modal owns the input whatever is not modal.
    NewButton(*_canvas, "TopBar", 1600, 50);
    Button* carousel = NewButton(*_canvas, "Showroom", 100, 700);
    carousel->navigable = false;
    Ui::SetSideStepTaker(carousel);
    Frames(1);

    // This point is on Under, and the next click is on TopBar, which spans x 1600 to 1800 and y 50
    // to 150.
    Device().Click({150, 150});
    Frames(2);
    Device().Click({1650, 100});
    Frames(2);
    EXPECT_TRUE(clicks.empty()) << "a click outside the top screen presses nothing";
    EXPECT_FALSE(Ui::Reaches(carousel->object()));
    EXPECT_TRUE(Ui::Reaches(stay->object()));
    EXPECT_EQ(Ui::ButtonAt({150, 150}), nullptr);

    EXPECT_FALSE(Tap(Key::Right)) << "the first key only shows the focus";
    EXPECT_EQ(Focused(), "Stay");
    // Tapped by hand, since the side step has to be read between the two frames.
    Device().TapKey(Key::Right);
    Frames(1);
    EXPECT_EQ(Ui::SideStep(), 0) << "Left/Right move the focus inside the dialog, not the carousel";
    Frames(1);
    EXPECT_EQ(Focused(), "Exit");
    EXPECT_FALSE(Tap(Key::Left));
    EXPECT_EQ(Focused(), "Stay");
    Device().PressButton(GamepadButton::RightShoulder);
    Frames(1);
    EXPECT_EQ(Ui::SideStep(), 0) << "nor do the shoulders";
    Device().ReleaseButton(GamepadButton::RightShoulder);
    Frames(1);
    // Nothing in the dialog closes on back, yet the press is still not passed on.
    EXPECT_FALSE(Tap(Key::Back)) << "the scene's back rule does not run behind it";
    EXPECT_EQ(closedBelow, 0) << "nor does a panel under it close";
    EXPECT_FALSE(TapPad(GamepadButton::B));
    EXPECT_EQ(closedBelow, 0);

    // Switches off the component while the dialog's object stays shown, so the change below comes
    // from the modal rule alone.
    top->Get<Modal>()->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(Ui::Reaches(under->object()));
    EXPECT_FALSE(Tap(Key::Back));
    EXPECT_EQ(closedBelow, 1) << "without the dialog the panel is on top again";
    // Its callback just counts, so the panel is hidden by hand before Right is tried on the
    // carousel again.
    belowPanel->SetActive(false);
    Device().TapKey(Key::Right);
    Frames(1);
    EXPECT_EQ(Ui::SideStep(), 1);
    Frames(1);
    Ui::SetSideStepTaker(nullptr);
    Ui::SetFocus(nullptr);
}

} // namespace
} // namespace qv
