// The offline race scene as the menu hands it over: saved keys in, map, mode, clock, bots and laps out.

#include "support/RaceScene.h"

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/car/CarController.h"
#include "game/car/SubSkin.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/RaceCamera.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

namespace qv::game {
namespace {

// The tests write saved keys to PrefStore, open the offline race through the RaceScene helper and
// compare the resulting RaceManager with the catalogue. The keys have to be in place before Load,
// because set-up reads them while the scene is created and in its first frame. Loops that open
// several races clear the scene between cases. The skin tests work on the car templates, which the
// catalogue and the bot list share by pointer, so they put changed flags back at the end. The last
// test reaches the same scene through the menu's buttons instead.
class RaceSetupTest : public test::RaceScene {
protected:
    // Set-up on creation and the first frame: the racers are spawned, their own start not yet run.
    static RaceManager& Load() { return OpenRace(1); }
    // Finds a template's catalogue index by pointer identity, which works because the race's bot
    // list holds the templates themselves and not spawned copies. Gives -1 for a pointer that no
    // catalogue entry resolves to, so a comparison with a real index then fails.
    static int CarIndex(const SceneObject* tmpl) {
        const auto& cars = Content::Cars();
        for (size_t i = 0; i < cars.size(); ++i)
            if (Templates::Get("vehicles/" + cars[i].objectName) == tmpl)
                return static_cast<int>(i);
        return -1;
    }
};

// The per-map lists are read with the same map index, so a length that differs from listMap would
// put some map out of range or out of step.
TEST_F(RaceSetupTest, CatalogueListsAreParallelAndCarsRiseInOrder) {
    Scenes::LoadNow("RaceOffline");
    auto* cat = Scene::FindFirst<ListMapAndCar>();
    ASSERT_NE(cat, nullptr);
    const size_t maps = cat->listMap.size();
    EXPECT_EQ(maps, 12u);
    EXPECT_EQ(cat->listTimeTrial.size(), maps);
    EXPECT_EQ(cat->listFirstTimeSurvival.size(), maps);
    EXPECT_EQ(cat->listExtraPositionXStart.size(), maps);
    // A race on map m fields the cars m+1 to m+3. The last of 12 maps has index 11 and needs car
    // 14, so the list must hold at least 15 entries, which is 12 + 3.
    EXPECT_GE(cat->listCar.size(), maps + 3);
    for (size_t i = 0; i < cat->listCar.size(); ++i) {
        const SceneObject* car = cat->listCar[i].get();
        ASSERT_NE(car, nullptr);
        // Compares pointers, not names: the catalogue entry has to be the very template the folder
        // lookup returns, or CarIndex would not find it.
        EXPECT_EQ(Templates::Get("vehicles/" + car->name), car)
            << "catalogue entry and template folder agree";
        for (const char* child : {"Canvas"})
            EXPECT_NE(car->FindChild(child), nullptr) << car->name << " lacks " << child;
        EXPECT_GE(car->Get<SubSkin>()->listSkin.size(), 3u);
        // The first car has no predecessor to compare with. From the second on the rise is strict,
        // so two cars of equal top speed fail too.
        if (i > 0) {
            EXPECT_GT(Content::Cars()[i].maxSpeed, Content::Cars()[i - 1].maxSpeed)
                << "showroom order: cheap and slow first";
        }
    }
    for (auto& m : cat->listMap)
        for (const char* child : {"Checkpoints", "AIWaypoints", "TimeObject"})
            EXPECT_NE(m->FindChild(child), nullptr) << m->name << " lacks " << child;
}

// With kind 0 the career level decides both map and mode: map is level / 4 and mode is level % 4.
// Level 11 gives map 2 and mode 3, and level 47 gives map 11 and mode 3. With kind 1 the saved map
// and quick mode are taken as they are, and the level is 0 in those rows.
TEST_F(RaceSetupTest, EachModeSetsClockBotsLapsAndPickups) {
    const struct {
        int bigMode, level, map, quickMode;
        int idMap, mode;
        // The text is compared for mode 2 alone. In the mode 1 and mode 3 rows it merely has to be
        // non-null, to say that the clock is shown.
        const char* clock; // nullptr: clock panel hidden
        int bots, laps;
        bool pickups;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, nullptr, 3, 3, false},     {0, 5, 0, 0, 1, 1, "time trial", 0, 3, false},
        {0, 11, 0, 0, 2, 3, "survival", 3, 3, true},  {0, 47, 0, 0, 11, 3, "survival", 3, 3, true},
        {1, 0, 2, 2, 2, 2, "00:25:00", 3, 10, false}, {1, 0, 7, 0, 7, 0, nullptr, 3, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.bigMode << " level " << c.level << " map " << c.map);
        // Drops the race of the previous case. The prefs are not reset here, which is why all four
        // keys are written in each case, including those the kind does not use.
        Scene::Clear();
        PrefStore& prefs = PrefStore::Main();
        prefs.SetInt(PrefKeys::BigModeGame, c.bigMode);
        prefs.SetInt(PrefKeys::CurrentIDLevel, c.level);
        prefs.SetInt(PrefKeys::Map, c.map);
        prefs.SetInt(PrefKeys::QuickRaceMode, c.quickMode);
        RaceManager& rm = Load();
        EXPECT_EQ(rm.idMap, c.idMap);
        EXPECT_EQ(rm.modeGame, c.mode);
        EXPECT_EQ(prefs.GetInt(PrefKeys::ResultModeGame), c.mode);
        EXPECT_EQ(rm.Laps, c.laps);
        // Has to stop the test on a mismatch, since the loop below indexes the list up to c.bots.
        // On map 2 that loop expects the cars 5, 4 and 3 in this order.
        ASSERT_EQ(static_cast<int>(rm.TestBotPlayers.size()), c.bots);
        // The three cars after the map's index, last first.
        for (int b = 0; b < c.bots; ++b)
            EXPECT_EQ(CarIndex(rm.TestBotPlayers[static_cast<size_t>(b)].get()), c.idMap + 3 - b);
        const Label* clock = rm.hud.timeText.get();
        ASSERT_NE(clock, nullptr);
        // Asks for the state in the hierarchy, so a label that is active itself still counts as
        // hidden when a parent panel is off.
        const bool clockShown = clock->object().activeInHierarchy();
        EXPECT_EQ(clockShown, c.clock != nullptr);
        const auto* cat = rm.listMapAndCar.get();
        // After the single frame that Load runs, the time must still be the full catalogue value
        // for this map, so nothing may have been counted down yet.
        if (c.mode == 1) {
            EXPECT_FLOAT_EQ(rm.timeHandle, cat->listTimeTrial[static_cast<size_t>(c.idMap)]);
        }
        if (c.mode == 3) {
            EXPECT_FLOAT_EQ(rm.timeHandle, cat->listFirstTimeSurvival[static_cast<size_t>(c.idMap)]);
        }
        if (c.mode == 2) {
            EXPECT_EQ(clock->text, c.clock);
        }
        ASSERT_TRUE(rm.map.exists());
        EXPECT_EQ(rm.map->FindChild("TimeObject")->activeSelf(), c.pickups);
        // Checkpoints must match the direct children of the parent object one for one. The check
        // that follows rules out a match of zero with zero.
        EXPECT_EQ(rm.Checkpoints.size(), rm.parentCheckpoints->transform().children().size());
        EXPECT_FALSE(rm.Checkpoints.empty());
    }
}

TEST_F(RaceSetupTest, GridShiftsAlongXOnly) {
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, 3);
    RaceManager& rm = Load();
    const auto& base = Content::StartPositions();
    // The offset belongs to the map saved above, index 3. The whole grid moves by this one value,
    // so the spacing between slots stays as in the content table.
    const float dx = rm.listMapAndCar->listExtraPositionXStart[3];
    ASSERT_EQ(rm.StartPositions.size(), base.size());
    ASSERT_GE(base.size(), 4u);
    for (size_t i = 0; i < base.size(); ++i) {
        EXPECT_FLOAT_EQ(rm.StartPositions[i].x, base[i].x + dx);
        EXPECT_FLOAT_EQ(rm.StartPositions[i].y, base[i].y);
        EXPECT_FLOAT_EQ(rm.StartPositions[i].z, base[i].z);
    }
}

