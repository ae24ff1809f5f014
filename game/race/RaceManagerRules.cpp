// The running race of the race controller: countdown, race clock, the rules of the four modes, the live
// ranking with its scoreboard, and finish detection.

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Label.h"
#include "game/kit/BaseController.h"
#include "game/kit/RaceCamera.h"
#include "game/progress/ClockText.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <algorithm>
#include <fmt/format.h>

namespace qv::game {

Sequence RaceManager::StartGameCountdownCoroutine() {
    float remaining = EndGamePanel ? static_cast<float>(StartGameCountDownTime) : 0.0f;
    while (remaining > 1) {
        co_await NextFrame();
        remaining -= Time::frameDelta;
        if (OnUpdateCountdownText)
            OnUpdateCountdownText("READY");
    }
    _isPlaying = true;
    for (auto& c : _cameraControllersAvailable)
        if (RaceCamera* cam = c.get())
            cam->GameHasStarted = true;
    if (OnEnableControlForPlayers)
        OnEnableControlForPlayers();
    if (OnUpdateCountdownText)
        OnUpdateCountdownText("GO !");
    _currentGameTime = 0;
    co_await WaitSeconds(1);
    if (OnUpdateCountdownText)
        OnUpdateCountdownText("");
    if (SceneObject* bg = backgroundCountdownText.get())
        bg->SetActive(false);
    if (GameManager* gm = gameManager.get(); gm && gm->statusNetwork == StatusNetwork::Online)
        gm->statusGame = StatusGame::Playing;
}

void RaceManager::RaceStep() {
    if (!_isPlaying)
        return;
    // The racers of this frame: removals wait for the end of the frame, so the rules below cannot
    // change who is present and one list serves both the forgetting and the ranking.
    const std::vector<BaseController*> present =
        OnUpdatePlayersList ? OnUpdatePlayersList() : UpdatePlayersListOnline();
    // The mode rules read last frame's ranking: a car removed since (a leaver's) must not be in it.
    ForgetRacersNotIn(present);
    _currentGameTime += Time::frameDelta;
    const GameManager* gm = gameManager.get();
    if (!gm || gm->statusNetwork == StatusNetwork::Offline) {
        ForgetRemovedRacers();
        ApplyModeRule();
    }
    if (EndGamePanel && _isPlaying)
        RankAndDetectFinish(OnUpdatePlayersList ? present : std::vector<BaseController*>{});
}

void RaceManager::ForgetRemovedRacers() {
    // The rules read last frame's ranking; a car removed since then (a bot taken out of the race, a
    // car destroyed) is gone from the racers and must not be read through it.
    std::erase_if(playersRank, [this](const BaseController* c) {
        return std::none_of(Players.begin(), Players.end(),
                            [c](const auto& entry) { return entry.second.get() == c; });
    });
}

void RaceManager::EndRace() {
    // At most once: a later rule of the same frame (or of any frame) that would end it does nothing.
    if (_raceEnded)
        return;
    _raceEnded = true;
    _endedOnFrame = Time::frameCount;
    if (OnDisableControlForPlayers)
        OnDisableControlForPlayers();
    _isPlaying = false;
    ShowFinalRanking(playersRank);
}

bool RaceManager::HumanIsLatestFinisher() const {
    for (auto it = playersRank.rbegin(); it != playersRank.rend(); ++it) {
        if ((*it)->FinalRank() > 0) {
            const Player* p = (*it)->Get<Player>();
            return p && p->isMainPlayer;
        }
    }
    return false;
}

void RaceManager::ShowNotice(const std::string& text) {
    // The end hides the notice for good: nothing shows it again over the results.
    if (_raceEnded)
        return;
    if (Label* l = addTime.get()) {
        l->object().SetActive(true);
        l->text = text;
        timeActiveAddTime = 0;
    }
}

void RaceManager::NoticeTimer(float limit) {
    Label* l = addTime.get();
    if (!l || !l->object().activeSelf())
        return;
    timeActiveAddTime += Time::frameDelta;
    if (timeActiveAddTime > limit) {
        l->object().SetActive(false);
        timeActiveAddTime = 0;
    }
}

void RaceManager::ApplyModeRule() {
    const ListMapAndCar* cat = listMapAndCar.get();
    const size_t m = static_cast<size_t>(idMap);
    Label* clock = timeText.get();
    auto showClock = [&] {
        if (clock)
            clock->text = ClockText(timeHandle);
    };
    switch (modeGame) {
        case 0:
            if (HumanIsLatestFinisher())
                EndRace();
            break;
        case 1:
            if (onceTime) {
                timeHandle = cat && m < cat->listTimeTrial.size() ? cat->listTimeTrial[m] : 0;
                onceTime = false;
            }
            timeHandle -= Time::frameDelta;
            showClock();
            if (timeHandle <= -0.1f)
                EndRace();
            NoticeTimer(1);
            break;
        case 2: {
            if (onceTime) {
                timeHandle = 25;
                onceTime = false;
            }
            timeHandle -= Time::frameDelta;
            showClock();
            if (timeHandle <= 0) {
                for (auto it = playersRank.rbegin(); it != playersRank.rend(); ++it) {
                    BaseController* racer = *it;
                    if (!racer->IsPlaying())
                        continue;
                    racer->DisableControls();
                    const Player* p = racer->Get<Player>();
                    if (p && p->isMainPlayer)
                        EndRace();
                    break;
                }
                onceTime = true;
                ShowNotice("LAST PLACE ELIMINATED");
            }
            NoticeTimer(2);
            const auto playing = std::count_if(playersRank.begin(), playersRank.end(),
                                               [](const BaseController* c) { return c->IsPlaying(); });
            if (playing == 1)
                EndRace();
            break;
        }
        case 3:
            if (onceTime) {
                timeHandle = cat && m < cat->listFirstTimeSurvival.size() ? cat->listFirstTimeSurvival[m] : 0;
                onceTime = false;
            }
            timeHandle -= Time::frameDelta;
            showClock();
            if (timeHandle <= 0)
                EndRace();
            if (HumanIsLatestFinisher())
                EndRace();
            // Survival's pickup notice goes after 2 s like elimination's instead of staying up.
            NoticeTimer(2);
            break;
        default:
            break;
    }
}

void RaceManager::RankAndDetectFinish(std::vector<BaseController*> list) {
    // Finishers first by place, then the most progress, then the nearest to the next checkpoint; equal
    // racers keep the order they were stored in. Each racer's keys are read once, and the few racers
    // are ordered by a stable insertion sort, with nothing allocated on the way.
    struct Key {
        int finalRank;
        int score;
        float distance;
    };
    constexpr size_t kInline = 8;
    Key inlineKeys[kInline];
    std::vector<Key> heapKeys;
    Key* keys = inlineKeys;
    if (list.size() > kInline) {
        heapKeys.resize(list.size());
        keys = heapKeys.data();
    }
    for (size_t i = 0; i < list.size(); ++i)
        keys[i] = {list[i]->FinalRank(), list[i]->Score(), list[i]->DistanceToNextWaypoint()};
    const auto before = [](const Key& a, const Key& b) {
        const bool fa = a.finalRank > 0, fb = b.finalRank > 0;
        if (fa != fb)
            return fa;
        if (fa && a.finalRank != b.finalRank)
            return a.finalRank < b.finalRank;
        if (a.score != b.score)
            return a.score > b.score;
        return a.distance < b.distance;
    };
    for (size_t i = 1; i < list.size(); ++i) {
        const Key k = keys[i];
        BaseController* racer = list[i];
        size_t j = i;
        for (; j > 0 && before(k, keys[j - 1]); --j) {
            keys[j] = keys[j - 1];
            list[j] = list[j - 1];
        }
        keys[j] = k;
        list[j] = racer;
    }
    playersRank = std::move(list);
    if (playersRank.empty())
        return;

    Label *s1 = ScoreText1.get(), *s2 = ScoreText2.get(), *s3 = ScoreText3.get();
    if (s1 && s2 && s3) {
        // The board changes only when the order, a lap or a name does: most frames it is left as it is.
        const auto lapShown = [&](const BaseController* r) {
            return ClosedLoopTrack ? (r->CurrentLap < Laps ? r->CurrentLap + 1 : Laps) : 0;
        };
        bool same = _scoreboard.size() == playersRank.size() && !s1->text.empty();
        for (size_t i = 0; same && i < playersRank.size(); ++i) {
            const BaseController* r = playersRank[i];
            same = _scoreboard[i].racer == r && _scoreboard[i].lap == lapShown(r) &&
                   _scoreboard[i].name == r->object().name;
        }
        if (!same) {
            _scoreboard.clear();
            std::string c1, c2, c3;
            int n = 1;
            for (const BaseController* r : playersRank) {
                _scoreboard.push_back({r, lapShown(r), r->object().name});
                c1 += fmt::format("{}\r\n", n++);
                c2 += fmt::format("| {}\r\n", r->object().name);
                if (ClosedLoopTrack)
                    c3 += fmt::format("lap {}/{}\r\n", lapShown(r), Laps);
            }
            s1->text = c1;
            s2->text = c2;
            s3->text = c3;
        }
    }

    if (FirstFinisherEndsRace) {
        if (playersRank.front()->HasJustFinished(1))
            EndRace();
        return;
    }
    for (BaseController* r : playersRank) {
        if (r->HasJustFinished(_currentFinisherRank)) {
            if (OnDisableControlForPlayer)
                OnDisableControlForPlayer(r);
            ++_currentFinisherRank;
        }
    }
    if (std::all_of(playersRank.begin(), playersRank.end(),
                    [](const BaseController* c) { return c->FinalRank() > 0; }))
        EndRace();
}

} // namespace qv::game
