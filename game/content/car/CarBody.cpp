/*
 * Generates a low-poly car from a handful of proportions, with its nose towards +Z and its tyres
 * on y = 0. BuildCarBody describes four skins as Shape values, has BuildSkin turn each into a
 * mesh, then adds one wheel mesh at four mounts and a single collider box. LazyCarMeshes puts that
 * build behind a MeshGroup and hands out its parts by index, skins first and wheels after, so the
 * order in which the meshes are pushed must match the indices.
 */
#include "game/content/car/CarBody.h"

#include "game/content/track/LowPolyShapes.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace qv::game {

namespace {

const Vec3 kGlass{0.10f, 0.14f, 0.20f};
const Vec3 kTyre{0.07f, 0.07f, 0.08f};
const Vec3 kRim{0.78f, 0.80f, 0.84f};
const Vec3 kHeadlight{1.0f, 0.96f, 0.80f};
const Vec3 kTaillight{0.85f, 0.05f, 0.05f};
const Vec3 kSteel{0.32f, 0.33f, 0.36f};

Mat4 At(Vec3 p) {
    return glm::translate(Mat4(1), p);
}

// Cross-section of the hull at one station: six points turning from +X towards +Y.
std::vector<Vec3> HullRing(float z, float halfWidth, float bottom, float top) {
    const float mid = bottom + (top - bottom) * 0.35f;
    return {{halfWidth * 0.9f, bottom, z}, {halfWidth, mid, z},  {halfWidth * 0.88f, top, z},
            {-halfWidth * 0.88f, top, z},  {-halfWidth, mid, z}, {-halfWidth * 0.9f, bottom, z}};
}

std::vector<Vec3> CabinRing(float z, float halfBottom, float halfTop, float bottom, float top) {
    return {{halfBottom, bottom, z}, {halfTop, top, z}, {-halfTop, top, z}, {-halfBottom, bottom, z}};
}

// BuildCarBody fills this by position, so the order of the fields matters.
struct Shape {
    float cabinScale = 1; // roof height factor
    float spoiler = 0;    // wing height, metres
    bool stripes = false;
    bool armour = false;
    Vec3 body;
    Vec3 accent;
};

Mesh BuildSkin(const CarBodyParams& p, const Shape& s) {
    Mesh m;
    const float hl = p.length * 0.5f, hw = p.width * 0.5f;
    const float bottom = p.wheelRadius * 0.55f;
    const float top = bottom + p.height;
    // The nose takes 12% of the length at nose 0 and 34% at nose 1; a 4 m car at 0.5 gets 0.92 m.
    const float noseLen = p.length * (0.12f + 0.22f * p.nose);
    const Vec4 body = Rgb(s.body), accent = Rgb(s.accent);

    // Hull: rear bumper, rear deck, waist, hood start, nose tip.
    std::vector<std::vector<Vec3>> rings = {
        HullRing(-hl, hw * 0.94f, bottom + 0.05f, top - p.height * 0.22f),
        HullRing(-hl + 0.3f, hw, bottom, top),
        HullRing(hl - noseLen, hw, bottom, top),
        HullRing(hl, hw * 0.9f, bottom + 0.08f, top - p.height * (0.35f + 0.35f * p.nose)),
    };
    AddLoft(m, rings, {body, body, body});

    // Glasshouse: sloped rear window, roof, raked windscreen. Centred a little behind the middle.
    const float cabinTop = top + p.cabinHeight * s.cabinScale;
    const float cz = -p.length * 0.06f;
    const float c0 = cz - p.cabinLength * 0.5f, c1 = cz + p.cabinLength * 0.5f;
    // The rear slope uses 0.8 of the rake and the windscreen all of it, so the quarter-length cap
    // leaves the roof at least 55% of the cabin: a 1.2 m cabin gets a rake of 0.3 and a roof of
    // 0.66.
    const float rake = std::min(0.45f, p.cabinLength * 0.25f);
    std::vector<std::vector<Vec3>> cabin = {
        CabinRing(c0, hw * 0.86f, hw * 0.84f, top, top + 0.02f),
        CabinRing(c0 + rake * 0.8f, hw * 0.86f, hw * 0.7f, top, cabinTop),
        CabinRing(c1 - rake, hw * 0.86f, hw * 0.7f, top, cabinTop),
        CabinRing(c1, hw * 0.86f, hw * 0.84f, top, top + 0.02f),
    };
    AddLoft(m, cabin, {Rgb(kGlass), Rgb(kGlass), Rgb(kGlass)});
    // This AddBox takes half sizes. The panel sinks 0.005 into the glass roof and rises 0.035
    // above it, which makes the roof look painted.
    AddBox(m, At({0, cabinTop + 0.015f, (c0 + rake * 0.8f + c1 - rake) * 0.5f}),
           {hw * 0.68f, 0.02f, (c1 - rake - c0 - rake * 0.8f) * 0.5f + 0.02f}, body);

    // Lights front and back.
    for (float x : {-hw * 0.62f, hw * 0.62f}) {
        AddBox(m, At({x, top - p.height * (0.5f + 0.2f * p.nose), hl - 0.01f}), {hw * 0.2f, 0.06f, 0.03f},
               Rgb(kHeadlight));
        AddBox(m, At({x, top - p.height * 0.35f, -hl + 0.01f}), {hw * 0.2f, 0.06f, 0.03f}, Rgb(kTaillight));
    }

    if (s.stripes) {
        // Twin racing stripes over hood and roof.
        for (float x : {-0.16f, 0.16f}) {
            AddBox(m, At({x, top + 0.012f, (hl - noseLen + c1) * 0.5f}),
                   {0.09f, 0.012f, (hl - noseLen - c1) * 0.5f}, accent);
            AddBox(m, At({x, cabinTop + 0.04f, cz}), {0.09f, 0.01f, p.cabinLength * 0.3f}, accent);
        }
    } else {
        // A side trim line in the accent colour.
        for (float x : {-hw - 0.01f, hw + 0.01f})
            AddBox(m, At({x, bottom + p.height * 0.42f, 0}), {0.02f, 0.05f, hl * 0.8f}, accent);
    }
    // Zero means no wing. The blade's underside rests exactly on the posts: a spoiler of 0.28 puts
    // the blade from 0.28 to 0.34 above `top`.
    if (s.spoiler > 0) {
        const float z = -hl + 0.25f;
        for (float x : {-hw * 0.6f, hw * 0.6f})
            AddBox(m, At({x, top + s.spoiler * 0.5f, z}), {0.04f, s.spoiler * 0.5f, 0.08f},
                   Rgb(s.body, 0.6f));
        AddBox(m, At({0, top + s.spoiler + 0.03f, z - 0.05f}), {hw * 0.95f, 0.03f, 0.22f}, accent);
    }
    if (s.armour) {
        const Vec4 steel = Rgb(kSteel);
        // Bull bar, side plates, roof plate and wheel-arch guards.
        AddBox(m, At({0, bottom + p.height * 0.45f, hl + 0.12f}), {hw * 0.85f, p.height * 0.32f, 0.06f},
               steel);
        for (float x : {-hw * 0.6f, 0.0f, hw * 0.6f})
            AddBox(m, At({x, bottom + p.height * 0.45f, hl + 0.06f}), {0.04f, p.height * 0.35f, 0.08f},
                   steel);
        for (float x : {-hw - 0.05f, hw + 0.05f})
            AddBox(m, At({x, bottom + p.height * 0.35f, 0}), {0.05f, p.height * 0.3f, hl * 0.5f},
                   Rgb(s.accent, 0.8f));
        AddBox(m, At({0, cabinTop + 0.07f, cz}), {hw * 0.6f, 0.05f, p.cabinLength * 0.32f}, steel);
        // Must match the axle distance in BuildCarBody, or the guards no longer sit over the
        // wheels.
        const float wz = p.length * 0.31f;
        for (float x : {-hw, hw})
            for (float z : {-wz, wz})
                AddBox(m, At({x, top - 0.02f, z}), {0.1f, 0.05f, p.wheelRadius * 1.15f}, steel);
        AddBox(m, At({0, bottom + p.height * 0.4f, -hl - 0.08f}), {hw * 0.8f, p.height * 0.25f, 0.05f},
               steel);
    }
    return m;
}

Mesh BuildWheel(const CarBodyParams& p) {
    Mesh m;
    // Cylinder along +Y turned onto the X axle and centred on the hub; the half-step turn about the
    // axle puts a corner of the ten-sided tyre at the bottom, so it touches the ground at its radius.
    const Mat4 spin = glm::rotate(Mat4(1), glm::radians(18.0f), kRight);
    // Read right to left: centre the cylinder on its width, lay +Y onto +X, then spin about the
    // axle.
    const Mat4 onAxle =
        spin * glm::rotate(Mat4(1), glm::radians(-90.0f), kForward) * At({0, -p.wheelWidth * 0.5f, 0});
    AddCylinder(m, onAxle, p.wheelRadius, p.wheelWidth, 10, Rgb(kTyre), Rgb(kTyre, 1.6f));
    // Each rim disc starts 0.005 inside the tyre's face and ends 0.007 outside it; both sides get
    // one, so the same mesh serves left and right wheels.
    const float hub = p.wheelWidth * 0.5f + 0.005f;
    for (float side : {-1.0f, 1.0f}) {
        const Mat4 cap =
            spin * glm::rotate(Mat4(1), glm::radians(-90.0f * side), kForward) * At({0, hub - 0.01f, 0});
        AddCylinder(m, cap, p.wheelRadius * 0.6f, 0.012f, 10, Rgb(kRim), Rgb(kRim));
    }
    return m;
}

} // namespace

