// Name entry and graphics quality.

#include "MenuFixture.h"

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/TextField.h"
#include "game/menus/CreatorPlayername.h"
#include "game/menus/SettingQuality.h"
#include "game/race/GameManager.h"

#include <gtest/gtest.h>

#include <regex>

namespace qv::game::test {
namespace {

class NameTest : public MenuFixture {
protected:
    // Looked up on every call, so no pointer to the field is held across a Reset or a reopened
    // menu.
    static TextField* Field() { return Find("inputField")->Get<TextField>(); }
};

// The length rule counts what the player sees, not bytes or code points, so the table mixes
// multi-byte letters, combining marks, an override character and emoji. Every case checks the
// panel, the saved name, the first-run flag, the name plate and the field together, because a
// refused name must leave the first three stores of the name empty and the typed text in place.
TEST_F(NameTest, ANameIsThreeToTwelveVisibleCharactersTheFontsCanDraw) {
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"Al", false},
        {"Ace", true},
        {"TwelveLetter", true},
        {"ThirteenChars", false},     // refused whole, not cut to twelve and taken
        {"\xC3\x89lo\xC3\xAF", true}, // "Éloï": four characters in six bytes
        {"\xC3\x89l", false},         // "Él": two characters in three bytes
        {"   ", false},               // a blank name plate
        {"Ab\xE2\x80\xAE"
         "cd",
         false},                                    // a right-to-left override
        {"e\xCC\x81\xCC\x81", false},               // one letter with two marks is one character
        {"e\xCC\x81\xCC\x81\xCC\x81xy", false},     // three marks on a letter
        {"Ace\xF0\x9F\xA6\x84", false},             // an emoji (a unicorn) no font here draws
        {"Ace\xF0\x9F\x98\x80", true},              // one the fonts do draw
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true}, // Hebrew
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // With the saved values cleared, the first-run flag is gone and the name panel opens by
        // itself, as the assertion below needs.
        Prefs().Reset();
        OpenMenu();
        ASSERT_TRUE(Shown("panelEnterName"));
        EXPECT_TRUE(Field()->isFocused()) << "ready to type when the panel opens";
        Field()->SetText(c.name);
        Press("OnSubmit");
        EXPECT_EQ(Shown("panelEnterName"), !c.accepted);
        EXPECT_EQ(Prefs().GetString(PrefKeys::NamePlayer), c.accepted ? c.name : "");
        EXPECT_EQ(Prefs().GetString(PrefKeys::FirstPlayername), c.accepted ? "OK" : "");
        EXPECT_EQ(Text("PanelEnterName"), c.accepted ? c.name : "");
        if (!c.accepted) {
            EXPECT_TRUE(Field()->isFocused()) << "a refused name keeps the field in focus";
            // Only a change from the default hint is checked, so the refusal wording can vary by
            // reason.
            EXPECT_NE(Text("Rule"), "3 TO 12 CHARACTERS") << "the hint says why";
            EXPECT_EQ(Field()->text(), c.name);
        }
    }
    // The counter is also checked directly: six bytes, four characters.
    EXPECT_EQ(CreatorPlayername::NameLength("\xC3\x89lo\xC3\xAF"), 4);
}

// Two behaviours of one field: text from a refused attempt does not come back when the panel is
// reopened, and holding Backspace deletes more than the one letter a single press would.
TEST_F(NameTest, TheFieldOpensEmptyAndAHeldBackspaceRepeats) {
    OpenMenu();
    // At 26 characters the name is refused, so the panel stays open with the text still in it.
    // That leaves something for the reopening to clear.
    Field()->SetText("Rejected name that is long");
    Press("OnSubmit");
    ASSERT_TRUE(Shown("panelEnterName"));
    Press("OnCancel");
    Press("PanelEnterName");
    EXPECT_EQ(Field()->text(), "") << "reopened, the field starts empty";
    EXPECT_EQ(Text("Rule"), "3 TO 12 CHARACTERS");
    ASSERT_TRUE(Field()->isFocused());

    Field()->SetText("Abcdefgh");
    ScriptedInput keys;
    keys.PressKey(Key::Backspace);
    Frames(60); // a second held
    keys.ReleaseKey(Key::Backspace);
    Frames(1);
    // Eight letters went in, so fewer than four left means at least five deletions from one held
    // key.
    EXPECT_LT(Field()->text().size(), 4u) << Field()->text();
}

