#pragma once
// Fixture of the race-end tests: a real offline race scene built from the saved hand-over keys. The
// game's content templates are built once per process and kept; each test clears the scene, the clocks
// and the store.

#include "support/RaceScene.h"

#include "engine/input/ScriptedInput.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/BaseController.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <memory>
#include <vector>

namespace qv::game::test {

class RaceEndScene : public qv::test::RaceScene {
protected:
    void TearDown() override {
        _pointer.reset();
        RaceScene::TearDown();
    }

    static GameManager& Gm() { return *GameManager::Instance.get(); }
    static BaseController* Human(RaceManager& rm) {
        for (BaseController* c : rm.UpdatePlayersList())
            if (const Player* p = c->Get<Player>(); p && p->isMainPlayer)
                return c;
        return nullptr;
    }
    /// The racers with the local human moved to `place` (1-based); place 0 leaves the human out.
    static std::vector<BaseController*> RankingWithHumanAt(RaceManager& rm, int place) {
        std::vector<BaseController*> out;
        BaseController* human = Human(rm);
        for (BaseController* c : rm.UpdatePlayersList())
            if (c != human)
                out.push_back(c);
        if (place >= 1 && human)
            out.insert(out.begin() + std::min<size_t>(static_cast<size_t>(place - 1), out.size()), human);
        return out;
    }
    /// A button by name under `parent`, laid out as the screen stands now; nullptr when it is not shown.
    static const UiRect* ShownButton(SceneObject* parent, const char* name) {
        Ui::Layout();
        SceneObject* b = parent ? FindBelow(*parent, name) : nullptr;
        const UiRect* rect = b ? b->Get<UiRect>() : nullptr;
        return rect && rect->shown() ? rect : nullptr;
    }
    /// The first object named `name` anywhere below `parent` (depth first).
    static SceneObject* FindBelow(SceneObject& parent, const char* name) {
        for (Transform* child : parent.transform().children()) {
            if (child->object().name == name)
                return &child->object();
            if (SceneObject* found = FindBelow(child->object(), name))
                return found;
        }
        return nullptr;
    }
    /// Clicks the centre of `rect` with a scripted pointer (pressed next frame, released the one after).
    void Click(const UiRect& rect) {
        NewDevice();
        _pointer->Click(rect.rect().center());
    }
    /// Taps Escape (the back key): down on the next frame, up on the one after.
    void TapBack() {
        NewDevice();
        _pointer->TapKey(Key::Back);
    }

private:
    // A device dropped with a release still pending would leave its key or pointer held for the tests
    // that follow.
    void NewDevice() {
        EXPECT_EQ(_pointer ? _pointer->pending() : 0u, 0u) << "step until the last press is released";
        _pointer = std::make_unique<ScriptedInput>();
    }
    std::unique_ptr<ScriptedInput> _pointer;
};

} // namespace qv::game::test