CarBody BuildCarBody(const CarBodyParams& p) {
    CarBody car;
    const Vec3 darkBody = glm::mix(p.bodyColor, kSteel, 0.45f);
    const Shape base{1.0f, p.spoiler, false, false, p.bodyColor, p.accentColor};
    // The sport wing is 0.12 taller than the base one but never below 0.28: a spoiler of 0 gives
    // 0.28, and 0.2 gives 0.32.
    const Shape sport{0.82f, std::max(0.28f, p.spoiler + 0.12f), true, false, p.bodyColor, p.accentColor};
    const Shape armoured{1.08f, 0.0f, false, true, darkBody, p.accentColor};
    // A fourth scheme: the base shape in swapped colours.
    const Shape twoTone{1.0f, p.spoiler, true, false, p.accentColor, p.bodyColor};
    const std::pair<Shape, const char*> skins[] = {
        {base, "base"}, {sport, "sport"}, {armoured, "armoured"}, {twoTone, "two-tone"}};
    static_assert(std::size(skins) == kCarSubSkins,
                  "the catalogue counts the sub-skins without building them");
    for (const auto& [shape, name] : skins) {
        car.listSkin.push_back(BuildSkin(p, shape));
        car.skinNames.push_back(name);
    }

    // Leaves the tyre's outer face 0.02 beyond the body side: with a width of 1.8 and wheels 0.25
    // wide, the mount is at 0.795 and the face at 0.92.
    const float hw = p.width * 0.5f - p.wheelWidth * 0.5f + 0.02f;
    const float wz = p.length * 0.31f;
    const Vec3 mounts[4] = {{-hw, p.wheelRadius, wz},
                            {hw, p.wheelRadius, wz},
                            {-hw, p.wheelRadius, -wz},
                            {hw, p.wheelRadius, -wz}};
    const Mesh wheel = BuildWheel(p);
    for (int i = 0; i < 4; ++i) {
        car.wheels[static_cast<size_t>(i)].mesh = wheel;
        car.wheels[static_cast<size_t>(i)].localPosition = mounts[i];
        // Follows the order of `mounts`: the front pair comes first, and even entries are on the
        // -X side.
        car.wheels[static_cast<size_t>(i)].steers = i < 2;
        car.wheels[static_cast<size_t>(i)].left = i % 2 == 0;
    }

    // One box for all skins, from the ground up to the unscaled cabin roof; spoilers, the bull bar
    // and a skin's cabinScale do not change it.
    const float roof = p.wheelRadius * 0.55f + p.height + p.cabinHeight;
    car.colliderCenter = {0, roof * 0.5f, 0};
    car.colliderSize = {p.width, roof, p.length};
    return car;
}

// The lambda copies `body`, since the build may run after the caller's object is gone. `skinCount`
// has to equal the number of skins BuildCarBody makes: wheel parts start at that index, so with
// four skins the first wheel is part 4.
CarMeshes LazyCarMeshes(const CarBodyParams& body, size_t skinCount) {
    auto group = MeshGroup::Create([body] {
        CarBody car = BuildCarBody(body);
        std::vector<Mesh> meshes = std::move(car.listSkin);
        for (CarWheel& w : car.wheels)
            meshes.push_back(std::move(w.mesh));
        return meshes;
    });
    CarMeshes out;
    for (size_t i = 0; i < skinCount; ++i)
        out.skins.push_back(group->Part(i));
    for (size_t w = 0; w < out.wheels.size(); ++w)
        out.wheels[w] = group->Part(skinCount + w);
    return out;
}

} // namespace qv::game
