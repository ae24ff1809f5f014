// The cross-promotion popup's rotation through "IDGamePopupAds", its store links, and its refusal of
// short tables and stored indexes outside them.

#include "game/ads/PopupAds.h"

#include "AdsFixture.h"

#include "engine/core/Log.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"

#include <string>
#include <vector>

namespace qv::game::test {
namespace {

// Builds the popup over made-up game tables and checks which game it shows, what it stores and
// what it opens. The first frame after the build picks the game from the stored index and stores
// the next one, so tests run a frame before they read shownGame. The store outlives a cleared
// scene, which lets repeated openings walk through the rotation.
class PopupAdsTest : public AdsFixture {
protected:
    // The count can be cut below kGameCount to make the short tables that Build refuses.
    static std::vector<std::string> Names(int n = PopupAds::kGameCount) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back("Game " + std::to_string(i));
        return out;
    }
    static std::vector<std::string> Links(int n = PopupAds::kGameCount) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back("market://details?id=test.game" + std::to_string(i));
        return out;
    }
    /// One menu load: the popup is built, starts, and the scene goes.
    static int OpenOnce() {
        SceneObject* canvas = Scene::Create("Canvas");
        SceneObject* popup = PopupAds::Build(*canvas, Names(), Links());
        EXPECT_NE(popup, nullptr);
        Frames(1);
        // Copied out before Scene::Clear takes the popup away; the stored index stays for the next
        // opening.
        const int shown = popup->Get<PopupAds>()->shownGame();
        EXPECT_EQ(popup->Get<PopupAds>()->nameGameText->text, "Game " + std::to_string(shown));
        Scene::Clear();
        return shown;
    }
};

TEST_F(PopupAdsTest, RotationRunsFromTwentyThroughZeroAndSkipsEighteen) {
    std::vector<int> shown;
    // A round is 20 openings: 20, then 0 to 17, then 19. The three after it show the wrap to 20,
    // 0, 1.
    for (int i = 0; i < 23; ++i)
        shown.push_back(OpenOnce());
    const std::vector<int> expected = {20, 0,  1,  2,  3,  4,  5,  6,  7,  8, 9, 10,
                                       11, 12, 13, 14, 15, 16, 17, 19, 20, 0, 1};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Key(PrefKeys::FirstIDGamePopupAds), "OK");

    struct Case {
        int stored;
        int shown;
        int next;
    };
    // 17 steps over 18 to 19, and 20 wraps to 0; 99 and -4 lie outside the tables, so game 0 is
    // shown and 1 stored.
    for (const Case c :
         {Case{17, 17, 19}, Case{20, 20, 0}, Case{16, 16, 17}, Case{99, 0, 1}, Case{-4, 0, 1}}) {
        SCOPED_TRACE(c.stored);
        Prefs().SetInt(PrefKeys::IDGamePopupAds, c.stored);
        LogCapture log;
        EXPECT_EQ(OpenOnce(), c.shown);
        EXPECT_EQ(Int(PrefKeys::IDGamePopupAds), c.next);
        EXPECT_EQ(log.Contains("IDGamePopupAds", LogLevel::Warning), c.stored != c.shown);
    }
}

TEST_F(PopupAdsTest, LinkToStoreOpensOnlyTheTablesEntries) {
    SceneObject* canvas = Scene::Create("Canvas");
    PopupAds* popup = PopupAds::Build(*canvas, Names(), Links())->Get<PopupAds>();
    Frames(1);
    struct Case {
        int id;
        const char* opened; // "" when nothing opens
    };
    // 0 and 20 are the ends of the tables, -1 and 21 the first indexes beyond them.
    for (const Case c : {Case{0, "test.game0"}, Case{20, "test.game20"}, Case{-1, ""}, Case{21, ""}}) {
        SCOPED_TRACE(c.id);
        LogCapture log;
        popup->LinkToStore(c.id);
        if (*c.opened)
            EXPECT_TRUE(log.Contains(std::string("market://details?id=") + c.opened));
        else
            EXPECT_FALSE(log.Contains("market://"));
    }
    // The popup's own button opens the game it shows (20 on a first run).
    LogCapture log;
    ASSERT_TRUE(popup->buttonLinkToStore->Click());
    EXPECT_TRUE(log.Contains("market://details?id=test.game20"));
}

TEST_F(PopupAdsTest, ClosesByItsButtonOrTheBackKeyAndARunWithoutAdsHasNone) {
    for (const bool byBack : {false, true}) {
        SCOPED_TRACE(byBack ? "back key" : "close button");
        Reset();
        Clean();
        SceneObject* canvas = Scene::Create("Canvas");
        canvas->Add<Canvas>();
        SceneObject* popup = PopupAds::Build(*canvas, Names(), Links());
        Frames(1);
        ScriptedInput input;
        if (byBack) {
            input.TapKey(Key::Back);
        } else {
            // The layout must run first, as the click aims at the centre of the button's computed
            // rectangle.
            Ui::Layout();
            input.Click(Scene::FindObject("ClosePopupAds")->Get<UiRect>()->rect().center());
        }
        Frames(3);
        EXPECT_FALSE(popup->activeSelf());
    }
    AdManager::videosEnabled = false;
    SceneObject* canvas = Scene::Create("Canvas");
    EXPECT_EQ(PopupAds::Build(*canvas, Names(), Links()), nullptr);
    Frames(1);
    // The last popup showed 20 and stored 0, so one more move would leave 1 here.
    EXPECT_EQ(Int(PrefKeys::IDGamePopupAds), 0) << "the rotation does not move";
}

TEST_F(PopupAdsTest, GameNamesReadFromTheStoreLinks) {
    // In these links the first two of several dotted parts are dropped, and the rest become
    // capitalised words split at dots and underscores; a single part is kept.
    EXPECT_EQ(PopupAds::GameName("market://details?id=com.quorvel.skyline.drift"), "Skyline Drift");
    EXPECT_EQ(PopupAds::GameName("market://details?id=com.quorvel.pocket_chess"), "Pocket Chess");
    EXPECT_EQ(PopupAds::GameName("market://details?id=solo"), "Solo");
    EXPECT_EQ(PopupAds::GameName(""), "");
}

TEST_F(PopupAdsTest, ShortTablesAreRefusedAtBuild) {
    SceneObject* canvas = Scene::Create("Canvas");
    LogCapture log;
    // One entry short is enough for a refusal, since index 20 needs 21 entries.
    EXPECT_EQ(PopupAds::Build(*canvas, Names(20), Links()), nullptr);
    EXPECT_EQ(PopupAds::Build(*canvas, Names(), Links(3)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 2);

    // A popup set up by hand with a short cover list stays closed and reads no index.
    Prefs().SetInt(PrefKeys::IDGamePopupAds, 20);
    Prefs().SetString(PrefKeys::FirstIDGamePopupAds, "OK");
    SceneObject* o = Scene::Create("PopupAds", &canvas->transform());
    auto* p = o->Add<PopupAds>();
    // The popup closes as the component is added, before a frame runs.
    EXPECT_FALSE(o->activeSelf());
    Frames(1);
    // -1 means no game was picked; a pick would also have moved the stored 20 on to 0.
    EXPECT_EQ(p->shownGame(), -1);
    EXPECT_EQ(Int(PrefKeys::IDGamePopupAds), 20);
}

} // namespace
} // namespace qv::game::test
