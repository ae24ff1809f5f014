#include "game/race/TimeObject.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "game/progress/ClockText.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

namespace qv::game {

void TimeObject::OnStart() {
    _token = object().FindChild("Token");
}

void TimeObject::OnFrame() {
    if (SceneObject* token = _token.get())
        token->transform().Rotate(Vec3(0, spinSpeed * Time::frameDelta, 0));
}

void TimeObject::OnSensorEnter(Collider& other) {
    // The car's body collider sits on the object that carries its Player; the pickup is taken once,
    // whatever else touches it before its removal at the end of the frame.
    if (_taken)
        return;
    const Player* player = other.object().Get<Player>();
    if (!player || !player->isMainPlayer)
        return;
    RaceManager* rm = RaceManager::Instance.get();
    if (!rm)
        return;
    _taken = true;
    Log::Debug("Time pickup at race time {:.2f} s", rm->currentGameTime());
    rm->timeHandle += addTime;
    rm->ShowNotice(PickupText(addTime));
    object().SetActive(false);
    Remove(&object());
}

} // namespace qv::game