// Each case breaks a single key, with the others at their reset state, so the expected warning can
// be tied to that key. The race must still open with one human car.
TEST_F(RaceSetupTest, SavedIndicesPastTheCatalogueWarnAndReadAsZero) {
    const struct {
        std::string_view key;
        int bigMode;
        const char* warning;
    } cases[] = {
        {PrefKeys::CurrentIDLevel, 0, "career level"},
        {PrefKeys::Map, 1, "quick-race map"},
        {PrefKeys::QuickRaceMode, 1, "quick-race mode"},
        {PrefKeys::MainIDSkin, 0, "car"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        Scene::Clear();
        PrefStore::Main().Reset();
        PrefStore::Main().SetInt(PrefKeys::BigModeGame, c.bigMode);
        PrefStore::Main().SetInt(c.key, 999);
        // The capture has to exist before Load, because the warnings are logged while the race is
        // being set up.
        LogCapture log;
        RaceManager& rm = Load();
        EXPECT_TRUE(log.Contains(c.warning, LogLevel::Warning));
        EXPECT_EQ(rm.idMap, 0);
        // For the career case this shows that the whole level is replaced and not just the map:
        // 999 % 4 would be mode 3, while level 0 gives mode 0.
        EXPECT_EQ(rm.modeGame, 0);
        EXPECT_EQ(rm.TestHumanPlayers.size(), 1u);
        EXPECT_TRUE(rm.TestHumanPlayers[0].exists());
    }
}

// The rows cover a valid index, one past the end (count), a negative one, and a valid index on a
// bot's car. All but the first must leave the mesh that the template came with.
TEST_F(RaceSetupTest, SubSkinShowsTheSavedSkinOnlyOnTheOfflineHumanCar) {
    RaceManager& rm = Load();
    SceneObject* tmpl = rm.listMapAndCar->listCar[0].get();
    const SubSkin* skin = tmpl->Get<SubSkin>();
    const int count = static_cast<int>(skin->listSkin.size());
    const struct {
        int saved;
        bool human;
        int expected; // index of listSkin shown, -1: the template's mesh stays
    } cases[] = {{1, true, 1}, {count, true, -1}, {-1, true, -1}, {2, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        PrefStore::Main().SetInt(PrefKeys::SubIDSkin, c.saved);
        // Puts the template on skin 0 before each spawn, so an unchanged car can be recognised by
        // listSkin[0]. That is why an expected -1 is read as index 0 below.
        tmpl->Get<SubSkin>()->Apply(0);
        tmpl->Get<VehicleAI>()->Active = !c.human; // a car without an active AI driver is the human's
        SceneObject* car = Spawn(*tmpl, Vec3(0, 50, 0), Quat(1, 0, 0, 0));
        // The saved skin is applied once the spawned car has had a frame, so the mesh is read
        // after this step.
        FrameLoop::Step(1.0f / 60);
        const MeshPtr shown = car->Get<SubSkin>()->meshFilter()->mesh;
        const MeshPtr want = skin->listSkin[static_cast<size_t>(c.expected < 0 ? 0 : c.expected)];
        EXPECT_EQ(shown, want);
        Remove(car);
    }
    // The last case leaves the AI active on the shared template, and cars spawned from it
    // afterwards would count as bots.
    tmpl->Get<VehicleAI>()->Active = false;
}

// The car is marked as the main player and a valid skin 2 is saved, yet it must keep skin 0
// because no race scene has been opened. Templates are ensured by hand here, as Load is not
// called.
TEST_F(RaceSetupTest, SubSkinDoesNothingWithoutAGameManager) {
    ASSERT_TRUE(Content::EnsureTemplates());
    SceneObject* tmpl = Templates::Get("vehicles/" + Content::Cars()[0].objectName);
    tmpl->Get<SubSkin>()->Apply(0);
    tmpl->Get<Player>()->isMainPlayer = true;
    PrefStore::Main().SetInt(PrefKeys::SubIDSkin, 2);
    SceneObject* car = Spawn(*tmpl);
    FrameLoop::Step(1.0f / 60);
    EXPECT_EQ(car->Get<SubSkin>()->meshFilter()->mesh, tmpl->Get<SubSkin>()->listSkin[0]);
    tmpl->Get<Player>()->isMainPlayer = false;
}

// The copies are compared straight after Spawn, with no frame in between, so the mesh must come
// from the template itself. Which skin a bot gets is left open; it only has to be one from its own
// list.
TEST_F(RaceSetupTest, BotSkinIsSetOnTheTemplateSoSpawnedBotsShowIt) {
    RaceManager& rm = Load();
    for (auto& bot : rm.TestBotPlayers) {
        const SubSkin* skin = bot->Get<SubSkin>();
        SceneObject* copy = Spawn(*bot);
        EXPECT_EQ(copy->Get<SubSkin>()->meshFilter()->mesh, skin->meshFilter()->mesh);
        bool fromList = false;
        for (auto& m : skin->listSkin)
            fromList |= m == skin->meshFilter()->mesh;
        EXPECT_TRUE(fromList);
    }
}

TEST_F(RaceSetupTest, FirstFrameHidesEndPanelAndTheWheeledCarsRespawnButtonAndCyclesCameras) {
    RaceManager& rm = Load();
    EXPECT_FALSE(rm.hud.EndGamePanel->activeSelf());
    // The respawn button is for solid cars; the default car is wheeled (the drive-model tests cover
    // the solid one).
    EXPECT_FALSE(rm.hud.RespawnButton->object().activeSelf());
    EXPECT_EQ(rm.hud.RespawnButton->listenerCount(), 0);
    ASSERT_EQ(rm.CameraControllers.size(), 3u);
    // Camera 0 is active at first. Presses 1 and 2 select cameras 1 and 2, press 3 wraps to 0 and
    // press 4 gives 1 again, with one camera active each time.
    for (int press = 1; press <= 4; ++press) {
        rm.OnCameraChange();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(rm.CameraControllers[i]->object().activeSelf(), static_cast<int>(i) == press % 3);
    }
}

} // namespace
} // namespace qv::game

