/*
 * OnStart looks up the label once; OnFrame rewrites its text, or does nothing when there is none.
 */
#include "game/online/ShowPing.h"

#include "engine/core/SceneObject.h"
#include "engine/net/client/RoomService.h"
#include "engine/ui/Label.h"

namespace qv::game {

void ShowPing::OnStart() {
    pingText = Get<Label>();
}

void ShowPing::OnFrame() {
    if (Label* l = pingText.get())
        l->text = "PING: " + std::to_string(RoomService::ping());
}

} // namespace qv::game
