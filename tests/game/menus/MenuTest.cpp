// The main menu: first-run seeding and what the first screen shows, the car buttons against
// ownership, video readiness and loans (on the wall clock, and the time-of-day rule of older stores),
// buying, and the rate prompt.

#include "game/menus/Menu.h"

#include "MenuFixture.h"

#include "engine/app/App.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Graphics.h"
#include "game/sound/SoundManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace qv::game::test {
namespace {

// Opens the menu on prepared stores and checks how its first screen, car buttons, purchases,
// prompts and back key respond. Tests write preferences, load the scene, then press buttons or run
// frames and read back both the screen and the store. Time moves only when a test changes
// secondsOfDay or wallSeconds, which the menu reads through the overridden device clock, so a loan
// can be stepped to an exact second. Order matters around OpenMenu: keys that shape start-up go in
// before it, while video readiness is written after it.
class MenuTest : public MenuFixture {
protected:
    // Gives the clip last set on the sound service's source, or null before the service exists.
    // Callers compare it with the service's own clips by pointer, so it tells which sound was
    // chosen, not whether it is audible.
    static std::shared_ptr<const AudioClip> LastClick() {
        return SoundManager::Instance.get() ? SoundManager::Instance.get()->audioSource->clip : nullptr;
    }
};

TEST_F(MenuTest, TheLogoOpensTheMenuWithTheSameSoundService) {
    ASSERT_TRUE(Scenes::LoadNow("Logo"));
    Frames(1);
    // Kept across the scene change to prove that the menu goes on with the very object the logo
    // made.
    SoundManager* service = SoundManager::Instance.get();
    ASSERT_NE(service, nullptr);
    Frames(200); // 3.35 s
    EXPECT_EQ(Scenes::activeName(), "Logo");
    // Frames last about 1/60 s, so these twelve reach roughly 3.55 s: the change of scene must
    // fall between the two checks.
    Frames(12);
    EXPECT_EQ(Scenes::activeName(), "Menu");
    EXPECT_EQ(SoundManager::Instance.get(), service);
    EXPECT_EQ(Scene::FindAll<SoundManager>(true).size(), 1u);
    EXPECT_EQ(Time::scale, 1);
}

TEST_F(MenuTest, StartSeedsAFirstRunOnceAndShowsTheRating) {
    // An empty optional leaves its key out of the store, as on a new install, which is a different
    // start from a stored 0.
    struct Store {
        const char* what;
        std::optional<int> elo, coin;
        bool firstElo;
        int wantElo, wantCoin, wantLevel;
        float wantBar;
    };
    // Level is one plus the full hundreds above 1000, and at least 1: 1250 gives level 3, and the
    // 50 points left over give a bar of 130. The last row has values but no guard key, so seeding
    // runs again and the coins return to 2000.
    const Store stores[] = {
        {"fresh install", {}, {}, false, 1000, 2000, 1, 0},
        {"rating 1250", 1250, 40, true, 1250, 40, 3, 130},
        {"rating 1000", 1000, 40, true, 1000, 40, 1, 0},
        {"rating 999", 999, 40, true, 999, 40, 1, 0},
        {"second start, coins spent", 1000, 0, true, 1000, 0, 1, 0},
        {"killed before the guard was written", 1000, 0, false, 1000, 2000, 1, 0},
    };
    for (const Store& s : stores) {
        SCOPED_TRACE(s.what);
        Reset();
        Prefs().Reset();
        if (s.elo)
            Prefs().SetInt(PrefKeys::Elo, *s.elo);
        if (s.coin)
            Prefs().SetInt(PrefKeys::Coin, *s.coin);
        // A finished first run leaves these three keys together: the two guards and the ownership
        // of car 0. Rows without them rely on start-up to write the ownership checked below.
        if (s.firstElo) {
            Prefs().SetString(PrefKeys::FirstElo, "OK");
            Prefs().SetString(PrefKeys::FirstSkin, "OK");
            Prefs().SetString(PrefKeys::Skin(0), "OK");
        }
        OpenMenu();
        EXPECT_EQ(Prefs().GetInt(PrefKeys::Elo), s.wantElo);
        EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), s.wantCoin);
        EXPECT_EQ(Text("CoinText"), std::to_string(s.wantCoin));
        EXPECT_EQ(Text("LevelElo"), std::to_string(s.wantLevel));
        EXPECT_EQ(Text("Elo"), std::to_string(s.wantElo));
        EXPECT_FLOAT_EQ(Width("ProgressBarElo"), s.wantBar);
        EXPECT_EQ(Prefs().GetString(PrefKeys::Skin(0)), "OK");
        EXPECT_TRUE(Shown("PanelModeGames")) << "car 0 is owned: the start button shows";
        EXPECT_FALSE(Shown("ButtonBuy"));
        EXPECT_EQ(Prefs().GetInt(PrefKeys::QualityGraphic), 3);
        EXPECT_EQ(Graphics::quality(), 3);
        EXPECT_TRUE(Shown("panelEnterName")) << "no name yet";
        EXPECT_EQ(Time::scale, 1);
    }
}

