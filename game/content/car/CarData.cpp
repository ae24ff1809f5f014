/*
 * Turns the JSON car list into checked CarData records, or into one error message that says where
 * the fault lies. LoadCarList reads the file and checks the number of cars, ParseCarList walks the
 * array, and a small reader for each block fills one part of a car and tests its ranges. The
 * readers share one DataFileReader per parse, which holds the error: a reader returns false, the
 * loop stops, and the recorded error decides the result. The caller's list is replaced only after
 * everything has passed.
 */
#include "game/content/car/CarData.h"

#include "engine/core/Log.h"
#include "game/content/track/DataFileReader.h"

#include <nlohmann/json.hpp>

#include <set>

namespace qv::game {

using nlohmann::json;

namespace {

// Fills b from the required "body" block. The values are read first and checked afterwards,
// because the later checks compare one measure with another. On failure b may be partly filled,
// and ParseCarList then drops the whole car.
bool ReadBody(DataFileReader& r, const json& car, const std::string& where, CarBodyParams& b) {
    const auto it = car.find("body");
    if (it == car.end())
        return r.Fail(where + ".body", "missing");
    if (!it->is_object())
        return r.Fail(where + ".body", "must be an object");
    const json& o = *it;
    const std::string w = where + ".body";
    if (!r.Number(o, "length", w, b.length) || !r.Number(o, "width", w, b.width) ||
        !r.Number(o, "height", w, b.height) || !r.Number(o, "cabinLength", w, b.cabinLength) ||
        !r.Number(o, "cabinHeight", w, b.cabinHeight) || !r.Number(o, "nose", w, b.nose, true) ||
        !r.Number(o, "spoiler", w, b.spoiler, true) || !r.Number(o, "wheelRadius", w, b.wheelRadius) ||
        !r.Number(o, "wheelWidth", w, b.wheelWidth) || !r.Vector3(o, "bodyColor", w, b.bodyColor) ||
        !r.Vector3(o, "accentColor", w, b.accentColor))
        return false;
    // These sizes share one range, above 0 and up to 20. The name beside each value completes the
    // error path, for example cars[3].body.width for the fourth car.
    for (const auto& [value, name] : {std::pair{b.length, "length"},
                                      {b.width, "width"},
                                      {b.height, "height"},
                                      {b.cabinLength, "cabinLength"},
                                      {b.cabinHeight, "cabinHeight"},
                                      {b.wheelRadius, "wheelRadius"},
                                      {b.wheelWidth, "wheelWidth"}})
        if (value <= 0 || value > 20)
            return r.Fail(w + "." + name, "must be positive and at most 20 m");
    // A length of 4.2 allows a cabin shorter than 3.36, so the default of 1.9 passes.
    if (b.cabinLength >= b.length * 0.8f)
        return r.Fail(w + ".cabinLength", "must be shorter than 80% of the length");
    // Compares the wheel's diameter with the body: 4.2 m of length allows less than 1.68 m across,
    // a radius just under 0.84.
    if (b.wheelRadius * 2 >= b.length * 0.4f)
        return r.Fail(w + ".wheelRadius", "wheels this big do not fit under the body");
    // A left and a right wheel share the width, so together they must be narrower than the body:
    // two of 0.28 take 0.56 out of 1.9.
    if (b.wheelWidth * 2 >= b.width)
        return r.Fail(w + ".wheelWidth", "wheels this wide do not fit under the body");
    if (b.nose < 0 || b.nose > 1)
        return r.Fail(w + ".nose", "must lie within 0..1");
    if (b.spoiler < 0 || b.spoiler > 1)
        return r.Fail(w + ".spoiler", "must lie within 0..1 m");
    return true;
}

// Fills d from the required "drive" block, reading before checking as ReadBody does. The settings
// have lower limits and, apart from grip, no upper one.
bool ReadDrive(DataFileReader& r, const json& car, const std::string& where, CarDriveSettings& d) {
    const auto it = car.find("drive");
    if (it == car.end())
        return r.Fail(where + ".drive", "missing");
    if (!it->is_object())
        return r.Fail(where + ".drive", "must be an object");
    const json& o = *it;
    const std::string w = where + ".drive";
    if (!r.Number(o, "MaximumVelocity", w, d.MaximumVelocity) ||
        !r.Number(o, "Acceleration", w, d.Acceleration) || !r.Number(o, "BrakeForce", w, d.BrakeForce) ||
        !r.Number(o, "SteeringSpeed", w, d.SteeringSpeed) ||
        !r.Number(o, "OffroadFactor", w, d.OffroadFactor, true) ||
        !r.Number(o, "BoostForce", w, d.BoostForce, true) ||
        !r.Number(o, "RigidBodyDragInLoop", w, d.RigidBodyDragInLoop, true) ||
        !r.Number(o, "grip", w, d.grip) || !r.Number(o, "mass", w, d.mass))
        return false;
    for (const auto& [value, name] : {std::pair{d.MaximumVelocity, "MaximumVelocity"},
                                      {d.Acceleration, "Acceleration"},
                                      {d.BrakeForce, "BrakeForce"},
                                      {d.SteeringSpeed, "SteeringSpeed"},
                                      {d.mass, "mass"}})
        if (value <= 0)
            return r.Fail(w + "." + name, "must be positive");
    // The controller divides by it; below 1 would make off-road faster than the road.
    if (d.OffroadFactor < 1)
        return r.Fail(w + ".OffroadFactor", "must be at least 1");
    // Zero grip is refused, while exactly 1 is accepted.
    if (d.grip <= 0 || d.grip > 1)
        return r.Fail(w + ".grip", "must lie within 0..1");
    // Zero is accepted for both of these, unlike the settings in the loop above.
    if (d.BoostForce < 0 || d.RigidBodyDragInLoop < 0)
        return r.Fail(w, "BoostForce and RigidBodyDragInLoop must not be negative");
    return true;
}

// A car without a "hover" block keeps the HoverSettings defaults. ParseCarList calls this for each
// car whatever its model, so a faulty block fails the list even on a wheeled car.
bool ReadHover(DataFileReader& r, const json& car, const std::string& where, HoverSettings& h) {
    const auto it = car.find("hover");
    if (it == car.end())
        return true;
    if (!it->is_object())
        return r.Fail(where + ".hover", "must be an object");
    const std::string w = where + ".hover";
    if (!r.Number(*it, "rideHeight", w, h.rideHeight, true) ||
        !r.Number(*it, "stiffness", w, h.stiffness, true) || !r.Number(*it, "damping", w, h.damping, true) ||
        !r.Number(*it, "sideGrip", w, h.sideGrip, true) ||
        !r.Number(*it, "SpeedFactor", w, h.SpeedFactor, true))
        return false;
    if (h.rideHeight < 0.1f || h.rideHeight > 3)
        return r.Fail(w + ".rideHeight", "must lie within 0.1..3 m");
    if (h.stiffness <= 0 || h.damping < 0 || h.sideGrip < 0)
        return r.Fail(w, "stiffness must be positive; damping and sideGrip must not be negative");
    // The effects divide speed by it: a bad value must not turn every effect into NaN.
    if (h.SpeedFactor <= 0) {
        // Unlike the other range checks, this one repairs the value and carries on, so the list
        // can still load. The 10 matches the default in HoverSettings; change both together.
        Log::Warning("{}.SpeedFactor is {}, it must be positive: using 10", w, h.SpeedFactor);
        h.SpeedFactor = 10;
    }
    return true;
}

// Works like ReadHover: no "solid" block means the SolidSettings defaults, and a block that is
// present is checked on cars of the other models too.
bool ReadSolid(DataFileReader& r, const json& car, const std::string& where, SolidSettings& s) {
    const auto it = car.find("solid");
    if (it == car.end())
        return true;
    if (!it->is_object())
        return r.Fail(where + ".solid", "must be an object");
    const std::string w = where + ".solid";
    if (!r.Number(*it, "suspensionTravel", w, s.suspensionTravel, true) ||
        !r.Number(*it, "stiffness", w, s.stiffness, true) || !r.Number(*it, "damping", w, s.damping, true) ||
        !r.Number(*it, "tyreGrip", w, s.tyreGrip, true))
        return false;
    if (s.suspensionTravel < 0.05f || s.suspensionTravel > 1)
        return r.Fail(w + ".suspensionTravel", "must lie within 0.05..1 m");
    if (s.stiffness <= 0 || s.damping < 0 || s.tyreGrip < 0)
        return r.Fail(w, "stiffness must be positive; damping and tyreGrip must not be negative");
    return true;
}

// The name starts as "wheeled", so that is the model of a car that gives none. The output is
// written only on a match.
bool ReadModel(DataFileReader& r, const json& car, const std::string& where, DriveModel& model) {
    std::string name = "wheeled";
    if (!r.String(car, "model", where, name, true))
        return false;
    // Comparing with DriveModelName keeps the spelling in one place. A new model must be added to
    // this list as well as to that function, or the file cannot select it. The match is
    // case-sensitive.
    for (DriveModel m : {DriveModel::Wheeled, DriveModel::Hover, DriveModel::Solid})
        if (name == DriveModelName(m)) {
            model = m;
            return true;
        }
    return r.Fail(where + ".model", "must be \"wheeled\", \"hover\" or \"solid\"");
}

// Optional: a car without them shows zeros in the showroom.
bool ReadShowroom(DataFileReader& r, const json& car, const std::string& where, CarShowroomValues& v) {
    const auto it = car.find("showroom");
    if (it == car.end())
        return true;
    const std::string w = where + ".showroom";
    if (!it->is_object())
        return r.Fail(w, "must be an object");
    if (!r.Number(*it, "topSpeed", w, v.topSpeed) || !r.Number(*it, "acceleration", w, v.acceleration) ||
        !r.Number(*it, "control", w, v.control))
        return false;
    // Zero is accepted, as it is also what a car without the block shows.
    if (v.topSpeed < 0 || v.acceleration < 0 || v.control < 0)
        return r.Fail(w, "values must not be negative");
    return true;
}

} // namespace

// Wheeled leaves the switch and shares the final return, so a value outside the enum also gives
// "wheeled" and the function has a result on every path.
const char* DriveModelName(DriveModel model) {
    switch (model) {
        case DriveModel::Hover:
            return "hover";
        case DriveModel::Solid:
            return "solid";
        case DriveModel::Wheeled:
            break;
    }
    return "wheeled";
}

// Parses a list of any length above zero; the fixed number of cars is LoadCarList's concern. On
// failure only error is written and out keeps its old content.
bool ParseCarList(std::string_view text, std::string_view source, std::vector<CarData>& out,
                  std::string& error) {
    DataFileReader r(source);
    json doc;
    std::vector<CarData> cars;
    if (r.Parse(text, doc)) {
        const auto it = doc.find("cars");
        // The test for end() must come first, since the others dereference the iterator.
        if (it == doc.end() || !it->is_array() || it->empty()) {
            r.Fail("cars", "must be a non-empty array");
        } else {
            std::set<std::string> names;
            // Stops at the first faulty car, so the message describes a single fault.
            for (size_t i = 0; i < it->size() && r.error().empty(); ++i) {
                const json& c = (*it)[i];
                const std::string where = "cars[" + std::to_string(i) + "]";
                if (!c.is_object()) {
                    r.Fail(where, "must be an object");
                    break;
                }
                // A fresh car each turn, so that optional values fall back to their defaults and
                // not to those of the previous car.
                CarData car;
                // The chain stops at the first reader that returns false. That reader must have
                // recorded an error: the break alone does not fail the parse, and without an error
                // the shortened list would be returned as a success.
                if (!r.String(c, "objectName", where, car.objectName) ||
                    !r.String(c, "displayName", where, car.displayName) ||
                    !r.Integer(c, "price", where, car.price) || !ReadModel(r, c, where, car.model) ||
                    !r.Number(c, "enginePitch", where, car.enginePitch, true) ||
                    !ReadShowroom(r, c, where, car.showroom) || !ReadBody(r, c, where, car.body) ||
                    !ReadDrive(r, c, where, car.drive) || !ReadHover(r, c, where, car.hover) ||
                    !ReadSolid(r, c, where, car.solid))
                    break;
                if (car.enginePitch < 0.25f || car.enginePitch > 4) {
                    r.Fail(where + ".enginePitch", "must lie within 0.25..4");
                    break;
                }
                // The name becomes a template path ("vehicles/" + name): keep it a plain identifier.
                bool plain = !car.objectName.empty() && car.objectName.size() <= 64;
                // One bad character makes the name fail for good, because plain is carried through
                // the loop. Slashes, dots and spaces are refused, so the name stays a single path
                // segment: "car_2" passes, "car-2" does not.
                for (char ch : car.objectName)
                    plain = plain && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                                      (ch >= '0' && ch <= '9') || ch == '_');
                if (!plain) {
                    r.Fail(where + ".objectName", "must be 1-64 letters, digits or '_'");
                    break;
                }
                // insert reports false in second when the name is already in the set. Names that
                // differ only in case count as different.
                if (!names.insert(car.objectName).second) {
                    r.Fail(where + ".objectName", "\"" + car.objectName + "\" is used by an earlier car");
                    break;
                }
                if (car.displayName.empty()) {
                    r.Fail(where + ".displayName", "must not be empty");
                    break;
                }
                if (car.price < 0) {
                    r.Fail(where + ".price", "must not be negative");
                    break;
                }
                // The move leaves car's strings unspecified, so any new check on the car belongs
                // above this line.
                cars.push_back(std::move(car));
            }
        }
    }
    // Faults from the parse, the array test and the loop all meet here, which is why those
    // branches do not return by themselves.
    if (!r.error().empty()) {
        error = r.error();
        return false;
    }
    out = std::move(cars);
    return true;
}

// Parses into a list of its own, because the count is checked after ParseCarList has succeeded and
// a wrong count must also leave out untouched.
bool LoadCarList(const std::string& path, std::vector<CarData>& out, std::string& error) {
    std::string text;
    std::vector<CarData> cars;
    if (!ReadDataFile(path, text, error) || !ParseCarList(text, path, cars, error))
        return false;
    // Adding or removing a car in the data means changing kCarCount too, or the whole list is
    // refused.
    if (cars.size() != static_cast<size_t>(kCarCount)) {
        error = path + ": cars must list " + std::to_string(kCarCount) +
                " cars, one per showroom price, not " + std::to_string(cars.size());
        return false;
    }
    out = std::move(cars);
    return true;
}

std::string CarListPath(const std::string& dataDir) {
    return dataDir + "/cars.json";
}

} // namespace qv::game
