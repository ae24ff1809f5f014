#pragma once
// The base of a solid car's add-ons (its sounds, for one). When the car first runs it takes the
// SolidCarPhysics on the same object, subscribes the add-on's collision handler to the car's
// collision event and calls the add-on's Initialization; every add-on has a per-frame update. An
// add-on leaves the car's event when it is removed, so a car never calls a removed add-on.

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace qv::game {

class SolidCarPhysics;
struct VehicleCollision;

class SolidCarAddon : public Component {
public:
    void OnStart() override;
    void OnRemoved() override;
    /// The add-on's per-frame update.
    void OnFrame() override = 0;

    SolidCarPhysics* solidCar() const;

protected:
    /// Once, after the car has been found and the collision handler subscribed.
    virtual void Initialization() {}
    /// Each time the car's collider starts touching another.
    virtual void OnVehicleCollisionEnter(const VehicleCollision& collision) {}

    Weak<SolidCarPhysics> _solidCar;

private:
    EventSubscription _collisionSubscription = 0;
};

} // namespace qv::game