TEST_F(MenuTest, CarButtonsFollowOwnershipVideosAndLoans) {
    const double midnightWall = 1'780'000'000; // a wall-clock second taken as a local midnight
    // For the expected values, a tryAfter of -1 means the loan is over and 0 is what a key that
    // was never written reads as. An empty stampAfter means no stamp is left in the store.
    struct Case {
        const char* what;
        int car;
        bool owned, ready;
        std::optional<int> tryKey;        // "TimeIDTry"+car as stored
        std::optional<std::string> stamp; // "TryStartUnix"+car as stored
        int clock;                        // seconds of the day now (the wall clock follows it)
        const char* label;
        bool buy, start, tryShown, tryOn;
        int tryAfter;
        const char* stampAfter;
    };
    // Five minutes before the midnight above. Rows keep a pointer into this string through
    // c_str(), so it must outlive the table.
    const std::string at2355 = std::to_string(static_cast<long long>(midnightWall) - 300);
    // A loan lasts 600 s. Without a stamp the time of day counts: 36599 - 36000 = 599 leaves 0:01,
    // and 36600 ends it. With a stamp the wall clock counts across midnight: at 00:01, 300 + 60 =
    // 360 s have passed and 4:00 remains. A stamp in the future or one that is no number ends the
    // loan.
    const Case cases[] = {
        {"old store, loan starts",
         2,
         false,
         false,
         36000,
         {},
         36000,
         "10:00",
         false,
         true,
         true,
         false,
         36000,
         ""},
        {"old store, a second in",
         2,
         false,
         false,
         36000,
         {},
         36001,
         "9:59",
         false,
         true,
         true,
         false,
         36000,
         ""},
        {"old store, last second",
         2,
         false,
         false,
         36000,
         {},
         36599,
         "0:01",
         false,
         true,
         true,
         false,
         36000,
         ""},
        {"old store, over", 2, false, true, 36000, {}, 36600, "TRY", true, false, true, true, -1, ""},
        {"stamped at 23:55, seen at 00:01", 3, false, false, 86100, at2355, 60, "4:00", false, true, true,
         false, 86100, at2355.c_str()},
        {"stamped at 23:55, seen at 00:05", 3, false, true, 86100, at2355, 300, "TRY", true, false, true,
         true, -1, ""},
        {"clock set back before the stamp", 3, false, false, 86100, at2355, 86000, "TRY", true, false, true,
         false, -1, ""},
        {"stamp that is not a number", 3, false, false, 86100, std::string("soon"), 60, "TRY", true, false,
         true, false, -1, ""},
        {"never written, 00:05", 1, false, true, {}, {}, 300, "TRY", true, false, true, true, 0, ""},
        {"never written, no video", 1, false, false, {}, {}, 300, "TRY", true, false, true, false, 0, ""},
        {"loan over, video ready", 4, false, true, -1, {}, 500, "TRY", true, false, true, true, -1, ""},
        {"owned car", 5, true, true, -1, {}, 500, "TRY", false, true, true, false, -1, ""},
        {"car 8 is never lent", 8, false, true, 500, {}, 500, "TRY", true, false, false, false, 500, ""},
        {"car 8 owned", 8, true, true, {}, {}, 500, "TRY", false, true, false, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Prefs().Reset();
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
        Prefs().SetInt(PrefKeys::MainIDSkin, c.car);
        if (c.owned)
            Prefs().SetString(PrefKeys::Skin(c.car), "OK");
        if (c.tryKey)
            Prefs().SetInt(PrefKeys::TimeIDTry(c.car), *c.tryKey);
        if (c.stamp)
            Prefs().SetString(PrefKeys::TryStartUnix(c.car), *c.stamp);
        secondsOfDay = c.clock;
        // Clocks from noon on belong to the day before the midnight, earlier ones to the day after
        // it: 86000 lands 400 s before midnight, ahead of the 23:55 stamp, and 60 lands a minute
        // past it.
        wallSeconds = (c.clock >= 43200 ? midnightWall - 86400 : midnightWall) + c.clock;
        OpenMenu();
        // Written once the menu is open, then given a frame to take effect. Set before opening
        // with videos off, the same value would leave TRY disabled.
        Prefs().SetString(PrefKeys::RequestRewardAds, c.ready ? "OK" : "");
        Frames(1);
        // The label is read even when the button is hidden, which is why the rows for car 8 still
        // expect TRY.
        EXPECT_EQ(Text("ButtonTry"), c.label);
        // Buy and start exclude each other in these rows: start needs an owned or lent car, and
        // buy shows otherwise.
        EXPECT_EQ(Shown("ButtonBuy"), c.buy);
        EXPECT_EQ(Shown("PanelModeGames"), c.start);
        EXPECT_EQ(Shown("ButtonTry"), c.tryShown);
        EXPECT_EQ(ButtonNamed("ButtonTry")->interactable, c.tryOn);
        EXPECT_EQ(Prefs().GetInt(PrefKeys::TimeIDTry(c.car)), c.tryAfter);
        EXPECT_EQ(Prefs().GetString(PrefKeys::TryStartUnix(c.car)), c.stampAfter);
    }
}

TEST_F(MenuTest, ALoanCountsDownOnTheMenuAndEndsWithTheBuyButtonBack) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    Prefs().SetInt(PrefKeys::MainIDSkin, 2);
    // By the time-of-day rule this loan would be long over, since the fixture's clock stands at
    // noon (43200). The full 10:00 below therefore shows that the stamp takes precedence.
    Prefs().SetInt(PrefKeys::TimeIDTry(2), 1000);
    Prefs().SetString(PrefKeys::TryStartUnix(2), std::to_string(static_cast<long long>(wallSeconds)));
    OpenMenu();
    EXPECT_EQ(Text("ButtonTry"), "10:00");
    // Only the wall clock moves, while the time of day stays put: 600 - 599 leaves one second, and
    // the next one ends the loan.
    wallSeconds += 599;
    Frames(1);
    EXPECT_EQ(Text("ButtonTry"), "0:01");
    EXPECT_TRUE(Shown("PanelModeGames"));
    wallSeconds += 1;
    Frames(1);
    EXPECT_EQ(Text("ButtonTry"), "TRY");
    EXPECT_TRUE(Shown("ButtonBuy"));
    EXPECT_EQ(Prefs().GetInt(PrefKeys::TimeIDTry(2)), -1);
}

