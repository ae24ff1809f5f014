#pragma once
// The cars of the showroom as data/cars.json lists them, cheapest and slowest first: names, price,
// the shape parameters CarBody builds the low-poly body from, and the drive settings the racer
// controller is filled with. The list's order is the car index ("MainIDSkin") everywhere.

#include "engine/core/Math.h"
#include "game/content/DataDir.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::game {

/// Number of cars the game ships.
inline constexpr int kCarCount = 19;

struct CarBodyParams {
    float length = 4.2f;       ///< metres, bumper to bumper
    float width = 1.9f;        ///< metres, body sides
    float height = 0.65f;      ///< metres of body from its underside to the beltline
    float cabinLength = 1.9f;  ///< metres of glasshouse along the body
    float cabinHeight = 0.5f;  ///< metres from the beltline to the roof
    float nose = 0.3f;         ///< 0..1: how long and low the nose slopes
    float spoiler = 0.0f;      ///< metres of rear wing height on the base body; 0 for none
    float wheelRadius = 0.36f; ///< metres
    float wheelWidth = 0.28f;  ///< metres
    Vec3 bodyColor{0.8f, 0.1f, 0.1f};
    Vec3 accentColor{0.95f, 0.95f, 0.95f};
};

/// What the racer controller and the physics body are set up with. Names as the controller uses them.
struct CarDriveSettings {
    float MaximumVelocity = 30;    ///< m/s
    float Acceleration = 80;       ///< m/s² per unit of gas pedal
    float BrakeForce = 10;         ///< m/s²
    float SteeringSpeed = 100;     ///< degrees per second at full steering and full speed
    float OffroadFactor = 2;       ///< divisor of top speed off road
    float BoostForce = 1;          ///< impulse per physics step on a boost pad or jump ramp, N·s
    float RigidBodyDragInLoop = 1; ///< body drag inside a loop zone
    float grip = 0.9f;             ///< 0..1 tyre friction for the physics material
    float mass = 1100;             ///< kg
};

/// Which of the racing kit's drive models moves the car.
enum class DriveModel { Wheeled, Hover, Solid };
/// "wheeled", "hover" or "solid".
const char* DriveModelName(DriveModel model);

/// A hovering car: four damped springs hold it over the road at its ride height.
struct HoverSettings {
    float rideHeight = 0.6f; ///< metres from the road to the underside at rest
    float stiffness = 60;    ///< spring, m/s² per metre of compression, per spring
    float damping = 7;       ///< 1/s along the car's up
    float sideGrip = 28;     ///< m/s² of sideways slide worn away (air cushion: less than tyres)
    float SpeedFactor = 10;  ///< m/s at which the hover effects reach full size
};

/// A solid car: four ray-cast wheels on springs.
struct SolidSettings {
    float suspensionTravel = 0.3f; ///< metres a wheel can drop below its rest position
    float stiffness = 90;          ///< spring, m/s² per metre of compression, per wheel
    float damping = 9;             ///< 1/s along the car's up
    float tyreGrip = 40;           ///< m/s² of sideways slide the tyres wear away
};

/// What the showroom shows of a car: display values only, the drive settings decide how it drives.
struct CarShowroomValues {
    float topSpeed = 0;
    float acceleration = 0;
    float control = 0;
};

struct CarData {
    std::string objectName;  ///< template name: "vehicles/" + objectName
    std::string displayName; ///< shown in the lobby and the showroom
    int price = 0;           ///< coins
    DriveModel model = DriveModel::Wheeled;
    float enginePitch = 1; ///< base pitch of the engine loop
    CarShowroomValues showroom;
    CarBodyParams body;
    CarDriveSettings drive;
    HoverSettings hover; ///< read only for hover cars
    SolidSettings solid; ///< read only for solid cars
};

/// Reads data/cars.json; false with a message naming the file, the car and the field on bad input,
/// and when it does not list exactly kCarCount cars (the showroom's price table has one row each).
bool LoadCarList(const std::string& path, std::vector<CarData>& out, std::string& error);
bool ParseCarList(std::string_view text, std::string_view source, std::vector<CarData>& out,
                  std::string& error);

std::string CarListPath(const std::string& dataDir = ContentDataDir());

} // namespace qv::game