// Cancelling has two meanings: with no name saved yet it makes one up, and later it only closes
// the panel. The second half presses the same button again and expects the same name.
TEST_F(NameTest, SkippingGivesARandomNameOnlyTheFirstTime) {
    Random::Seed(3);
    OpenMenu();
    Press("OnCancel");
    const std::string name = Prefs().GetString(PrefKeys::NamePlayer);
    // The number runs from 0 to 99999 without leading zeros: PLAYER#0 and PLAYER#40213 match,
    // PLAYER#007 does not.
    EXPECT_TRUE(std::regex_match(name, std::regex("PLAYER#(0|[1-9][0-9]{0,4})"))) << name;
    EXPECT_EQ(Text("PanelEnterName"), name);
    EXPECT_EQ(Prefs().GetString(PrefKeys::FirstPlayername), "OK");
    EXPECT_FALSE(Shown("panelEnterName"));

    // The flag saved by the skip above is what keeps the panel shut this time, so it has to be
    // opened by its button.
    OpenMenu();
    EXPECT_FALSE(Shown("panelEnterName")) << "it no longer opens by itself";
    Press("PanelEnterName");
    ASSERT_TRUE(Shown("panelEnterName"));
    Press("OnCancel");
    EXPECT_EQ(Prefs().GetString(PrefKeys::NamePlayer), name);
}

// The tests compare the saved level, the level in force, the shadow range, the cameras'
// post-processing switch and the volume's effects. These can differ on purpose: the menu fixes its
// own shadow range, and low levels switch the cameras but leave the volume alone.
class QualityTest : public MenuFixture {
protected:
    // A race-like scene: a game manager, two cameras, a volume, and the quality applied last.
    static void RaceScene() {
        Scenes::Register("QualityRace", [] {
            Scene::Create("GameManager")->Add<GameManager>();
            Scene::Create("CameraA")->Add<Camera>();
            Scene::Create("CameraB")->Add<Camera>();
            Scene::Create("Volume")->Add<PostProcessVolume>();
            Scene::Create("SettingQuality")->Add<SettingQuality>();
        });
        ASSERT_TRUE(Scenes::LoadNow("QualityRace"));
        Frames(1);
    }
    // Returns a copy, so a test has to call it again after a level change to see the new effects.
    static PostProcessProfile Profile() { return Scene::FindFirst<PostProcessVolume>(true)->profile; }
    // True only if no camera disagrees, which also holds when the scene has no camera at all.
    static bool AllCameras(bool postProcessing) {
        for (const Camera* c : Scene::FindAll<Camera>(true))
            if (c->postProcessing != postProcessing)
                return false;
        return true;
    }
};

// No level is saved beforehand, so opening the menu has to choose one, apply it and store it.
TEST_F(QualityTest, TheFirstRunIsLevelThreeWithTheLayerOnAndNoEffects) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    OpenMenu();
    EXPECT_EQ(Prefs().GetInt(PrefKeys::QualityGraphic), 3);
    EXPECT_EQ(Graphics::quality(), 3);
    EXPECT_TRUE(AllCameras(true));
    const PostProcessProfile p = Profile();
    // Level 3 turns the layer on at the cameras while all five effects stay off in the volume.
    EXPECT_FALSE(p.bloom.enabled || p.depthOfField.enabled || p.motionBlur.enabled || p.vignette.enabled ||
                 p.ambientOcclusion.enabled);
    EXPECT_FLOAT_EQ(Graphics::shadowRange, 40);
    EXPECT_EQ(App::frameRateTarget(), 300);
    EXPECT_EQ(Text("QualityName"), Graphics::QualityName(3));
}

// Starts one step below the top, so that two presses cover both the last step up, 4 to 5, and the
// wrap, 5 to 0.
TEST_F(QualityTest, SteppingFromTheTopLevelWrapsAndLeavesTheVolumeAsItWas) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    // The flag marks the level as already chosen; with it set, the saved 4 is used instead of the
    // first-run level.
    Prefs().SetString(PrefKeys::FirstQualityGraphic, "OK");
    Prefs().SetInt(PrefKeys::QualityGraphic, 4);
    OpenMenu();
    Press("PanelSetting");
    Press("SetQualityGraphic");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::QualityGraphic), 5);
    PostProcessProfile p = Profile();
    EXPECT_TRUE(p.bloom.enabled && p.vignette.enabled && p.ambientOcclusion.enabled);
    EXPECT_FALSE(p.depthOfField.enabled || p.motionBlur.enabled);
    EXPECT_FLOAT_EQ(Graphics::shadowRange, 40) << "the menu's shadows whatever the level";
    Press("SetQualityGraphic");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::QualityGraphic), 0);
    EXPECT_EQ(Graphics::quality(), 0);
    EXPECT_TRUE(AllCameras(false));
    p = Profile();
    // The effects keep the state level 5 gave them. Nothing shows, because the cameras' layer is
    // off, as checked above.
    EXPECT_TRUE(p.bloom.enabled && p.vignette.enabled && p.ambientOcclusion.enabled) << "untouched below 3";
    EXPECT_EQ(Text("QualityName"), Graphics::QualityName(0));
}