TEST_F(MenuTest, BuyingNeedsThePriceAndAPriceLabel) {
    struct Case {
        const char* what;
        int coins;
        const char* label; // nullptr: the showroom's own price
        int coinsAfter;
        bool bought;
    };
    // Having exactly the price is enough, and one coin less is not. The last two rows have plenty
    // of coins, so only the unusable label can stop the purchase; a price of -20 must not add
    // coins either.
    const Case cases[] = {
        {"exactly the price", 500, nullptr, 0, true},
        {"one coin short", 499, nullptr, 499, false},
        {"a label that is no price", 5000, "N/A", 5000, false},
        {"a negative label", 5000, "-20", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Prefs().Reset();
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
        // Without this guard the first-run seeding would replace the coins of the row.
        Prefs().SetString(PrefKeys::FirstElo, "OK");
        Prefs().SetInt(PrefKeys::Coin, c.coins);
        Prefs().SetInt(PrefKeys::MainIDSkin, 1); // costs 500
        OpenMenu();
        EXPECT_EQ(Text("PriceText"), "500");
        // Swapped after the showroom has filled in its own price, because the purchase takes its
        // price from the label at the moment of the press.
        if (c.label)
            Find("PriceText")->Get<Label>()->text = c.label;
        Press("ButtonBuy");
        EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), c.coinsAfter);
        EXPECT_EQ(Text("CoinText"), std::to_string(c.coinsAfter));
        EXPECT_EQ(Prefs().GetString(PrefKeys::Skin(1)), c.bought ? "OK" : "");
        // A refused purchase still answers the press, with the other sound.
        EXPECT_EQ(LastClick(), c.bought ? SoundManager::Instance.get()->clickRight
                                        : SoundManager::Instance.get()->clickWrong);
        Frames(1);
        EXPECT_EQ(Shown("PanelModeGames"), c.bought);
        EXPECT_EQ(Shown("ButtonBuy"), !c.bought);
    }
}

