// The showroom's cars from data/cars.json: nineteen in order of price and performance, each with at
// least three distinct sub-skins, four wheels where wheels belong and a collider round the body; the
// loader refuses broken lists with a message.

#include "engine/core/Log.h"
#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::game {
namespace {

// Loads the shipped car list and checks its order, its mix of drive models and the geometry
// BuildCarBody makes for each car; the later tests feed hand-made JSON text to ParseCarList
// instead. ShippedCars reads the file afresh on each call and reports a failed load without
// stopping, so the tests that index the list first assert its size. The JSON tests compose their
// text from kBody and kDrive through Car and List, then alter one spot to break a rule. A refusal
// is judged by the false return together with a piece of the error text.
std::vector<CarData> ShippedCars() {
    std::vector<CarData> cars;
    std::string error;
    EXPECT_TRUE(LoadCarList(CarListPath(), cars, error)) << error;
    return cars;
}

TEST(CarList, NineteenCarsInShowroomOrder) {
    const std::vector<CarData> cars = ShippedCars();
    ASSERT_EQ(cars.size(), static_cast<size_t>(kCarCount));
    std::set<std::string> names;
    for (size_t i = 0; i < cars.size(); ++i) {
        const CarData& c = cars[i];
        // insert().second is false when the name is already in the set, so a repeated objectName
        // fails here.
        EXPECT_TRUE(names.insert(c.objectName).second) << c.objectName;
        EXPECT_FALSE(c.displayName.empty());
        // The first car has no predecessor, and i - 1 on an unsigned zero would wrap to a huge
        // index.
        if (i == 0)
            continue;
        const CarData& p = cars[i - 1];
        // Price, top speed and acceleration must rise strictly from car to car, while steering,
        // brakes and grip may stay level.
        EXPECT_GT(c.price, p.price) << c.objectName;
        EXPECT_GT(c.drive.MaximumVelocity, p.drive.MaximumVelocity) << c.objectName;
        EXPECT_GT(c.drive.Acceleration, p.drive.Acceleration) << c.objectName;
        EXPECT_GE(c.drive.SteeringSpeed, p.drive.SteeringSpeed) << c.objectName;
        EXPECT_GE(c.drive.BrakeForce, p.drive.BrakeForce) << c.objectName;
        EXPECT_GE(c.drive.grip, p.drive.grip) << c.objectName;
    }
    EXPECT_EQ(cars.front().price, 0) << "the first car is the free starter";
}

TEST(CarList, MapsFieldMixedOpponents) {
    const std::vector<CarData> cars = ShippedCars();
    ASSERT_EQ(cars.size(), static_cast<size_t>(kCarCount));
    EXPECT_EQ(cars[0].model, DriveModel::Wheeled) << "the starter car has wheels";
    int hover = 0, solid = 0;
    for (size_t i = 1; i < cars.size(); ++i) {
        // Each comparison adds 0 or 1. Counting starts at car 1 because car 0 was just required to
        // be wheeled.
        hover += cars[i].model == DriveModel::Hover;
        solid += cars[i].model == DriveModel::Solid;
    }
    EXPECT_GE(hover, 4);
    EXPECT_GE(solid, 3);
    // Map m races cars m + 1 to m + 3: every map meets a hover and a solid car.
    for (size_t m = 0; m + 3 < cars.size() && m < 12; ++m) {
        // Map 0 looks at cars 1 to 3 and map 11 at cars 12 to 14; the m + 3 bound keeps the last
        // index inside the list.
        bool h = false, s = false;
        for (size_t i = m + 1; i <= m + 3; ++i) {
            h |= cars[i].model == DriveModel::Hover;
            s |= cars[i].model == DriveModel::Solid;
        }
        EXPECT_TRUE(h && s) << "map " << m;
    }
}

// Signed volume of a mesh of closed parts: positive only when the parts are wound outwards.
float SignedVolume(const Mesh& m) {
    double v = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                   c = m.positions[m.indices[t + 2]];
        // Each triangle forms a tetrahedron with the origin, and over a closed mesh the parts
        // outside the surface cancel. Corners (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping two
        // of them gives -1/6.
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return static_cast<float>(v);
}

TEST(CarBody, EveryCarHasDistinctSubSkinsWheelsAndACollider) {
    for (const CarData& c : ShippedCars()) {
        const CarBody body = BuildCarBody(c.body);
        ASSERT_GE(body.listSkin.size(), 3u) << c.objectName;
        ASSERT_EQ(body.skinNames.size(), body.listSkin.size());
        const Vec3 half = body.colliderSize * 0.5f;
        for (size_t s = 0; s < body.listSkin.size(); ++s) {
            const Mesh& m = body.listSkin[s];
            ASSERT_GT(m.triangleCount(), 50u) << c.objectName << " skin " << s;
            // The box leaves out the cabin, which has its own height, so the upper limit lies
            // above 1. A body of 4 by 1.9 by 0.6 has a box of 4.56 and must enclose between about
            // 2.74 and 7.30.
            const float boxVolume = c.body.length * c.body.width * c.body.height;
            EXPECT_GT(SignedVolume(m), 0.6f * boxVolume)
                << c.objectName << " skin " << s << " is wound inside out";
            EXPECT_LT(SignedVolume(m), 1.6f * boxVolume) << c.objectName << " skin " << s;
            // The body stays inside its collider, give or take bumpers, bars and wing tips.
            const MeshBounds b = m.bounds();
            EXPECT_GE(b.min.y, 0.0f);
            // Clamping at zero keeps only the overhang on each axis: a bumper 0.2 m outside counts
            // 0.2, a side well inside counts nothing and cannot offset it.
            EXPECT_LT(glm::length(glm::max(b.max - (body.colliderCenter + half), Vec3(0))), 0.35f)
                << c.objectName;
            EXPECT_LT(glm::length(glm::max((body.colliderCenter - half) - b.min, Vec3(0))), 0.35f)
                << c.objectName;
            // Comparing with the earlier skins alone covers each pair once. A difference in either
            // shape or colour is enough.
            for (size_t o = 0; o < s; ++o)
                EXPECT_TRUE(m.positions != body.listSkin[o].positions || m.colors != body.listSkin[o].colors)
                    << c.objectName << " skins " << o << " and " << s << " look the same";
        }
        EXPECT_NEAR(body.colliderCenter.y - half.y, 0.0f, 1e-4f) << "the collider rests on the ground";
        for (size_t w = 0; w < 4; ++w) {
            const CarWheel& wheel = body.wheels[w];
            ASSERT_GT(wheel.mesh.triangleCount(), 20u);
            // The order of the wheel array matters: indices 0 and 1 are the front pair.
            EXPECT_EQ(wheel.steers, w < 2) << "front wheels steer";
            EXPECT_EQ(wheel.left, wheel.localPosition.x < 0);
            EXPECT_NEAR(wheel.localPosition.y, c.body.wheelRadius, 1e-4f) << "the tyre touches the ground";
            EXPECT_LT(std::fabs(wheel.localPosition.x), c.body.width * 0.5f);
            // The tyre's outer edge, not just its hub, must stay within the body's length. With
            // length 4 and radius 0.35 the hub may sit less than 1.65 m from the middle.
            EXPECT_LT(std::fabs(wheel.localPosition.z) + c.body.wheelRadius, c.body.length * 0.5f);
            const MeshBounds wb = wheel.mesh.bounds();
            // The tolerance scales with the wheel: radius 0.35 asks for a height of 0.70, give or
            // take 0.0175.
            EXPECT_NEAR(wb.size().y, 2 * c.body.wheelRadius, 0.05f * c.body.wheelRadius);
            EXPECT_GT(SignedVolume(wheel.mesh), 0.0f) << "wheel wound inside out";
            // The hub height check above relies on this: only a mesh centred on its own origin
            // touches the ground when its hub is one radius up.
            EXPECT_NEAR(wb.center().y, 0.0f, 0.02f) << "wheel meshes are centred on their hub";
        }
    }
}

// One refusal case: a label printed on failure, the JSON to parse, and a fragment that must occur
// in the error.
struct BadList {
    const char* what;
    std::string text;
    const char* message;
};

// Body and drive go in as raw JSON objects and the name is not escaped, so the caller must pass
// text that is already valid in those places.
std::string Car(const std::string& name, const std::string& body, const std::string& drive) {
    return R"({"objectName": ")" + name + R"(", "displayName": "X", "price": 10, "body": )" + body +
           R"(, "drive": )" + drive + "}";
}
// A valid body. The refusal cases search for exact snippets such as "length": 4, so changing a
// value or the spacing here means changing those snippets too.
const std::string kBody =
    R"({"length": 4, "width": 1.9, "height": 0.6, "cabinLength": 1.8, "cabinHeight": 0.5,
    "wheelRadius": 0.35, "wheelWidth": 0.25, "bodyColor": [1, 0, 0], "accentColor": [1, 1, 1]})";
