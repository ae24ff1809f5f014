// The results screen on a real offline race scene: from the result keys the race end writes to what
// the player sees (title, buttons, layout, place, stars, time, coins; online the rating change), and
// the purse paid once.

#include "game/menus/EndGameUI.h"

#include "RaceEndScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

#include <limits>
#include <string>
#include <vector>

namespace qv::game::test {
namespace {

// Drives the results panel the way a finished race does: OpenResults stores a set of result keys,
// switches the panel on and hands back its EndGameUI, whose labels, stars and buttons are then
// compared with the expected outcome. Opening is also what pays the coins and, online, moves the
// rating, so purse, rating and network status have to be in place before OpenResults is called.
// Table rows share the one main store, so each row clears the scene, resets the store and builds a
// new race first.
class EndGameUITest : public RaceEndScene {
protected:
    // The result keys as the race end leaves them.
    struct Result {
        // 0 is a career race, 1 a quick race and 2 the online case. The rating follows the network
        // status instead: further down, an online race opened with 0 here still gains its 15
        // points.
        int bigMode = 0;
        const char* game = "WIN!";
        int mode = 0;
        int position = 1;
        // Seconds left on a time trial's clock, negative once it has run out. A time trial's stars
        // come from this value, not from the place.
        float extra = 0;
        float time = 83.456f;
        int coins = 35;
    };
    // The keys go in before the panel is activated because the opening itself reads them and pays;
    // written later they would miss it. The returned reference belongs to the current scene and
    // dies with the next Scene::Clear.
    static EndGameUI& OpenResults(const Result& r) {
        PrefStore& prefs = PrefStore::Main();
        prefs.SetInt(PrefKeys::BigModeGame, r.bigMode);
        prefs.SetString(PrefKeys::ResultGame, r.game);
        prefs.SetInt(PrefKeys::ResultModeGame, r.mode);
        prefs.SetInt(PrefKeys::ResultPosition, r.position);
        prefs.SetFloat(PrefKeys::ResultExtraTime, r.extra);
        prefs.SetFloat(PrefKeys::ResultTime, r.time);
        prefs.SetInt(PrefKeys::ResultCoin, r.coins);
        SceneObject* panel = Gm().endGamePanel.get();
        EXPECT_FALSE(panel->activeSelf()) << "hidden until the end sequence opens it";
        panel->SetActive(true);
        return *panel->Get<EndGameUI>();
    }
    // One flag per star in row order. Only the object's own switch is read, so a row can be
    // inspected even while the layout around it is hidden.
    static std::vector<bool> Filled(const std::vector<Weak<SceneObject>>& row) {
        std::vector<bool> out;
        for (const auto& star : row)
            out.push_back(star->FindChild("Filled")->activeSelf());
        return out;
    }
    static std::vector<std::string> Conditions(const std::vector<Weak<SceneObject>>& row) {
        std::vector<std::string> out;
        for (const auto& star : row)
            out.push_back(star->FindChild("Condition")->Get<Label>()->text);
        return out;
    }
    static bool Shown(const Weak<SceneObject>& o) { return o->activeSelf(); }
};

TEST_F(EndGameUITest, OfflineOutcomeShowsTitleButtonsPlaceStarsTimeAndCoins) {
    const struct {
        const char* what;
        // Fields left out of a row keep the defaults of Result: {0, "WIN!", 0, 2} still carries
        // 83.456 s and 35 coins.
        Result keys;
        // Exactly one of the two is on in each row: next after a career win, restart after a loss
        // and after any quick race.
        bool next, restart;
        int layout;            // 1: by place, 2: time trial
        const char* placeText; // nullptr: place text hidden
        bool badge;
        std::vector<bool> stars;
        // Minutes, seconds and hundredths, rounded and carried: 83.456 s becomes 01:23:46, where
        // cutting off would give 45, and 59.999 s becomes 01:00:00.
        const char* time;
    } cases[] = {
        {"career, 2nd", {0, "WIN!", 0, 2}, true, false, 1, "2ND", true, {true, true, false}, "01:23:46"},
        {"career, 4th", {0, "LOSE!", 0, 4}, false, true, 1, "4TH", false, {false, false, false}, "01:23:46"},
        {"career, 3rd", {0, "WIN!", 2, 3}, true, false, 1, "3RD", true, {true, false, false}, "01:23:46"},
        {"quick race, 1st", {1, "WIN!", 0, 1}, false, true, 1, "1ST", true, {true, true, true}, "01:23:46"},
        {"quick race, 4th",
         {1, "LOSE!", 3, 4},
         false,
         true,
         1,
         "4TH",
         false,
         {false, false, false},
         "01:23:46"},
        {"no human ranked",
         {0, "WIN!", 0, 0, 0, 59.999f, 0},
         true,
         false,
         1,
         nullptr,
         false,
         {false, false, false},
         "01:00:00"},
        {"time trial, 5.5 s left",
         {0, "WIN!", 1, 1, 5.5f, 0},
         true,
         false,
         2,
         "",
         true,
         {true, true, false},
         "00:00:00"},
        {"time trial, 8 s left",
         {0, "WIN!", 1, 1, 8.0f},
         true,
         false,
         2,
         "",
         true,
         {true, true, true},
         "01:23:46"},
        {"time trial, clock ran out",
         {0, "LOSE!", 1, 1, -1.0f, 61.5f},
         false,
         true,
         2,
         "",
         true,
         {false, false, false},
         "01:01:50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene::Clear();
        PrefStore::Main().Reset();
        Career(0);
        PrefStore::Main().SetInt(PrefKeys::Coin, 2000);
        EndGameUI& ui = OpenResults(c.keys);
        EXPECT_EQ(EndGameUI::Instance.get(), &ui);

        EXPECT_EQ(ui.titleResultGame->text, c.keys.game);
        const Vec4 background = ui.backgroundTitle->color;
        const Vec4 expected = std::string(c.keys.game) == "WIN!" ? ui.winColor : ui.loseColor;
        EXPECT_EQ(background.x, expected.x);
        EXPECT_EQ(background.y, expected.y);
        EXPECT_EQ(Shown(ui.nextLevelGO), c.next);
        EXPECT_EQ(Shown(ui.restartGO), c.restart);
        EXPECT_FALSE(ui.watchAdsButton->interactable) << "no video is ready when the results open";

        EXPECT_EQ(Shown(ui.result1), c.layout == 1);
        EXPECT_EQ(Shown(ui.result2), c.layout == 2);
        const auto& row = c.layout == 1 ? ui.listStar1 : ui.listStar2;
        EXPECT_EQ(Filled(row), c.stars);
        // Star i stands for condition i, easiest first. Second place meets 3RD and 2ND, so two are
        // filled; 5.5 s left meets +0S and +4S but not +8S, while exactly 8 s fills all three.
        EXPECT_EQ(Conditions(row), c.layout == 1 ? (std::vector<std::string>{"3RD", "2ND", "1ST"})
                                                 : (std::vector<std::string>{"+0S", "+4S", "+8S"}));
        Label& place = *ui.positionText;
        Image& badge = *ui.iconPosition;
        if (c.layout == 2) {
            // A time trial leaves the place alone: it is neither written nor hidden.
            EXPECT_EQ(place.text, "");
            EXPECT_TRUE(place.object().activeSelf());
            EXPECT_TRUE(badge.object().activeSelf());
        } else {
            EXPECT_EQ(place.object().activeSelf(), c.placeText != nullptr);
            if (c.placeText) {
                EXPECT_EQ(place.text, c.placeText);
            }
            EXPECT_EQ(badge.object().activeSelf(), c.badge);
            if (c.badge) {
                // The list starts with first place. Rows with a badge have places 1 to 3, so the
                // index stays within 0 to 2; place 0 would wrap round to a huge size_t.
                const Vec4 want = ui.positionSpriteList[static_cast<size_t>(c.keys.position - 1)];
                EXPECT_EQ(badge.color.x, want.x);
                EXPECT_EQ(badge.color.y, want.y);
            }
        }

        // Offline, both layouts get the time and the coins, including the one that is hidden.
        EXPECT_EQ(ui.time1->text, c.time);
        EXPECT_EQ(ui.time2->text, c.time);
        const std::string coins = std::to_string(c.keys.coins);
        EXPECT_EQ(ui.coins1->text, coins);
        EXPECT_EQ(ui.coins2->text, coins);
        EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::Coin), 2000 + c.keys.coins);
    }
}

TEST_F(EndGameUITest, OnlineOutcomeMovesTheRatingByPlace) {
    const struct {
        int position;
        int change;
        // The new rating followed by the signed change in brackets; a change of zero is written
        // with a plus.
        const char* elo;
        bool placeShown, badge;
    } cases[] = {
        {1, 15, "1015[+15]", true, true}, {2, -7, "993[-7]", true, true},   {3, 0, "1000[+0]", true, true},
        {4, 0, "1000[+0]", true, false},  {0, 0, "1000[+0]", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << c.position);
        Scene::Clear();
        PrefStore& prefs = PrefStore::Main();
        prefs.Reset();
        Career(0);
        // The status belongs to the manager of the scene just built, so it is set after Career,
        // and before the opening that depends on it.
        Gm().statusNetwork = StatusNetwork::Online;
        prefs.SetInt(PrefKeys::Elo, 1000);
        prefs.SetInt(PrefKeys::Coin, 2000);
        EndGameUI& ui = OpenResults({2, "FINISH!", 0, c.position, 0, 59.999f, 45});

        EXPECT_EQ(ui.titleResultGame->text, "FINISH!");
        EXPECT_EQ(prefs.GetInt(PrefKeys::Elo), 1000 + c.change);
        EXPECT_EQ(prefs.GetInt(PrefKeys::ResultElo), c.change);
        EXPECT_EQ(ui.eloText->text, c.elo);
        EXPECT_EQ(ui.positionText->object().activeSelf(), c.placeShown);
        EXPECT_EQ(ui.iconPosition->object().activeSelf(), c.badge);
        EXPECT_EQ(ui.time1->text, "01:00:00");
        EXPECT_EQ(ui.coins1->text, "45");
        EXPECT_EQ(prefs.GetInt(PrefKeys::Coin), 2045);
    }
}

TEST_F(EndGameUITest, OnlineLayoutShowsNoStarsOfThePlaceLayouts) {
    Career(0);
    Gm().statusNetwork = StatusNetwork::Online;
    // Third place would fill one star offline, so it exposes a star row that is left showing.
    EndGameUI& ui = OpenResults({2, "FINISH!", 0, 3, 0, 70, 20});
    // An online race earns no stars: neither star row may show filled stars, and the time-trial layout
    // (its own time and coin labels left empty) must not lie over the one in use.
    EXPECT_TRUE(Shown(ui.result1));
    EXPECT_FALSE(Shown(ui.result2));
    // activeInHierarchy also counts the parents, so a star may keep its own switch on as long as
    // something above it is off.
    for (const auto* row : {&ui.listStar1, &ui.listStar2})
        for (const auto& star : *row)
            EXPECT_FALSE(star->FindChild("Filled")->activeInHierarchy()) << star->name;
}

TEST_F(EndGameUITest, ShownAgainPaysNothingMore) {
    for (const StatusNetwork network : {StatusNetwork::Offline, StatusNetwork::Online}) {
        SCOPED_TRACE(network == StatusNetwork::Online ? "online" : "offline");
        Scene::Clear();
        PrefStore& prefs = PrefStore::Main();
        prefs.Reset();
        Career(0);
        Gm().statusNetwork = network;
        prefs.SetInt(PrefKeys::Elo, 1000);
        prefs.SetInt(PrefKeys::Coin, 2000);
        EndGameUI& ui =
            OpenResults({0, network == StatusNetwork::Online ? "FINISH!" : "WIN!", 0, 1, 0, 10, 40});
        SceneObject& panel = ui.object();
        // Hiding and showing again repeats the activation that pays. The purse must stop at 2000 +
        // 40, not reach 2080, and the online rating at 1015, not 1030.
        panel.SetActive(false);
        panel.SetActive(true);
        Step(3);
        EXPECT_TRUE(ui.shown());
        EXPECT_EQ(prefs.GetInt(PrefKeys::Coin), 2040);
        EXPECT_EQ(prefs.GetInt(PrefKeys::Elo), network == StatusNetwork::Online ? 1015 : 1000);
    }
}

TEST_F(EndGameUITest, AFullPurseAndATopRatingStayAtTheLimitInsteadOfWrapping) {
    constexpr int kMax = std::numeric_limits<int>::max();
    for (const StatusNetwork network : {StatusNetwork::Offline, StatusNetwork::Online}) {
        SCOPED_TRACE(network == StatusNetwork::Online ? "online" : "offline");
        Scene::Clear();
        PrefStore& prefs = PrefStore::Main();
        prefs.Reset();
        Career(0);
        Gm().statusNetwork = network;
        // First place online adds 15 and would land 10 past the largest int; the sum has to stop
        // at the limit, as signed overflow is undefined.
        prefs.SetInt(PrefKeys::Elo, kMax - 5);
        prefs.SetInt(PrefKeys::Coin, kMax);
        EndGameUI& ui =
            OpenResults({0, network == StatusNetwork::Online ? "FINISH!" : "WIN!", 0, 1, 0, 10, 15});
        Step(3);
        EXPECT_TRUE(ui.shown());
        EXPECT_EQ(prefs.GetInt(PrefKeys::Coin), kMax);
        EXPECT_EQ(prefs.GetInt(PrefKeys::Elo), network == StatusNetwork::Online ? kMax : kMax - 5);
    }
}

} // namespace
} // namespace qv::game::test
