#include "game/race/RaceEnd.h"

#include "engine/core/SceneObject.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "game/kit/BaseController.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

namespace qv::game {

int RaceEnd::CoinsForTier(int tier, int m) {
    switch (tier) {
        case 0:
            return 15 * m + 30;
        case 1:
            return 10 * m + 15;
        case 2:
            return 5 * m + 5;
        case 3:
            return (5 * m + 5) / 2;
        default:
            return 0;
    }
}

namespace {
// Tier 0..3 (A..D) by place, -1 for none.
int TierByPlace(int place) {
    return place >= 1 && place <= 4 ? place - 1 : -1;
}
// Tier by the time left on a time trial's clock.
int TierByExtraTime(float extra) {
    if (extra >= 8)
        return 0;
    if (extra >= 4)
        return 1;
    if (extra >= 0)
        return 2;
    return 3;
}
} // namespace

void RaceEnd::ShowFinalRanking(RaceManager& race, const std::vector<BaseController*>& ranking) {
    race.ShowEndGameScreen("FINISH!!!");
    PrefStore& prefs = PrefStore::Main();
    // Every result key, the stars and the race count land in one commit: never a half-recorded race.
    PrefStore::Transaction results(prefs);
    PrefKeys::AddInt(prefs, PrefKeys::CountRateGame, 1);

    int place = 0;
    for (size_t i = 0; i < ranking.size(); ++i) {
        const Player* p = ranking[i]->Get<Player>();
        if (p && p->isMainPlayer) {
            place = static_cast<int>(i) + 1;
            break;
        }
    }
    GameManager* gm = race.gameManager.get();
    const bool online = gm && gm->statusNetwork == StatusNetwork::Online;
    // A device whose own connection failed ranks behind the opponent it can no longer see.
    if (online && gm->lostOwnConnection())
        place = 2;
    if (!online) {
        if (Label* l = race.hud.addTime.get())
            l->object().SetActive(false);
        race.SetClockPanelShown(false);
    }
    prefs.SetInt(PrefKeys::ResultPosition, place);
    prefs.SetFloat(PrefKeys::ResultExtraTime, race.timeHandle);
    prefs.SetFloat(PrefKeys::ResultTime, race.currentGameTime());
    if (!online) {
        // Paid by the mode this race was raced in, not by a key another screen may have left behind.
        const bool timeTrial = race.modeGame == 1;
        prefs.SetInt(PrefKeys::ResultModeGame, race.modeGame); // the results screen lays out by it
        const int tier =
            timeTrial ? TierByExtraTime(prefs.GetFloat(PrefKeys::ResultExtraTime)) : TierByPlace(place);
        prefs.SetString(PrefKeys::ResultGame, tier == 3 ? "LOSE!" : "WIN!");
        prefs.SetInt(PrefKeys::ResultCoin, CoinsForTier(tier, race.idMap));
        if (prefs.GetInt(PrefKeys::BigModeGame) == 0) {
            const int stars = tier >= 0 && tier <= 2 ? 3 - tier : 0;
            const std::string key = PrefKeys::StarOfLevel(race.currentLevel);
            if (stars > 0 && prefs.GetInt(key) < stars)
                prefs.SetInt(key, stars);
        }
        results.Commit();
        race.HandleEndGameOffline();
    } else {
        prefs.SetString(PrefKeys::ResultGame, "FINISH!");
        prefs.SetInt(PrefKeys::ResultCoin, CoinsForTier(TierByPlace(place), race.idMap));
        results.Commit();
        // The peer whose own ranking ended the race tells the others; a peer that is ending because it was
        // told (or because it is the last racer left) is in End already and sends nothing more.
        if (gm && gm->statusGame != StatusGame::End)
            gm->SetEndGameOnline_RPC();
    }
    if (gm)
        gm->HandleEndGame();
}

} // namespace qv::game