TEST_F(MenuTest, TheRatePromptComesAfterSixRacesUntilRatedOrRefused) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    Prefs().SetInt(PrefKeys::CountRateGame, 5);
    OpenMenu();
    EXPECT_FALSE(Shown("panelRateGame"));
    Prefs().SetInt(PrefKeys::CountRateGame, 6);
    // Loads the scene afresh, so the menu starts again and meets the new count.
    OpenMenu();
    EXPECT_TRUE(Shown("panelRateGame"));
    // Showing the prompt already clears the count, before the player has answered it.
    EXPECT_EQ(Prefs().GetInt(PrefKeys::CountRateGame), 0);
    {
        LogCapture log;
        Press("RateGame");
        EXPECT_TRUE(log.Contains("market://details?id=com.quorvel.racer"));
    }
    EXPECT_FALSE(Shown("panelRateGame"));
    EXPECT_EQ(Prefs().GetString(PrefKeys::RateGame), "OK");
    // Well past six races, so only the stored rating can be what keeps the prompt away.
    Prefs().SetInt(PrefKeys::CountRateGame, 9);
    OpenMenu();
    EXPECT_FALSE(Shown("panelRateGame"));
}

// One modal at a time: the first run's name entry, then the cross-promotion popup, and a due rate
// prompt after the popup, each opening when the one before it closes.
TEST_F(MenuTest, ModalsOfTheMenuTakeTurns) {
    AdManager::videosEnabled = true; // the popup is built only with videos on
    OpenMenu();
    EXPECT_TRUE(Shown("panelEnterName"));
    EXPECT_FALSE(Shown("PopupAds")) << "the popup waits for the name";
    Press("OnCancel");
    // Gives the next modal in line a frame to open after the name entry has closed.
    Frames(1);
    EXPECT_FALSE(Shown("panelEnterName"));
    EXPECT_TRUE(Shown("PopupAds"));
    Press("ClosePopupAds");
    Frames(2);
    EXPECT_FALSE(Shown("PopupAds"));
    EXPECT_FALSE(Shown("panelEnterName")) << "a closed modal does not come back";

    // On this second opening the popup comes up straight away: cancelling the name entry was
    // enough to settle it for good.
    Prefs().SetInt(PrefKeys::CountRateGame, 6);
    OpenMenu();
    EXPECT_TRUE(Shown("PopupAds"));
    EXPECT_FALSE(Shown("panelRateGame")) << "the rate prompt waits for the popup";
    Press("ClosePopupAds");
    Frames(2);
    EXPECT_TRUE(Shown("panelRateGame"));
}

