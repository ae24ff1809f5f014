// Operations of the menus that move coins, cut short at every write they make: the store the next start
// finds holds all of the operation or none of it.

#include "MenuFixture.h"
#include "support/KillAtEveryWrite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qv::game::test {
namespace {

namespace fs = std::filesystem;

// Each test seeds the store on disk, opens the menu to a known state, closes the store and hands
// its path to KillAtEveryWrite with one press and one check. The file lives in a temporary folder
// made for the test, so cut-short runs touch nothing else.
class SaveAllOrNothingTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "qv-all-or-nothing-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.db").string();
        ASSERT_TRUE(PrefStore::OpenMain(path));
        // A player past the first run, so that opening the menu seeds nothing.
        for (auto key : {PrefKeys::FirstPlayername, PrefKeys::FirstElo, PrefKeys::FirstSkin})
            Prefs().SetString(key, PrefKeys::kFlagOk);
        Prefs().SetString(PrefKeys::Skin(0), PrefKeys::kFlagOk);
    }
    void TearDown() override {
        // The store is closed before the folder that holds its file is removed.
        PrefStore::CloseMain();
        MenuFixture::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::string path;
};

TEST_F(SaveAllOrNothingTest, APurchaseTakesTheCoinsAndGivesTheCarTogether) {
    Prefs().SetInt(PrefKeys::Coin, 2000);
    Prefs().SetInt(PrefKeys::MainIDSkin, 1); // costs 500
    OpenMenu();
    ASSERT_EQ(Text("PriceText"), "500");
    PrefStore::CloseMain();
    const int points = qv::test::KillAtEveryWrite(
        path, [] { Press("ButtonBuy"); },
        [](const PrefStore& store, bool killed) {
            // The car's flag tells which side of the purchase the store is on: owned means 2000 -
            // 500 = 1500 coins, not owned means all 2000. Any other pair is half an operation.
            const bool owned = store.GetString(PrefKeys::Skin(1)) == PrefKeys::kFlagOk;
            EXPECT_EQ(store.GetInt(PrefKeys::Coin), owned ? 1500 : 2000) << "car owned: " << owned;
            // The run that was not cut must finish the purchase; otherwise a button that did
            // nothing would pass.
            if (!killed) {
                EXPECT_TRUE(owned);
            }
        });
    // A floor on the write points, so the test cannot pass by cutting almost nowhere.
    EXPECT_GE(points, 3);
}

TEST_F(SaveAllOrNothingTest, AStarGiftPaysAndCountsTogether) {
    Prefs().SetInt(PrefKeys::Coin, 100);
    for (int level = 0; level < 3; ++level)
        Prefs().SetInt(PrefKeys::StarOfLevel(level), 1);
    OpenMenu();
    Press("PanelModeGames");
    PrefStore::CloseMain();
    const int points = qv::test::KillAtEveryWrite(
        path, [] { Press("ButtonGift"); },
        [](const PrefStore& store, bool killed) {
            const int claimed = store.GetInt(PrefKeys::CountGetGift);
            // One gift is worth 30 coins: no claim leaves 100, one claim leaves 130.
            EXPECT_EQ(store.GetInt(PrefKeys::Coin), 100 + 30 * claimed) << "gifts claimed: " << claimed;
            // For a killed run this compares the count with itself and so allows either outcome;
            // the uncut run must have claimed exactly one. The next line still bounds the killed
            // runs.
            EXPECT_EQ(claimed, killed ? claimed : 1);
            EXPECT_LE(claimed, 1);
        });
    EXPECT_GE(points, 3);
}

} // namespace
} // namespace qv::game::test