TEST_F(QualityTest, RaceShadowsFollowTheLevelOnEveryCamera) {
    struct Case {
        int level;
        float shadow; // 0: the level's own
        bool layer;
    };
    const Case cases[] = {{5, 200, true}, {4, 150, true}, {3, 120, true}, {2, 90, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Reset();
        Prefs().SetString(PrefKeys::FirstQualityGraphic, "OK");
        Prefs().SetInt(PrefKeys::QualityGraphic, c.level);
        RaceScene();
        EXPECT_EQ(Graphics::quality(), c.level);
        // Level 1 has no race value of its own in the table, so its expected range is read from
        // the level in force, which the line above has confirmed.
        EXPECT_FLOAT_EQ(Graphics::shadowRange, c.shadow > 0 ? c.shadow : Graphics::level().shadowDistance);
        EXPECT_TRUE(AllCameras(c.layer));
    }
}

TEST_F(QualityTest, AStoredLevelOutsideTheListIsAppliedAsThree) {
    Prefs().SetString(PrefKeys::FirstQualityGraphic, "OK");
    // One value above the list and one below it.
    for (int stored : {9, -2}) {
        Prefs().SetInt(PrefKeys::QualityGraphic, stored);
        // A fresh capture for each value, so the warning from 9 cannot stand in for the one -2
        // must give.
        LogCapture log;
        RaceScene();
        EXPECT_EQ(Graphics::quality(), 3) << stored;
        EXPECT_TRUE(log.Contains("does not exist", LogLevel::Warning)) << stored;
    }
}

// The first launch's check of the first-run level, fed frame times by hand (a window feeds it the
// measured ones). Each case: what is saved before the menu opens, the frame time, and whether the
// player picks a level while the check runs.
TEST_F(QualityTest, AFirstLaunchBelowSixtyFramesStepsDownOnceAndAChoiceIsNeverOverridden) {
    struct Case {
        const char* what;
        int saved; // -1: nothing saved (a first launch)
        float frame;
        bool playerPicks;
        int expected;
    };
    // At 40 frames a second the check steps from 3 to 2, and at 75 it keeps 3. The last two cases
    // run at 20, slow enough to step down, so what holds their level is the saved flag or the
    // player's pick and not the speed.
    const Case cases[] = {
        {"a slow first launch steps down", -1, 1.0f / 40, false, 2},
        {"a device that holds the rate keeps level 3", -1, 1.0f / 75, false, 3},
        {"a saved level is never checked", 3, 1.0f / 20, false, 3},
        {"a level the player picks during the check stands", -1, 1.0f / 20, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Prefs().Reset();
        // The name flag is set again after the clearing, so that only the quality choice looks
        // like a first launch.
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
        if (c.saved >= 0) {
            Prefs().SetString(PrefKeys::FirstQualityGraphic, "OK");
            Prefs().SetInt(PrefKeys::QualityGraphic, c.saved);
        }
        LogCapture log;
        OpenMenu();
        auto* quality = Scene::FindFirst<SettingQuality>();
        ASSERT_NE(quality, nullptr);
        EXPECT_EQ(SettingQuality::checking(), c.saved < 0);
        // The pick steps level 3 to 4 while the check is still running. Ending at 4 shows that the
        // later slow frames did not pull it down.
        if (c.playerPicks)
            quality->SetQualityGraphic();
        // Twice as long as the check: a second verdict would show as a second step.
        const float seconds = 2 * (SettingQuality::kCheckSkipSeconds + SettingQuality::kCheckSeconds);
        // Time is added up from the fed frames and not from a clock, so the verdict does not
        // depend on how fast the test runs.
        for (float t = 0; t < seconds; t += c.frame)
            quality->CheckFrame(c.frame);
        EXPECT_FALSE(SettingQuality::checking());
        EXPECT_EQ(Prefs().GetInt(PrefKeys::QualityGraphic), c.expected);
        EXPECT_EQ(Graphics::quality(), c.expected);
        // The log line goes with a step down and must be absent in the cases that keep or pick a
        // level.
        EXPECT_EQ(log.Contains("from now on", LogLevel::Info), c.expected == 2);

        // The next launch: the stepped-down (or kept) level is a saved one, and is not checked again.
        OpenMenu();
        EXPECT_FALSE(SettingQuality::checking());
        // Fed at 20 frames a second, a check that had started again would step the level down once
        // more and show in the saved value.
        for (float t = 0; t < seconds; t += 1.0f / 20)
            Scene::FindFirst<SettingQuality>()->CheckFrame(1.0f / 20);
        EXPECT_EQ(Prefs().GetInt(PrefKeys::QualityGraphic), c.expected);
    }
}

} // namespace
} // namespace qv::game::test
