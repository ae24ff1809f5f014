/*
 * Works in two passes after the frame's other updates. The first walks the roster, switches each
 * car's plate canvas on or off and collects the usable plates with their camera distance. The
 * second goes from nearest to farthest and lifts each plate until it is clear of those already
 * placed. Nothing is kept between frames except the lift stored in each plate's anchored position.
 */
#include "game/online/NamePlates.h"

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiRect.h"
#include "game/online/RoomNetworkManager.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"

#include <algorithm>

#include <vector>

namespace qv::game {

namespace {

// Holds raw pointers, so it must not outlive the OnLateFrame call that filled it.
struct Plate {
    Canvas* canvas;
    UiRect* rect;
    float distance;
};

// Strict comparisons: plates that merely share an edge do not overlap.
bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

} // namespace

void NamePlates::OnLateFrame() {
    const GameManager* gm = GameManager::Instance.get();
    const RoomNetworkManager* roster = RoomNetworkManager::Instance.get();
    if (!gm || !roster)
        return;
    const bool searching = gm->statusGame == StatusGame::SearchingForPlayer;
    const SceneObject* results = gm->endGamePanel.get();
    const bool resultsShown = results && results->activeInHierarchy();
    const Camera* camera = Camera::Main();

    std::vector<Plate> plates;
    for (const auto& entry : roster->listPlayer) {
        const Player* racer = entry.get();
        SceneObject* canvasObject = racer ? racer->object().FindChild("Canvas") : nullptr;
        if (!canvasObject)
            continue;
        const bool shown = !resultsShown && !(searching && racer->isMainPlayer);
        if (canvasObject->activeSelf() != shown)
            canvasObject->SetActive(shown);
        SceneObject* plate = canvasObject->FindChild("Nameplayer");
        Canvas* canvas = canvasObject->Get<Canvas>();
        UiRect* rect = plate ? plate->Get<UiRect>() : nullptr;
        if (!shown || !canvas || !rect)
            continue;
        // Without a camera every distance is 0, and the stable sort then keeps roster order.
        const float distance =
            camera ? glm::distance(camera->transform().position(), racer->transform().position()) : 0;
        plates.push_back({canvas, rect, distance});
    }
    // The nearest plate stays on its car (it is drawn on top anyway); farther ones climb over it.
    std::stable_sort(plates.begin(), plates.end(),
                     [](const Plate& a, const Plate& b) { return a.distance < b.distance; });
    std::vector<ScreenRect> placed;
    for (const Plate& p : plates) {
        const float scale = p.canvas->scale();
        // A plate that isn't drawn loses its lift and takes up no room in the stack.
        if (!p.rect->shown() || !p.canvas->visible() || scale <= 0) {
            p.rect->anchoredPosition.y = 0;
            continue;
        }
        // Where the plate would be with no lift, from where the last layout put it.
        ScreenRect base = p.rect->rect();
        // Upward offsets are negative, so a y of -66 at scale 0.5 adds 33 pixels back. Testing the
        // lifted position instead would find it free and drop the plate, making it jump between
        // frames.
        const float lifted = -p.rect->anchoredPosition.y * scale;
        base.min.y += lifted;
        base.max.y += lifted;
        const float step = (p.rect->height + gap) * scale;
        int level = 0;
        ScreenRect at = base;
        // Each pass tests against all placed plates, not just the last. At maxStack the search
        // stops, even if the plate still overlaps.
        while (level < maxStack && std::any_of(placed.begin(), placed.end(),
                                               [&](const ScreenRect& r) { return Overlap(r, at); })) {
            ++level;
            at.min.y = base.min.y - level * step;
            at.max.y = base.max.y - level * step;
        }
        // Stored in reference pixels, hence no scale: height 60, gap 6 and level 2 give -132.
        p.rect->anchoredPosition.y = -level * (p.rect->height + gap);
        placed.push_back(at);
    }
}

} // namespace qv::game
