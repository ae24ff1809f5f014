// The mode chooser with its star gift, the career level chooser and the quick race chooser, as the
// menu scene builds them.

#include "MenuFixture.h"

#include "engine/core/Log.h"
#include "engine/ui/Image.h"
#include "game/menus/CarreerUI.h"
#include "game/menus/ModeGameUI.h"
#include "game/menus/QuickRaceUI.h"
#include "game/menus/WatchAdsUI.h"

#include <gtest/gtest.h>

namespace qv::game::test {
namespace {

// Drives the mode panel of the real menu scene through its buttons and compares two results: what
// the scene shows (texts, bar widths, visibility, star fills) and what is left in the preference
// store. A test writes its stored keys first and then calls OpenModePanel, so the menu starts from
// that state. The table-driven tests over whole stores reset the scene and empty the store at the
// top of a row, so no object or key leaks from the row before. Objects are found by name, which
// makes the tests depend on the names and child order the scene builder uses.
class ChoosersTest : public MenuFixture {
protected:
    // The name key has to be written before the menu opens; without it the first-run name entry
    // opens with the menu.
    void OpenModePanel() {
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
        OpenMenu();
        Press("PanelModeGames");
    }
    // Writes levels 0 to levels - 1, so the star total becomes levels * stars (12 levels with 1
    // star give 12). With 0 levels nothing is written.
    static void SetStars(int levels, int stars) {
        for (int n = 0; n < levels; ++n)
            Prefs().SetInt(PrefKeys::StarOfLevel(n), stars);
    }
    // Relies on child 0 of a star being its fill. It reads that child's own active flag, not its
    // visibility in the hierarchy, so a hidden panel does not change the answer; a missing star
    // counts as unfilled.
    static bool StarFilled(int j) {
        const SceneObject* star = Find("Star" + std::to_string(j));
        return star && star->transform().children()[0]->object().activeSelf();
    }
    // Child 1 of a star must carry the label. A missing star gives an empty text, which then fails
    // the comparison in the test.
    static std::string StarLabel(int j) {
        const SceneObject* star = Find("Star" + std::to_string(j));
        return star ? star->transform().children()[1]->object().Get<Label>()->text : "";
    }
};

TEST_F(ChoosersTest, TabsRecordTheKindOfRace) {
    OpenModePanel();
    EXPECT_TRUE(Shown("OfflinePanel"));
    Press("OnlineButton");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::BigModeGame), 2);
    EXPECT_TRUE(Shown("OnlinePanel"));
    EXPECT_FALSE(Shown("EnterGameplayOffline"));
    // Online play is not in this build yet: its size buttons cannot be pressed.
    EXPECT_EQ(ButtonNamed("EnterGameplayOnline2")->interactable, Scenes::Has("RaceOnline"));
    // Every room is for two: no other size is offered.
    EXPECT_FALSE(Scene::FindObject("EnterGameplayOnline3"));
    EXPECT_FALSE(Scene::FindObject("EnterGameplayOnline4"));
    Press("OfflineButton");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::BigModeGame), 2) << "the offline tab writes nothing";
    Press("QuickRaceButton");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::BigModeGame), 1);
    EXPECT_TRUE(Shown("QuickRacePanel"));
    EXPECT_TRUE(Shown("EnterGameplayOffline"));
    Press("BackButton");
    EXPECT_TRUE(Shown("OfflinePanel"));
    EXPECT_FALSE(Shown("EnterGameplayOffline"));
    Press("CarreerButton");
    // The quick race left 1 here, so this 0 was really written and is not just what a missing key
    // reads as.
    EXPECT_EQ(Prefs().GetInt(PrefKeys::BigModeGame), 0);
    EXPECT_TRUE(Shown("CarreerPanel"));
}

