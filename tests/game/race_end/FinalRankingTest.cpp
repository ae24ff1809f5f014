// The final ranking on a real offline race scene: the local human's place, win or loss, coins, career
// stars (only ever raised) and the result keys handed to the results screen.

#include "RaceEndScene.h"

#include "engine/ui/Label.h"

#include <optional>
#include <string>

namespace qv::game::test {
namespace {

class FinalRankingTest : public RaceEndScene {};

TEST_F(FinalRankingTest, PlaceOrTimeLeftGivesResultCoinsAndStars) {
    const struct {
        const char* what;
        int bigMode, levelOrMap, quickMode; // career: level; quick race: map and mode
        int place;                          // 0: the ranking holds no local human
        std::optional<float> timeLeft;      // time trials: the clock at the end
        int storedStars;                    // the level's stars before the race
        const char* result;
        int coins;
        int stars; // the level's stars after the race
    } cases[] = {
        {"map 2, 2nd, first stars", 0, 8, 0, 2, {}, 0, "WIN!", 35, 2},
        {"map 2, 2nd, 1 star raised", 0, 8, 0, 2, {}, 1, "WIN!", 35, 2},
        {"map 2, 2nd, 3 stars kept", 0, 8, 0, 2, {}, 3, "WIN!", 35, 3},
        {"map 2, 1st", 0, 8, 0, 1, {}, 2, "WIN!", 60, 3},
        {"map 2, 3rd, 2 stars never lowered", 0, 8, 0, 3, {}, 2, "WIN!", 15, 2},
        {"map 1, 4th", 0, 4, 0, 4, {}, 1, "LOSE!", 5, 1},
        {"map 0, no human ranked", 0, 0, 0, 0, {}, 0, "WIN!", 0, 0},
        {"time trial, 5.3 s left", 0, 1, 0, 1, 5.3f, 0, "WIN!", 15, 2},
        {"time trial, 8.0 s left", 0, 1, 0, 1, 8.0f, 2, "WIN!", 30, 3},
        {"time trial, 4.0 s left", 0, 1, 0, 1, 4.0f, 0, "WIN!", 15, 2},
        {"time trial, 0 s left", 0, 1, 0, 1, 0.0f, 0, "WIN!", 5, 1},
        {"time trial, clock ran out", 0, 1, 0, 1, -0.1f, 1, "LOSE!", 2, 1},
        {"elimination on map 3, 4th", 0, 14, 0, 4, {}, 0, "LOSE!", 10, 0},
        {"quick race, map 3, 1st", 1, 3, 0, 1, {}, 1, "WIN!", 75, 1},
        {"quick time trial, map 0, 9 s left", 1, 0, 1, 1, 9.0f, 1, "WIN!", 30, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene::Clear();
        PrefStore& prefs = PrefStore::Main();
        prefs.Reset();
        prefs.SetInt(PrefKeys::CountRateGame, 5);
        prefs.SetInt(PrefKeys::Coin, 2000);
        // Career: the race's own level. Quick race: the stored career level and level 0 (the race
        // controller's default) must both stay as they are.
        const int starLevel = c.bigMode == 0 ? c.levelOrMap : 12;
        prefs.SetInt(PrefKeys::StarOfLevel(starLevel), c.storedStars);
        if (c.bigMode == 1)
            prefs.SetInt(PrefKeys::StarOfLevel(0), c.storedStars);
        if (c.bigMode == 1)
            prefs.SetInt(PrefKeys::CurrentIDLevel, 12);
        RaceManager& rm = c.bigMode == 0 ? Career(c.levelOrMap) : Quick(c.levelOrMap, c.quickMode);
        if (c.timeLeft)
            rm.timeHandle = *c.timeLeft;
        const float timeHandle = rm.timeHandle;

        rm.ShowFinalRanking(RankingWithHumanAt(rm, c.place));

        EXPECT_EQ(prefs.GetString(PrefKeys::ResultGame), c.result);
        EXPECT_EQ(prefs.GetInt(PrefKeys::ResultCoin), c.coins);
        EXPECT_EQ(prefs.GetInt(PrefKeys::StarOfLevel(starLevel)), c.stars);
        if (c.bigMode == 1) {
            EXPECT_EQ(prefs.GetInt(PrefKeys::StarOfLevel(0)), c.storedStars) << "a quick race earns no stars";
        }
        EXPECT_EQ(prefs.GetInt(PrefKeys::ResultPosition), c.place);
        EXPECT_FLOAT_EQ(prefs.GetFloat(PrefKeys::ResultExtraTime), timeHandle);
        EXPECT_FLOAT_EQ(prefs.GetFloat(PrefKeys::ResultTime), rm.currentGameTime());
        EXPECT_EQ(prefs.GetInt(PrefKeys::CountRateGame), 6);
        EXPECT_EQ(prefs.GetInt(PrefKeys::Coin), 2000) << "the results screen pays, not the race end";

        // What the player sees at once: the "FINISH!!!" panel, no clock, no notice; the results
        // screen only later.
        ASSERT_TRUE(rm.hud.EndGamePanel.exists());
        EXPECT_TRUE(rm.hud.EndGamePanel->activeSelf());
        EXPECT_EQ(rm.hud.EndGameRanking->text, "FINISH!!!");
        EXPECT_FALSE(rm.hud.timeText->object().activeInHierarchy());
        EXPECT_FALSE(rm.hud.addTime->object().activeInHierarchy());
        EXPECT_FALSE(rm.isPlaying());
        EXPECT_FALSE(Gm().endGamePanel->activeSelf());
    }
}

} // namespace
} // namespace qv::game::test
