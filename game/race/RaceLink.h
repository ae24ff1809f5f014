#pragma once
// How the race controller reaches its racers, offline or online. Offline they are the cars this device
// spawned from the local roster; online they are the room's racers, one per device, and the online half
// of the race (game/online) implements this interface and hands itself to the race controller. The race
// names no online file: everything that differs between the two kinds of race goes through here.

#include <vector>

namespace qv::game {

class BaseController;

class RaceLink {
public:
    virtual ~RaceLink() = default;

    /// Whether the racers are a room's: online races run no mode rule and pay by place alone.
    virtual bool Online() const = 0;
    /// When the scene starts: picks the map, the mode and the grid.
    virtual void SetUp() = 0;
    /// On the race's first frame: spawns the racers and starts the countdown, or waits for the room.
    virtual void Begin() = 0;
    /// This frame's racers, in the order they were spawned.
    virtual std::vector<BaseController*> Racers() = 0;
    /// Hands control to the racers this device drives (its humans and bots).
    virtual void EnableControls() = 0;
    /// Takes control away from every racer.
    virtual void DisableControls() = 0;
};

} // namespace qv::game
