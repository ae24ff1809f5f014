#include "game/content/GameScenes.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/content/DemoScene.h"
#include "game/content/scenes/LogoScene.h"
#include "game/content/scenes/MenuScene.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/content/scenes/RaceOnlineScene.h"

namespace qv::game {

void RegisterGameScenes() {
    // A scene with nothing in it: the program's heartbeat until the game's own scenes exist.
    Scenes::Register("Empty", [] { Log::Info("Quorvel Racer {}: empty scene loaded", QV_VERSION); });
    RegisterDemoScene();
    RegisterLogoScene();
    RegisterMenuScene();
    RegisterRaceOfflineScene();
    RegisterRaceOnlineScene();
}

} // namespace qv::game