const std::string kDrive =
    R"({"MaximumVelocity": 30, "Acceleration": 80, "BrakeForce": 10, "SteeringSpeed": 100,
    "grip": 0.9, "mass": 1000})";
// Takes car objects already joined by commas; an empty string yields an empty array.
std::string List(const std::string& cars) {
    return "{\"cars\": [" + cars + "]}";
}

TEST(CarList, BadListsAreRefusedWithClearErrors) {
    std::string body = kBody, drive = kDrive;
    // Works on a copy, so the valid text stays intact for the next case. A snippet that is not
    // found makes replace throw std::out_of_range, which stops the test instead of quietly parsing
    // unedited text.
    auto edit = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    // The "no body" case has an empty drive as well, yet expects the body to be named, so the
    // order in which the loader reports problems matters here.
    const BadList cases[] = {
        {"not json", "{", "not valid JSON"},
        {"no cars", "{}", "cars: must be a non-empty array"},
        {"empty", List(""), "cars: must be a non-empty array"},
        {"no body", List(R"({"objectName": "A", "displayName": "A", "price": 1, "drive": {}})"),
         "cars[0].body: missing"},
        {"zero length", List(Car("A", edit(body, "\"length\": 4", "\"length\": 0"), drive)),
         "cars[0].body.length: must be positive"},
        {"wheel too wide", List(Car("A", edit(body, "\"wheelWidth\": 0.25", "\"wheelWidth\": 1.2"), drive)),
         "wheelWidth"},
        {"colour of two", List(Car("A", edit(body, "[1, 0, 0]", "[1, 0]"), drive)),
         "bodyColor: must be an array of 3 numbers"},
        {"no top speed", List(Car("A", body, edit(drive, "\"MaximumVelocity\": 30, ", ""))),
         "drive.MaximumVelocity: missing"},
        {"negative accel", List(Car("A", body, edit(drive, "\"Acceleration\": 80", "\"Acceleration\": -5"))),
         "Acceleration: must be positive"},
        {"grip over 1", List(Car("A", body, edit(drive, "\"grip\": 0.9", "\"grip\": 3"))),
         "grip: must lie within"},
        {"off-road faster", List(Car("A", body, edit(drive, "\"mass\"", "\"OffroadFactor\": 0.5, \"mass\""))),
         "OffroadFactor: must be at least 1"},
        {"duplicate name", List(Car("A", body, drive) + "," + Car("A", body, drive)),
         "cars[1].objectName: \"A\" is used"},
        {"path in name", List(Car("../A", body, drive)), "objectName: must be 1-64 letters"},
        {"price as text", List(edit(Car("A", body, drive), "\"price\": 10", "\"price\": \"ten\"")),
         "price: must be a whole number"},
    };
    for (const BadList& c : cases) {
        // Starting with one default car lets the size check below notice both a cleared and an
        // extended output.
        std::vector<CarData> cars(1);
        std::string error;
        EXPECT_FALSE(ParseCarList(c.text, "cars.json", cars, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(cars.size(), 1u) << c.what << ": a refused list leaves the output alone";
    }
    std::vector<CarData> ok;
    std::string error;
    EXPECT_TRUE(ParseCarList(List(Car("A", body, drive)), "cars.json", ok, error)) << error;
    ASSERT_EQ(ok.size(), 1u);
    // kDrive holds no OffroadFactor, so this value can only come from the default.
    EXPECT_FLOAT_EQ(ok[0].drive.OffroadFactor, 2.0f) << "optional settings keep their defaults";
    EXPECT_EQ(ok[0].model, DriveModel::Wheeled) << "a car without a model has wheels";
}

TEST(CarList, DriveModelsAndTheirSettings) {
    const auto withModel = [](const std::string& extra) {
        // Position 1 is just behind the opening brace, so the extra settings become the car's
        // first members: {"model": 2, "objectName": "A", ...
        std::string car = Car("A", kBody, kDrive);
        return List(car.insert(1, extra + ", "));
    };
    const BadList bad[] = {
        {"unknown model", withModel(R"("model": "tracked")"),
         "cars[0].model: must be \"wheeled\", \"hover\" or \"solid\""},
        {"model as number", withModel(R"("model": 2)"), "cars[0].model"},
        {"ride height", withModel(R"("model": "hover", "hover": {"rideHeight": 0})"),
         "hover.rideHeight: must lie within"},
        {"soft suspension", withModel(R"("model": "solid", "solid": {"stiffness": -1})"),
         "solid: stiffness must be positive"},
        {"pitch", withModel(R"("enginePitch": 9)"), "enginePitch: must lie within"},
    };
    for (const BadList& c : bad) {
        std::vector<CarData> cars;
        std::string error;
        EXPECT_FALSE(ParseCarList(c.text, "cars.json", cars, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // A speed factor the hover effects would divide by zero with is replaced, with a warning.
    for (const char* factor : {"0", "-3"}) {
        // A fresh capture for each factor keeps the warning for 0 from satisfying the check for
        // -3.
        LogCapture log;
        std::vector<CarData> cars;
        std::string error;
        ASSERT_TRUE(ParseCarList(
            withModel(std::string(R"("model": "hover", "hover": {"SpeedFactor": )") + factor + "}"),
            "cars.json", cars, error))
            << error;
        EXPECT_EQ(cars[0].model, DriveModel::Hover);
        EXPECT_FLOAT_EQ(cars[0].hover.SpeedFactor, 10.0f);
        EXPECT_TRUE(log.Contains("SpeedFactor", LogLevel::Warning));
    }
}

} // namespace
} // namespace qv::game
