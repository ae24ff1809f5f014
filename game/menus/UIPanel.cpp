#include "game/menus/UIPanel.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/sound/SoundManager.h"

namespace qv::game {

Sequence UIPanel::ReturnTimeScaleNormal() {
    while (Time::scale != 1) {
        Time::scale = 1;
        co_await NextFrame();
    }
}

void UIPanel::ClosePanel() {
    // Its first step runs at once: the scale is 1 before the panel goes (which ends the sequence).
    if (isLive())
        StartSequence(ReturnTimeScaleNormal());
    else
        Time::scale = 1;
    object().SetActive(false);
    SoundManager::ClickRight();
}

} // namespace qv::game
