// Presses at the wrong moment, as a hostile player makes them: two fingers on one button, keys and
// shoulders behind a dialog, back and keys while the menu fades. One press runs one operation, and the
// screen on top takes the input.

#include "MenuFixture.h"

#include "engine/app/App.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Image.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Ui.h"
#include "game/menus/Menu.h"

#include <gtest/gtest.h>

namespace qv::game::test {
namespace {

class PressesTest : public MenuFixture {
protected:
    void OpenReturningPlayer(int coins = 2000, int car = 0) {
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
        Prefs().SetString(PrefKeys::FirstElo, "OK");
        Prefs().SetInt(PrefKeys::Coin, coins);
        Prefs().SetInt(PrefKeys::MainIDSkin, car);
        OpenMenu();
    }
    static Vec2 CentreOf(std::string_view name) {
        Ui::Layout();
        const SceneObject* o = Find(name);
        const UiRect* r = o ? o->Get<UiRect>() : nullptr;
        return r ? r->rect().center() : Vec2(-1, -1);
    }
    /// Taps a key (down next frame, up the one after) and runs both frames.
    void Tap(Key key) {
        _hand.TapKey(key);
        Frames(2);
    }
    void TapPad(GamepadButton b) {
        _hand.PressButton(b);
        Frames(1);
        _hand.ReleaseButton(b);
        Frames(1);
    }
    static std::string Focused() {
        const Button* b = Ui::FocusedButton();
        return b ? b->object().name : "";
    }
    void TearDown() override {
        Ui::SetFocus(nullptr);
        MenuFixture::TearDown();
    }
    ScriptedInput _hand;
};

TEST_F(PressesTest, TwoFingersOnBuyBuyTheCarOnce) {
    OpenReturningPlayer(2000, 1); // car 1 costs 500
    const Vec2 at = CentreOf("ButtonBuy");
    _hand.FingerDownAt(_hand.frame(), 1, at);
    _hand.FingerDownAt(_hand.frame(), 2, at + Vec2(6, 0));
    _hand.FingerUpAt(_hand.frame() + 1, 1, at);
    _hand.FingerUpAt(_hand.frame() + 1, 2, at + Vec2(6, 0));
    Frames(3);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), 1500);
    EXPECT_EQ(Prefs().GetString(PrefKeys::Skin(1)), "OK");

    // A purchase asked for again (a tap that lands a frame late) finds the car owned and takes nothing.
    Menu::Instance->ButtonBuy();
    EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), 1500);
}

TEST_F(PressesTest, TheExitDialogOpensOnStayAndKeysMoveBetweenItsAnswers) {
    OpenReturningPlayer();
    TapPad(GamepadButton::Start);
    ASSERT_TRUE(Shown("panelExitGame"));
    TapPad(GamepadButton::A);
    EXPECT_EQ(Focused(), "ClosepanelExitGame") << "the first press shows the focus, on STAY";
    Tap(Key::Right);
    EXPECT_EQ(Focused(), "ExitGame") << "Right moves to EXIT instead of browsing the cars";
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 0);
    Tap(Key::Left);
    EXPECT_EQ(Focused(), "ClosepanelExitGame");
    TapPad(GamepadButton::A);
    EXPECT_FALSE(App::quitRequested()) << "Start, A, A stays in the game";
    EXPECT_FALSE(Shown("panelExitGame"));
}

TEST_F(PressesTest, NoKeyOrShoulderBrowsesTheCarsBehindADialog) {
    OpenReturningPlayer();
    for (const char* opener : {"PanelSetting", "exit"}) {
        SCOPED_TRACE(opener);
        if (std::string_view(opener) == "exit")
            TapPad(GamepadButton::Start);
        else
            Press(opener);
        Tap(Key::Right);
        TapPad(GamepadButton::RightShoulder);
        EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 0);
        TapPad(GamepadButton::Start); // closes it
        ASSERT_FALSE(Shown("panelSetting"));
        ASSERT_FALSE(Shown("panelExitGame"));
    }
    TapPad(GamepadButton::RightShoulder);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 1) << "with nothing on top the shoulders browse";
}

TEST_F(PressesTest, NothingPressedWhileTheMenuFadesInAndTheFadeOutIsDrawn) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    OpenMenuFirstFrame();
    ASSERT_TRUE(CoverShown());
    EXPECT_EQ(Ui::FindShownButton("PanelModeGames"), nullptr) << "the cover is on top";
    _hand.Click(CentreOf("PanelModeGames"));
    Frames(2);
    EXPECT_FALSE(Shown("panelModeGame"));
    // Leaving while the fade-in runs (as a race start from code would): the fade-out takes the cover
    // and is drawn to black, not switched off by the fade-in.
    Menu::Instance->EnterGameplayOffline();
    const Image* cover = Find("Transition")->Get<Image>();
    float alpha = 0;
    for (int i = 0; i < 58; ++i) {
        Frames(1);
        ASSERT_TRUE(cover->enabled()) << "frame " << i;
        EXPECT_GE(cover->color.a, alpha) << "frame " << i;
        alpha = cover->color.a;
    }
    EXPECT_GT(alpha, 0.9f);
}

TEST_F(PressesTest, BackAndKeysDuringTheFadeOutChangeNothingOfWhatLoads) {
    OpenReturningPlayer();
    Press("PanelModeGames");
    Press("CarreerButton");
    ASSERT_EQ(Prefs().GetInt(PrefKeys::BigModeGame), 0);
    Press("EnterGameplayOffline");
    Tap(Key::Back);
    EXPECT_TRUE(Shown("panelModeGame")) << "back during the fade closes no chooser";
    EXPECT_FALSE(Shown("panelExitGame")) << "nor opens the exit dialog";
    for (int i = 0; i < 4; ++i)
        Tap(Key::Tab);
    Tap(Key::Enter);
    TapPad(GamepadButton::A);
    Tap(Key::Right);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::BigModeGame), 0) << "no key moves the chosen kind of race";
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 0) << "nor the car";
    EXPECT_FALSE(App::quitRequested());
}

TEST_F(PressesTest, TheOfflineTabClosesAnOpenChooser) {
    OpenReturningPlayer();
    Press("PanelModeGames");
    for (const char* chooser : {"CarreerButton", "QuickRaceButton"}) {
        SCOPED_TRACE(chooser);
        Press(chooser);
        Press("OfflineButton");
        EXPECT_TRUE(Shown("OfflinePanel"));
        EXPECT_FALSE(Shown("CarreerPanel"));
        EXPECT_FALSE(Shown("QuickRacePanel"));
        EXPECT_FALSE(Shown("EnterGameplayOffline"));
    }
}

} // namespace
} // namespace qv::game::test
