// A race's end cut short at every write it makes: the results, stars and race count are recorded whole or
// not at all, and the coins are paid only for a recorded race, once.

#include "RaceEndScene.h"
#include "support/KillAtEveryWrite.h"

#include <cstdlib>
#include <filesystem>

namespace qv::game::test {
namespace {

namespace fs = std::filesystem;

class RaceSaveAllOrNothingTest : public RaceEndScene {
protected:
    void SetUp() override {
        RaceEndScene::SetUp();
        std::string pattern = (fs::temp_directory_path() / "qv-race-all-or-nothing-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.db").string();
        ASSERT_TRUE(PrefStore::OpenMain(path));
    }
    void TearDown() override {
        PrefStore::CloseMain();
        RaceEndScene::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::string path;
};

TEST_F(RaceSaveAllOrNothingTest, ARaceIsRecordedWholeAndPaidOnce) {
    PrefStore& prefs = PrefStore::Main();
    prefs.SetInt(PrefKeys::Coin, 2000);
    prefs.SetInt(PrefKeys::CountRateGame, 5);
    RaceManager& rm = Career(8);
    RunUntilPlaying(rm);
    Step(30);
    PrefStore::CloseMain();
    const int points = qv::test::KillAtEveryWrite(
        path,
        [&rm] {
            rm.ShowFinalRanking(RankingWithHumanAt(rm, 1));
            Step(150); // the results screen opens two seconds later and pays
        },
        [](const PrefStore& store, bool killed) {
            const bool recorded = store.GetInt(PrefKeys::CountRateGame) == 6;
            if (recorded) {
                EXPECT_EQ(store.GetInt(PrefKeys::ResultPosition), 1);
                EXPECT_EQ(store.GetString(PrefKeys::ResultGame), "WIN!");
                EXPECT_EQ(store.GetInt(PrefKeys::ResultCoin), 15 * 2 + 30);
                EXPECT_EQ(store.GetInt(PrefKeys::StarOfLevel(8)), 3);
                EXPECT_GT(store.GetFloat(PrefKeys::ResultTime), 0.0f);
            } else {
                EXPECT_EQ(store.GetInt(PrefKeys::CountRateGame), 5);
                EXPECT_EQ(store.GetInt(PrefKeys::ResultPosition), 0);
                EXPECT_EQ(store.GetString(PrefKeys::ResultGame), "");
                EXPECT_EQ(store.GetInt(PrefKeys::ResultCoin), 0);
                EXPECT_EQ(store.GetInt(PrefKeys::StarOfLevel(8)), 0);
                EXPECT_EQ(store.GetFloat(PrefKeys::ResultTime), 0.0f);
            }
            const int coins = store.GetInt(PrefKeys::Coin);
            // The results screen pays after the race end has recorded the race: a kill between the two
            // leaves a recorded race unpaid, never coins without a race.
            if (recorded) {
                EXPECT_TRUE(coins == 2000 || coins == 2060) << coins;
            } else {
                EXPECT_EQ(coins, 2000);
            }
            if (!killed) {
                EXPECT_TRUE(recorded);
                EXPECT_EQ(coins, 2060);
            }
        });
    EXPECT_GE(points, 3);
}

} // namespace
} // namespace qv::game::test
