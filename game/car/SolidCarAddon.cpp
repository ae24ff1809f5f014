/*
 * Ties an add-on's collision handling to its car's event from OnStart until OnRemoved, with the
 * stored subscription handle linking the two calls.
 */
#include "game/car/SolidCarAddon.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "game/car/SolidCarPhysics.h"

namespace qv::game {

SolidCarPhysics* SolidCarAddon::solidCar() const {
    return _solidCar.get();
}

void SolidCarAddon::OnStart() {
    SolidCarPhysics* car = Get<SolidCarPhysics>();
    _solidCar = car;
    QV_CHECK_ERR(car, "{}: {} needs a SolidCarPhysics on the same object; it does nothing", object().name,
                 TypeName());
    _collisionSubscription =
        car->onCollision.Subscribe([this](const VehicleCollision& c) { OnVehicleCollisionEnter(c); });
    Initialization();
}

// An override must still call this, or the car's event keeps a handler that captured the removed
// add-on's `this`.
void SolidCarAddon::OnRemoved() {
    if (SolidCarPhysics* car = _solidCar.get())
        car->onCollision.Unsubscribe(_collisionSubscription);
    _collisionSubscription = 0;
}

} // namespace qv::game
