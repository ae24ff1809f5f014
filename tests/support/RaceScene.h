#pragma once
// Fixture of tests that run the real offline race scene: the game's content templates are built once
// per process and kept; each test starts from an empty scene, fresh clocks, released input and an empty
// store, and opens a race through the hand-over keys as the menu would.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"

#include <gtest/gtest.h>

namespace qv::test {

class RaceScene : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    static void SetUpTestSuite() {
        ASSERT_TRUE(game::Content::EnsureTemplates());
        game::RegisterGameScenes();
    }
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        Scene::Clear();
        Time::Reset();
        FrameLoop::ResetAccumulator();
        Input::Reset();
        PrefStore::Main().Reset();
    }
    static void Step(int frames) {
        for (int i = 0; i < frames; ++i)
            FrameLoop::Step(kDt);
    }
    /// Writes the keys of a quick race on `map` in `mode` (the scene is not opened).
    static void SetQuick(int map, int mode) {
        PrefStore::Main().SetInt(game::PrefKeys::BigModeGame, 1);
        PrefStore::Main().SetInt(game::PrefKeys::Map, map);
        PrefStore::Main().SetInt(game::PrefKeys::QuickRaceMode, mode);
    }
    /// Writes the keys of career level `level` (the scene is not opened).
    static void SetCareer(int level) {
        PrefStore::Main().SetInt(game::PrefKeys::BigModeGame, 0);
        PrefStore::Main().SetInt(game::PrefKeys::CurrentIDLevel, level);
    }
    /// Opens the race scene and runs `frames` frames: the first spawns the racers, the second runs
    /// their own start steps.
    static game::RaceManager& OpenRace(int frames = 2) {
        Scenes::LoadNow("RaceOffline");
        Step(frames);
        return *game::RaceManager::Instance.get();
    }
    static game::RaceManager& Quick(int map, int mode) {
        SetQuick(map, mode);
        return OpenRace();
    }
    static game::RaceManager& Career(int level) {
        SetCareer(level);
        return OpenRace();
    }
    /// Runs frames until "GO !" hands control over.
    static void RunUntilPlaying(game::RaceManager& rm) {
        for (int i = 0; i < 600 && !rm.isPlaying(); ++i)
            Step(1);
        ASSERT_TRUE(rm.isPlaying());
    }
};

} // namespace qv::test
