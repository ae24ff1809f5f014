/*
 * Ties a car to its place in the race and to its floating canvas. Creation collects the sibling
 * components and canvas parts, the start step decides whether this is the local human's car, and
 * the frame step looks the car up in the race's ranking and updates the badges when the place
 * changes. Online and offline take separate branches, chosen by the game manager's network status.
 */
#include "game/race/Player.h"

#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "game/car/CarController.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/RaceManager.h"

#include <algorithm>

namespace qv::game {

static bool Offline() {
    const GameManager* gm = GameManager::Instance.get();
    return !gm || gm->statusNetwork == StatusNetwork::Offline;
}

void Player::OnCreate() {
    netView = Get<NetView>();
    baseController = Get<BaseController>();
    carController = Get<CarController>();
    vehicleAI = Get<VehicleAI>();
    if (SceneObject* canvas = object().FindChild("Canvas")) {
        if (SceneObject* plate = canvas->FindChild("Nameplayer"))
            namePlayerText = plate->GetInChildren<Label>(true);
        positionRanking = canvas->FindChild("Position");
    }
    if (VehicleAI* ai = vehicleAI.get()) {
        ai->SmallThrottle = 0.8f;
        if (const BaseController* car = baseController.get())
            ai->SteeringSpeed = static_cast<int>(car->SteeringSpeed);
    }
    if (!Offline())
        CreateOnline();
    if (Offline())
        if (Label* plate = namePlayerText.get()) {
            plate->text = PrefStore::Main().GetString(PrefKeys::NamePlayer);
            // No name yet (it is asked for in the menu): no empty plate over the car.
            if (plate->text.empty())
                if (Transform* holder = plate->transform().parent())
                    holder->object().SetActive(false);
        }
}

void Player::OnStart() {
    if (!Offline()) {
        // A copy made over the network learns its owner with its view, which may come after creation.
        isMainPlayer = IsMine();
        return;
    }
    // Offline races have no network: the car's online components go.
    RemoveOnlineComponents();
    // An active AI marks a bot: its canvas is hidden and it returns before the line that claims
    // the car for the human.
    if (const VehicleAI* ai = vehicleAI.get(); ai && ai->Active) {
        if (SceneObject* canvas = object().FindChild("Canvas"))
            canvas->SetActive(false);
        return;
    }
    isMainPlayer = true;
}

void Player::OnFrame() {
    const RaceManager* rm = RaceManager::Instance.get();
    if (rm) {
        const auto& rank = rm->ranking.order;
        const auto it = std::find(rank.begin(), rank.end(), baseController.get());
        // A car missing from the ranking keeps its last place; index 0 reads as place 1.
        if (baseController && it != rank.end())
            currentRanking = static_cast<int>(it - rank.begin()) + 1;
    }
    if (currentRanking == tempPosition)
        return;
    // Place 4 has no badge, yet it must get through: the call then hides badge 3 when a car drops
    // from third.
    if (currentRanking >= 1 && currentRanking <= 4)
        ShowRankBadge(currentRanking);
    tempPosition = currentRanking;
}

void Player::ShowRankBadge(int place) {
    SceneObject* badges = positionRanking.get();
    if (!badges)
        return;
    // Child i stands for place i + 1: place 2 turns on child 1 and turns off children 0 and 2;
    // later children are left alone.
    for (int i = 0; i < badges->transform().childCount() && i < 3; ++i)
        badges->transform().GetChild(i)->object().SetActive(i + 1 == place);
}

} // namespace qv::game
