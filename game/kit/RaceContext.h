#pragma once
// What the racing kit's cars ask of the race they drive in, so the kit needs nothing above it. The
// race's own components implement these and register while they live: the race controller is the
// course, the game manager the session, and every car's racer companion its seat. Outside a race
// (the showroom's cars) there is no course or session, and each `Current()` is nullptr.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Weak.h"

#include <vector>

namespace qv {
class SceneObject;
}

namespace qv::game {

class RaceCamera;

/// The course of the race: its checkpoints in order, its AI waypoints and its length in laps.
class RaceCourse : public Component {
public:
    /// The checkpoints a car passes in order, as the race laid them out.
    virtual const std::vector<Weak<SceneObject>>& CourseCheckpoints() const = 0;
    /// The parent of the AI's waypoints (nullptr when the map has none).
    virtual SceneObject* CourseWaypoints() const = 0;
    /// Laps a car drives to finish: the race's laps on a closed loop, else 1.
    virtual int LapsToFinish() const = 0;

    static RaceCourse* Current();

protected:
    void RegisterCourse();
    void UnregisterCourse();
};

/// The race session: offline or online, and the camera that follows the local human.
class RaceSession : public Component {
public:
    virtual bool IsOnline() const = 0;
    /// The camera following the local human (nullptr when there is none).
    virtual RaceCamera* MainCamera() const = 0;

    static RaceSession* Current();

protected:
    void RegisterSession();
    void UnregisterSession();
};

/// The racer sitting in a car, as the car sees it.
class RaceSeat : public Component {
public:
    bool isMainPlayer = false; ///< the local human's car

    /// This device drives the car (always true offline; online, the car's owner).
    virtual bool IsMine() const = 0;
    /// Moves the car to a respawn pose (online: on every peer through the room service).
    virtual void SendRespawnMove(Vec3 position, Quat rotation) = 0;
};

} // namespace qv::game