TEST_F(MenuTest, StoreLinksOpenTheOtherGamesPagesAndNothingOutsideTheTable) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    OpenMenu();
    Menu* menu = Menu::Instance.get();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->storeLinks.size(), 21u);
    // The ids on either side of both ends of the table: 0 and 20 are its first and last entries,
    // -1 and 21 lie just outside.
    for (int id : {-1, 0, 20, 21}) {
        // A new capture for each id, so a link logged for the one before cannot count for this
        // one.
        LogCapture log;
        menu->LinkToStore(id);
        const bool opens = id >= 0 && id <= 20;
        EXPECT_EQ(log.Contains("market://details?id="), opens) << id;
        // The click sounds for ids outside the table too; only the link is held back.
        EXPECT_EQ(LastClick(), SoundManager::Instance.get()->clickRight);
    }
}

TEST_F(MenuTest, TheBackKeyAsksToLeaveOnlyWhenNothingElseTakesIt) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    OpenMenu();
    // Names are matched by exact case: PanelSetting is the button on the menu, panelSetting the
    // panel it opens.
    Press("PanelSetting");
    ScriptedInput keys;
    keys.TapKey(Key::Back);
    Frames(2);
    EXPECT_FALSE(Shown("panelSetting")) << "the open panel takes the first press";
    EXPECT_FALSE(Shown("panelExitGame"));
    keys.TapKey(Key::Back);
    Frames(2);
    EXPECT_TRUE(Shown("panelExitGame"));
    Press("ExitGame");
    // Leaving is recorded as a request, which lets the test run on and check it.
    EXPECT_TRUE(App::quitRequested());
}

// Hand-edited stores: a rating at the ends of int and a name far past twelve characters still lay the
// top bar out sensibly.
TEST_F(MenuTest, TheTopBarCopesWithAHandEditedRatingAndName) {
    // The largest rating gives (2147483647 - 1000) / 100 + 1 = 21474827. At the other end, taking
    // 1000 from the smallest int would not fit in an int, so ratings below 1000 have to settle on
    // level 1 without that subtraction wrapping.
    const struct {
        int elo;
        const char* level;
    } cases[] = {{std::numeric_limits<int>::min(), "1"},
                 {999, "1"},
                 {1000, "1"},
                 {1250, "3"},
                 {std::numeric_limits<int>::max(), "21474827"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elo);
        Reset();
        Prefs().Reset();
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
        Prefs().SetString(PrefKeys::FirstElo, "OK");
        Prefs().SetInt(PrefKeys::Elo, c.elo);
        Prefs().SetString(PrefKeys::NamePlayer, std::string(500, 'W'));
        OpenMenu();
        EXPECT_EQ(Text("LevelElo"), c.level);
        // Only the bounds are checked here: for any of these ratings the bar may neither turn
        // negative nor outgrow its frame.
        EXPECT_GE(Menu::EloBarWidth(c.elo), 0);
        EXPECT_LE(Menu::EloBarWidth(c.elo), Menu::kEloBarWidth);
    }
    // Reads the scene the last row left open. PanelEnterName is the name on the top bar, not the
    // entry panel spelt with a small p.
    const Label* name = Find("PanelEnterName")->GetInChildren<Label>();
    // The stored name stays whole in the label; only the number of characters shown on a line is
    // limited.
    EXPECT_EQ(name->text.size(), 500u);
    EXPECT_EQ(name->maxLineCharacters, 12) << "shown as the race shows it: at most twelve characters";
}

TEST_F(MenuTest, WithoutVideosTryIsOffFromTheFirstFrame) {
    Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    Prefs().SetString(PrefKeys::RequestRewardAds, "OK"); // left over from a run with videos
    // Loads the scene without running a frame, which OpenMenu would do, so the next check sees the
    // button before any update could switch it off.
    ASSERT_TRUE(Scenes::LoadNow("Menu"));
    EXPECT_FALSE(ButtonNamed("ButtonTry")->interactable) << "as built";
    Frames(1);
    EXPECT_FALSE(ButtonNamed("ButtonTry")->interactable);
}

} // namespace
} // namespace qv::game::test