TEST_F(ChoosersTest, StarGiftsPayAtEachThreshold) {
    struct Case {
        const char* what;
        int levelsWithOneStar;
        std::vector<int> pays; // coins of each claim that succeeds, in order; one more claim then fails
    };
    // The first gift needs 3 stars and the second 6. With needs rising by 3, twelve stars cover
    // four claims, each paying 5 coins more than the last, and a fifth would need 15.
    const Case cases[] = {
        {"no stars", 0, {}}, {"three stars", 3, {30}}, {"twelve stars", 12, {30, 35, 40, 45}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Prefs().Reset();
        // Marks the first run as done; otherwise opening the menu seeds the starting coins over
        // the 100 set below.
        Prefs().SetString(PrefKeys::FirstElo, "OK");
        Prefs().SetInt(PrefKeys::Coin, 100);
        SetStars(c.levelsWithOneStar, 1);
        Prefs().SetInt(PrefKeys::StarOfLevel(47), 0); // a level with 0 stars adds nothing
        OpenModePanel();
        EXPECT_EQ(Prefs().GetInt(PrefKeys::TotalStar), c.levelsWithOneStar);
        EXPECT_EQ(Text("TotalStar"), std::to_string(c.levelsWithOneStar));
        EXPECT_EQ(Text("ProgressText"), std::to_string(c.levelsWithOneStar) + "/3");
        // The full bar is 300 wide and stops there: twelve stars against a need of 3 still give
        // 300, not 1200.
        EXPECT_FLOAT_EQ(Width("ProgressBarGift"),
                        c.levelsWithOneStar >= 3 ? 300 : c.levelsWithOneStar * 100.0f);
        EXPECT_EQ(Shown("EffectGift"), c.levelsWithOneStar >= 3);
        EXPECT_EQ(Text("CoinGift"), "30");
        int coins = 100;
        for (size_t k = 0; k < c.pays.size(); ++k) {
            Press("ButtonGift");
            coins += c.pays[k];
            EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), coins) << "claim " << k;
            EXPECT_EQ(Text("CoinText"), std::to_string(coins));
            EXPECT_TRUE(Shown("watchAdsUI"));
            EXPECT_EQ(Text("CurrentCoinsText"), std::to_string(c.pays[k]));
            // The offer is five times the payout, whatever the label's name suggests: 150 for a
            // gift of 30.
            EXPECT_EQ(Text("X3CoinsText"), std::to_string(5 * c.pays[k]));
            // The advert panel is handed the plain payout, not the multiplied one.
            EXPECT_EQ(Scene::FindFirst<ModeGameUI>()->watchAds->coins, c.pays[k]);
        }
        // The button can still be pressed when no gift is due. The press must change neither the
        // coins nor the count of claims.
        Press("ButtonGift");
        EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), coins) << "one claim too many";
        EXPECT_EQ(Prefs().GetInt(PrefKeys::CountGetGift), static_cast<int>(c.pays.size()));
        // Only this row ends exactly one claim in, where the second gift's need shows: 3 of 6
        // stars fill half the bar, 150 of 300.
        if (c.levelsWithOneStar == 3) {
            EXPECT_EQ(Text("ProgressText"), "3/6");
            EXPECT_FLOAT_EQ(Width("ProgressBarGift"), 150);
            EXPECT_EQ(Text("CoinGift"), "35");
            EXPECT_FALSE(Shown("EffectGift"));
        }
    }
}

TEST_F(ChoosersTest, CareerStepsThroughTheOpenLevels) {
    Prefs().SetInt(PrefKeys::StarOfLevel(0), 1); // C = 1: levels 0 and 1 are open
    OpenModePanel();
    Press("CarreerButton");
    EXPECT_EQ(Text("LevelGame"), "LEVEL 1");
    EXPECT_EQ(Text("LevelName"), "BEGINNER");
    EXPECT_EQ(Text("ModeGame"), "NORMAL");
    EXPECT_TRUE(StarFilled(0));
    EXPECT_FALSE(StarFilled(1));
    // Star labels follow the mode of the level: finishing places in a normal race, added seconds
    // in the time trial of level 2.
    EXPECT_EQ(StarLabel(0), "3RD");
    EXPECT_EQ(StarLabel(2), "1ST");
    EXPECT_FALSE(Shown("PreviousButton"));
    ASSERT_TRUE(Shown("NextButton"));
    Press("NextButton");
    EXPECT_EQ(Text("LevelGame"), "LEVEL 2");
    EXPECT_EQ(Text("ModeGame"), "TIME TRIAL");
    EXPECT_EQ(StarLabel(0), "+0S");
    EXPECT_EQ(StarLabel(1), "+4S");
    EXPECT_EQ(StarLabel(2), "+8S");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::CurrentIDLevel), 1);
    EXPECT_TRUE(Shown("NextButton"));
    // Next is still shown on reaching the last open level. The press that finds nothing further
    // keeps level 2 and only then hides the button, whereas Previous disappears as soon as level 1
    // is reached.
    Press("NextButton");
    EXPECT_EQ(Text("LevelGame"), "LEVEL 2");
    EXPECT_FALSE(Shown("NextButton"));
    Press("PreviousButton");
    EXPECT_EQ(Text("LevelGame"), "LEVEL 1");
    EXPECT_FALSE(Shown("PreviousButton"));
    EXPECT_TRUE(Shown("NextButton"));
    EXPECT_EQ(Prefs().GetInt(PrefKeys::CurrentIDLevel), 0);
}