namespace qv::game {
namespace {

TEST_F(RaceSetupTest, TheMenuStartsTheCareerAtTheStoredLevel) {
    PrefStore& prefs = PrefStore::Main();
    // Starts from the quick-race kind, so the 0 expected after the clicks shows that the menu path
    // wrote it.
    prefs.SetInt(PrefKeys::BigModeGame, 1);
    prefs.SetInt(PrefKeys::CurrentIDLevel, 6);
    for (int level = 0; level < 6; ++level)
        prefs.SetInt(PrefKeys::StarOfLevel(level), 1); // levels up to 6 are open
    prefs.SetString(PrefKeys::FirstPlayername, "OK");
    Scenes::LoadNow("Menu");
    FrameLoop::Step(1.0f / 60);
    for (const char* name : {"PanelModeGames", "CarreerButton", "EnterGameplayOffline"}) {
        SceneObject* button = Scene::FindObject(name);
        ASSERT_NE(button, nullptr) << name;
        // A click that is not accepted ends the test, since the next button depends on it. The
        // frame after each click lets the menu react before the next lookup.
        ASSERT_TRUE(button->Get<Button>()->Click()) << name;
        FrameLoop::Step(1.0f / 60);
    }
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::BigModeGame), 0);
    // The menu fades out for a second before the race scene is built.
    for (int i = 0; i < 90 && Scenes::activeName() != "RaceOffline"; ++i)
        FrameLoop::Step(1.0f / 60);
    EXPECT_EQ(Scenes::activeName(), "RaceOffline");
    FrameLoop::Step(1.0f / 60);
    ASSERT_NE(RaceManager::Instance.get(), nullptr);
    // Level 6 splits into map 6 / 4 = 1 and mode 6 % 4 = 2.
    EXPECT_EQ(RaceManager::Instance.get()->idMap, 1);
    EXPECT_EQ(RaceManager::Instance.get()->modeGame, 2);
}

} // namespace
} // namespace qv::game
