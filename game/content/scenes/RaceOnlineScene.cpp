#include "game/content/scenes/RaceOnlineScene.h"

#include "engine/core/Scene.h"
#include "engine/net/client/NetView.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/menus/UiBuilder.h"
#include "game/online/ConnectAndJoinRandomRoom.h"
#include "game/online/NamePlates.h"
#include "game/online/RaceOnline.h"
#include "game/online/RoomNetworkManager.h"
#include "game/online/ShowPing.h"
#include "game/online/ShowStatusNetworkRoom.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/GameManager.h"
#include "game/race/RaceManager.h"

namespace qv::game {

namespace {

const Vec4 kPanel{0.05f, 0.07f, 0.12f, 0.72f};
const Vec4 kAccent{0.98f, 0.62f, 0.1f, 1};

// Scene order of the online race scene among the game's scenes (Logo, Menu, RaceOffline, RaceOnline):
// part of the version string, so only the same build's clients meet.
constexpr int kSceneBuildIndex = 3;

// The start grid has room for this many racers; the roster holds as many entries.
constexpr int kRosterLength = 4;

// The race screens' restart buttons start a fresh online race instead: leave the room and match again.
void RebindToOnlineRestart(SceneObject* panel, GameManager& gm) {
    if (!panel)
        return;
    for (Button* b : panel->GetAllInChildren<Button>(true)) {
        if (b->object().name != "RestartOrNextLevelGame0")
            continue;
        b->object().name = "RestartGameOnlineMode";
        b->RemoveAllListeners();
        Weak<GameManager> wg = &gm;
        b->AddListener([wg] {
            if (wg)
                wg->RestartGameOnlineMode();
        });
    }
}

void BuildRaceOnline() {
    RaceSceneParts parts = BuildRaceScene(StatusNetwork::Online);
    GameManager* gm = parts.gameManager;
    RaceManager* rm = parts.raceManager;
    if (!gm || !rm)
        return;
    gm->object().Add<NetView>()->sceneViewId = kGameManagerView;
    rm->object().Add<NetView>()->sceneViewId = kRaceManagerView;
    rm->object().Add<RaceOnline>(); // the race's online half, on the view that carries its calls
    const RaceSceneOptions& options = RaceOptions();
    if (options.laps > 0)
        rm->Laps = options.laps; // announced to the other racer with the map when this client is master
    // The first racer over the line ends the race for both: each device then ranks itself.
    rm->FirstFinisherEndsRace = true;
    // No mode clock runs online.
    if (Label* clock = rm->hud.timeText.get())
        if (Transform* panel = clock->transform().parent())
            panel->object().SetActive(false);

    SceneObject* rosterObject = Scene::Create("RoomNetworkManager");
    rosterObject->Add<NetView>()->sceneViewId = kRoomNetworkManagerView;
    auto* roster = rosterObject->Add<RoomNetworkManager>();
    roster->listMapAndCar = parts.catalogue;
    roster->listPlayer.resize(kRosterLength);

    auto* matchmaking = Scene::Create("ConnectAndJoinRandomRoom")->Add<ConnectAndJoinRandomRoom>();
    matchmaking->sceneBuildIndex = kSceneBuildIndex;

    using namespace ui;
    // Over the fade cover (until a room and its map exist the screen is black, and the status line says
    // why), under the pause panel and the results, which hide it.
    SceneObject* layer = parts.statusLayer;
    // The status line: the connection state, then the search line.
    gm->statusNetworkText =
        Text(layer, "StatusNetworkText", {{0.5f, 0.5f}, {0, -260}, {1500, 90}}, "", 56, Vec4(1));
    SceneObject* search =
        Panel(layer, "TimeSearchingForPlayer", {{0.5f, 0.5f}, {0, -140}, {360, 110}}, kPanel);
    gm->timeSearchingText =
        Text(search, "TimeSearchingText", {{0.5f, 0.5f}, {0, 0}, {340, 100}}, "00:00", 72, kAccent);
    gm->timeSearchingForPlayer = search;
    search->SetActive(false);
    SceneObject* status = Scene::Create("ShowStatusNetworkRoom", &layer->transform());
    status->Add<ShowStatusNetworkRoom>();
    Label* ping = Text(layer, "PingText", {{1, 1}, {-40, -40}, {300, 50}}, "", 30, Vec4(0.8f, 0.85f, 0.9f, 1),
                       TextAlign::Right);
    ping->object().Add<ShowPing>();
    rosterObject->Add<NamePlates>();

    RebindToOnlineRestart(gm->endGamePanel.get(), *gm);
    RebindToOnlineRestart(gm->pauseGamePanel.get(), *gm);
}

} // namespace

void RegisterRaceOnlineScene() {
    Scenes::Register("RaceOnline", BuildRaceOnline);
}

} // namespace qv::game