TEST_F(ChoosersTest, CareerSetUpShowsOnlyALevelThatPlayWouldRace) {
    // The number of starred levels decides how far the career is open: one level past them, up to
    // level 48. The stored index counts from 0 while the label counts from 1, so 16 shows as LEVEL
    // 17.
    struct Case {
        const char* what;
        int starredLevels, stars, stored;
        const char *level, *group, *mode;
        int filled, storedAfter;
        bool next, previous;
    };
    // An index outside the open range is pulled to its nearest end: with 2 starred levels 30
    // becomes 2 and -4 becomes 0, and with all 48 starred 60 becomes 47. Unlike stepping, set-up
    // hides Next at once on the last open level.
    const Case cases[] = {
        {"first run", 0, 0, 0, "LEVEL 1", "BEGINNER", "NORMAL", 0, 0, false, false},
        {"level 17", 20, 2, 16, "LEVEL 17", "NORMAL", "NORMAL", 2, 16, true, true},
        {"level 33", 40, 3, 32, "LEVEL 33", "EXPERT", "NORMAL", 3, 32, true, true},
        {"all starred", 48, 3, 47, "LEVEL 48", "EXPERT", "SURVIVAL", 3, 47, false, true},
        {"stored past the open levels", 2, 1, 30, "LEVEL 3", "BEGINNER", "ELIMINATION", 0, 2, false, true},
        {"stored below zero", 2, 1, -4, "LEVEL 1", "BEGINNER", "NORMAL", 1, 0, true, false},
        {"stored past the career", 48, 1, 60, "LEVEL 48", "EXPERT", "SURVIVAL", 1, 47, false, true},
        {"a star count above three", 1, 7, 0, "LEVEL 1", "BEGINNER", "NORMAL", 3, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Prefs().Reset();
        SetStars(c.starredLevels, c.stars);
        Prefs().SetInt(PrefKeys::CurrentIDLevel, c.stored);
        OpenModePanel();
        Press("CarreerButton");
        EXPECT_EQ(Text("LevelGame"), c.level);
        EXPECT_EQ(Text("LevelName"), c.group);
        EXPECT_EQ(Text("ModeGame"), c.mode);
        // Stars fill from index 0 upwards, so 2 lights stars 0 and 1; a stored count of 7 lights
        // no more than the three there are.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(StarFilled(j), j < c.filled) << "star " << j;
        // The corrected index is written back, so the store agrees with the level on screen.
        EXPECT_EQ(Prefs().GetInt(PrefKeys::CurrentIDLevel), c.storedAfter);
        EXPECT_EQ(Shown("NextButton"), c.next);
        EXPECT_EQ(Shown("PreviousButton"), c.previous);
    }
}

TEST_F(ChoosersTest, QuickRaceChoosesAnyMapAndMode) {
    OpenModePanel();
    Press("QuickRaceButton");
    const QuickRaceUI* quick = Scene::FindFirst<QuickRaceUI>();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(Text("NameMap"), "MAP 1");
    EXPECT_EQ(Text("LevelMap"), "BEGINNER");
    EXPECT_EQ(Find("QuickRaceModeButton0")->Get<Image>()->color, quick->greenButton.color);
    Press("QuickRaceModeButton3");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::QuickRaceMode), 3);
    // Choosing a mode must also give the previously green button its plain colour back, so that
    // one button alone is green.
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(Find("QuickRaceModeButton" + std::to_string(m))->Get<Image>()->color,
                  m == 3 ? quick->greenButton.color : quick->localButton.color);

    struct Step {
        int stored;
        const char *name, *group;
        int after;
    };
    // A press moves to stored + 1, and the label adds one more: 3 becomes 4, shown as MAP 5. Index
    // 11 is the last and wraps to 0; values outside the range, such as -3 and 20, also land on 0.
    const Step steps[] = {{3, "MAP 5", "NORMAL", 4},
                          {7, "MAP 9", "EXPERT", 8},
                          {11, "MAP 1", "BEGINNER", 0},
                          {-3, "MAP 1", "BEGINNER", 0},
                          {20, "MAP 1", "BEGINNER", 0}};
    for (const Step& s : steps) {
        // Changed while the panel is open: the press must start from the stored index, not from
        // one remembered since the last step.
        Prefs().SetInt(PrefKeys::Map, s.stored);
        Press("MapButton");
        EXPECT_EQ(Prefs().GetInt(PrefKeys::Map), s.after) << s.stored;
        EXPECT_EQ(Text("NameMap"), s.name) << s.stored;
        EXPECT_EQ(Text("LevelMap"), s.group) << s.stored;
    }
}

// A hand-edited count of gifts claimed is clamped (with a warning) before it sets a need or a payout.
TEST_F(ChoosersTest, AnAbsurdGiftCountIsClampedBeforeItPays) {
    // The clamped column is the count after one press. A negative count becomes 0, so the first
    // gift pays 30 and leaves 1; the huge count stays at the cap and pays nothing.
    const struct {
        int stored;
        int clamped;
        int coinsAfter;
    } cases[] = {{2147483647, ModeGameUI::kMaxGifts, 2000}, {-1000000, 1, 2030}, {-1, 1, 2030}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Reset();
        Prefs().Reset();
        // One level with 3 stars meets the first gift's need exactly.
        SetStars(1, 3);
        Prefs().SetString(PrefKeys::FirstElo, "OK");
        Prefs().SetInt(PrefKeys::Coin, 2000);
        Prefs().SetInt(PrefKeys::CountGetGift, c.stored);
        // Capturing starts before the menu opens, because the warning is logged on the way to the
        // open panel, before the gift is pressed.
        LogCapture log;
        OpenModePanel();
        EXPECT_TRUE(log.Contains("CountGetGift")) << "a warning names the key";
        Press("ButtonGift");
        EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), c.coinsAfter);
        EXPECT_EQ(Prefs().GetInt(PrefKeys::CountGetGift), c.clamped);
    }
}

} // namespace
} // namespace qv::game::test
