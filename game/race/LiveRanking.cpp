/*
 * Sorts the racers into `order`, which the other methods then read: the scoreboard prints it, the
 * finish check hands out places along it, and the last query searches it from the back. Because it
 * holds raw pointers, `Forget` has to drop departed cars before anything dereferences them. The
 * rows last printed and the next place to give also outlast the frame.
 */
#include "game/race/LiveRanking.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"
#include "game/kit/BaseController.h"
#include "game/race/Player.h"

#include <algorithm>
#include <fmt/format.h>

namespace qv::game {

void LiveRanking::Rank(std::vector<BaseController*> list) {
    // Each racer's keys are read once, and the few racers are ordered by a stable insertion sort, with
    // nothing allocated on the way.
    struct Key {
        int finalRank;
        int score;
        float distance;
    };
    constexpr size_t kInline = 8;
    Key inlineKeys[kInline];
    std::vector<Key> heapKeys;
    Key* keys = inlineKeys;
    // Up to 8 racers are sorted in the stack array; a ninth moves all keys to the vector.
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
        // `before` is strict, so equal keys stop the shift and keep their incoming order; keys and
        // racers move together so that an index means the same racer in both.
        for (; j > 0 && before(k, keys[j - 1]); --j) {
            keys[j] = keys[j - 1];
            list[j] = list[j - 1];
        }
        keys[j] = k;
        list[j] = racer;
    }
    order = std::move(list);
}

void LiveRanking::Forget(const std::vector<BaseController*>& present) {
    // Only addresses are compared, so a pointer to a car already gone is never read here.
    std::erase_if(order, [&](const BaseController* c) {
        return std::find(present.begin(), present.end(), c) == present.end();
    });
}

void LiveRanking::ShowBoard(Label* s1, Label* s2, Label* s3, bool closedLoop, int laps) {
    if (!s1 || !s2 || !s3)
        return;
    // The board changes only when the order, a lap or a name does: most frames it is left as it is.
    const auto lapShown = [&](const BaseController* r) {
        // `CurrentLap` counts from 0 and the shown lap is capped: of 3 laps, 0 shows as 1, 2 as 3,
        // and 3 still as 3.
        return closedLoop ? (r->CurrentLap < laps ? r->CurrentLap + 1 : laps) : 0;
    };
    bool same = _scoreboard.size() == order.size() && !s1->text.empty();
    for (size_t i = 0; same && i < order.size(); ++i) {
        const BaseController* r = order[i];
        same = _scoreboard[i].racer == r && _scoreboard[i].lap == lapShown(r) &&
               _scoreboard[i].name == r->object().name;
    }
    if (same)
        return;
    _scoreboard.clear();
    std::string c1, c2, c3;
    int n = 1;
    for (const BaseController* r : order) {
        _scoreboard.push_back({r, lapShown(r), r->object().name});
        c1 += fmt::format("{}\r\n", n++);
        c2 += fmt::format("| {}\r\n", r->object().name);
        if (closedLoop)
            c3 += fmt::format("lap {}/{}\r\n", lapShown(r), laps);
    }
    s1->text = c1;
    s2->text = c2;
    s3->text = c3;
}

bool LiveRanking::Finish(bool firstEnds) {
    if (order.empty())
        return false;
    if (firstEnds)
        return order.front()->HasJustFinished(1);
    for (BaseController* r : order) {
        // The number moves on only when a finish is reported: if 2 is next and two racers finish
        // in one call, they are offered 2 and then 3, the one ahead first.
        if (r->HasJustFinished(_nextFinisherRank)) {
            r->DisableControls();
            ++_nextFinisherRank;
        }
    }
    return std::all_of(order.begin(), order.end(),
                       [](const BaseController* c) { return c->FinalRank() > 0; });
}

bool LiveRanking::LatestFinisherIsMainPlayer() const {
    // Finishers stand first by rising place, so the first one met from the back holds the highest
    // place.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if ((*it)->FinalRank() > 0) {
            const Player* p = (*it)->Get<Player>();
            return p && p->isMainPlayer;
        }
    }
    return false;
}

} // namespace qv::game
