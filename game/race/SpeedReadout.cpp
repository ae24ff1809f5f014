/*
 * Finds the main player's car once and follows it through a weak reference, searching the scene
 * again on each frame that has none.
 */
#include "game/race/SpeedReadout.h"

#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "game/kit/BaseController.h"
#include "game/race/Player.h"

#include <cmath>
#include <string>

namespace qv::game {

BaseController* SpeedReadout::FindCar() {
    for (Player* p : Scene::FindAll<Player>())
        if (p->isMainPlayer)
            if (BaseController* car = p->baseController.get())
                return car;
    return nullptr;
}

void SpeedReadout::OnFrame() {
    BaseController* car = _car.get();
    if (!car) {
        car = FindCar();
        _car = car;
    }
    // Reversing counts as positive: -10 m/s shows 36. The -1 blanks the label, and since _shown
    // starts at -2 the first frame gets past the comparison either way.
    const int kmh = car ? static_cast<int>(std::lround(std::abs(car->Speed()) * 3.6f)) : -1;
    if (kmh == _shown)
        return;
    _shown = kmh;
    if (Label* l = speedText.get())
        l->text = kmh < 0 ? std::string() : std::to_string(kmh) + " km/h";
}

} // namespace qv::game
