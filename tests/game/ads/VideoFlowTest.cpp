// Whole flows of the quorvel program by input script, headless, as a player would go through them:
// TRY, watch, race the lent car; finish a race, watch the coins video; collect a star gift, watch its
// video. Each run starts on a store of its own and is checked by the script's expect lines and by the
// store it leaves.

#include "engine/prefs/PrefStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class VideoFlow : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quorvel-video-flow-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// A fresh store holding `keys` (int keys given as numbers, others as text).
    fs::path Store(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys) {
        const fs::path p = dir / (name + ".db");
        PrefStore store;
        EXPECT_TRUE(store.Open(p.string()));
        for (const auto& [key, value] : keys) {
            if (!value.empty() && value.find_first_not_of("-0123456789") == std::string::npos)
                store.SetInt(key, std::stoi(value));
            else
                store.SetString(key, value);
        }
        store.Close();
        return p;
    }
    /// Runs quorvel headless on `store` with the script `flow` and further arguments; its exit code.
    static int Run(const fs::path& store, const char* flow, const std::string& args) {
        const std::string cmd = std::string(QUORVEL_BINARY) + " --headless --log-level error --seed 5" +
                                " --clock 2026-12-25T13:05:09 --ads fill=1,delay=0.2,length=1,close=0" +
                                " --prefs " + store.string() + " --input-script " + QV_FLOW_DIR + "/" + flow +
                                " " + args + " 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
};

TEST_F(VideoFlow, TryWatchAndRaceTheLentCar) {
    const fs::path store = Store("try", {{"FirstPlayername", "OK"}, {"MainIDSkin", "1"}});
    ASSERT_EQ(Run(store, "try_car.txt", ""), 0);
    PrefStore s;
    ASSERT_TRUE(s.Open(store.string()));
    EXPECT_EQ(s.GetString("Skin1"), "") << "lent, not bought";
    EXPECT_FALSE(s.GetString("TryStartUnix1").empty());
    EXPECT_EQ(s.GetString("RequestRewardAds"), "") << "quitting forgets the ready video";
}

TEST_F(VideoFlow, RaceCoinsVideoPaysFiveTimesTheRace) {
    const fs::path store = Store("coins", {{"Coin", "100"}});
    ASSERT_EQ(Run(store, "race_coins.txt", "race --quick 0 0 --autopilot"), 0);
    PrefStore s;
    ASSERT_TRUE(s.Open(store.string()));
    const int raceCoins = s.GetInt("ResultCoin");
    EXPECT_GT(raceCoins, 0);
    EXPECT_EQ(s.GetInt("Coin"), 100 + 5 * raceCoins);
}

TEST_F(VideoFlow, GiftVideoPaysFiveTimesTheGift) {
    const fs::path store = Store("gift", {{"FirstPlayername", "OK"}, {"StarOfLevel0", "3"}});
    ASSERT_EQ(Run(store, "gift.txt", ""), 0); // the script checks 2000 + 30, then 2000 + 150
    PrefStore s;
    ASSERT_TRUE(s.Open(store.string()));
    EXPECT_EQ(s.GetInt("CountGetGift"), 1);
}

} // namespace
} // namespace qv
