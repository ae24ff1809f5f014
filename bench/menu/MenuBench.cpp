// The menu scene headless: how long the "Menu" scene takes to build and to become interactive (its
// first frame run: start-up, seeding, the showroom's first car), and the CPU time of one menu frame
// afterwards (camera sway, showroom, car buttons, interface layout and pointer routing).

#include "engine/audio/Audio.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Ui.h"
#include "game/ads/AdManager.h"
#include "game/content/scenes/LogoScene.h"
#include "game/content/scenes/MenuScene.h"
#include "game/menus/CameraMenu.h"
#include "game/menus/Menu.h"
#include "game/progress/PrefKeys.h"

#include <benchmark/benchmark.h>

namespace qv::game {
namespace {

void Prepare() {
    static bool done = false;
    if (done)
        return;
    done = true;
    Audio::Init(false);
    AdManager::videosEnabled = false;
    RegisterLogoScene();
    RegisterMenuScene();
    Ui::SetScreenSize(1280, 720);
    PrefStore::Main().SetString(PrefKeys::FirstPlayername, "OK");
}

void MenuBuildToInteractive(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        Scene::Clear();
        Scenes::LoadNow("Menu");
        FrameLoop::Step(1.0f / 60);
    }
    state.counters["objects"] = static_cast<double>(Scene::objectCount());
}
BENCHMARK(MenuBuildToInteractive)->Unit(benchmark::kMillisecond);

void MenuFrame(benchmark::State& state) {
    Prepare();
    Scene::Clear();
    Scenes::LoadNow("Menu");
    for (int i = 0; i < 120; ++i) // past the fade-in
        FrameLoop::Step(1.0f / 60);
    for (auto _ : state)
        FrameLoop::Step(1.0f / 60);
    state.counters["objects"] = static_cast<double>(Scene::objectCount());
    state.counters["menu"] = Menu::Instance.exists() ? 1 : 0;
    state.counters["sway_deg"] = Scene::FindFirst<CameraMenu>() ? Scene::FindFirst<CameraMenu>()->yaw() : -99;
}
BENCHMARK(MenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qv::game

BENCHMARK_MAIN();
