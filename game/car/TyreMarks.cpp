/*
 * Turns the path of two sliding rear wheels into a strip of fading quads. OnStart sizes a fixed
 * pool and creates a separate world object with the mesh; OnLateFrame then samples the wheels,
 * writes new quads into the pool, retires old ones and has Rebuild regenerate the whole mesh from
 * what is left. The pool is the only record of the marks, and the mesh is derived from it.
 */
#include "game/car/TyreMarks.h"

#include "engine/core/CopiedReference.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "game/car/CarBehaviour.h"
#include "game/car/CarController.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {
constexpr float kLift = 0.05f; // metres over the road, clear of its triangles
} // namespace

TyreMarks::TyreMarks(const TyreMarks& other)
    : Component(other), RearLeftWheel(other.RearLeftWheel), RearRightWheel(other.RearRightWheel),
      width(other.width), fadeSeconds(other.fadeSeconds), maxQuads(other.maxQuads), minStep(other.minStep),
      color(other.color) {}

TyreMarks::~TyreMarks() = default;

int TyreMarks::liveQuads() const {
    int n = 0;
    for (const Quad& q : _quads)
        n += q.born >= 0;
    return n;
}

void TyreMarks::OnCreate() {
    // Spawned from a template: the parts named here are the copy's own.
    RebindToCopy(RearLeftWheel, object());
    RebindToCopy(RearRightWheel, object());
}

void TyreMarks::OnStart() {
    _car = Get<CarController>();
    _effects = Get<CarBehaviour>();
    // A negative maxQuads gives an empty pool, on which OnLateFrame returns before it can take a
    // remainder by the pool's size.
    _quads.assign(static_cast<size_t>(std::max(0, maxQuads)), Quad{});
    for (size_t i = 0; i < 2; ++i)
        if (const SceneObject* w = (i == 0 ? RearLeftWheel : RearRightWheel).get())
            _radius[i] = w->transform().localPosition().y;
    SceneObject* marks = Scene::Create(object().name + " TyreMarks");
    // The component and the renderer share this mesh, so Rebuild changes what is drawn by editing
    // it in place.
    _mesh = std::make_shared<Mesh>();
    Material m;
    m.color = color;
    auto* r = marks->Add<MeshRenderer>(_mesh, m);
    r->castShadows = false;
    _marks = marks;
}

bool TyreMarks::Sliding() const {
    const CarController* car = _car.get();
    if (!car || !car->IsGrounded() || car->IsOffRoad())
        return false;
    const CarBehaviour* fx = _effects.get();
    if (fx && fx->EmitRocksOnlyOffRoad)
        return false; // its rocks never spray on the road
    const float threshold = fx ? fx->StartsEmittingRocksAt : 0.6f;
    return std::abs(car->CurrentSteeringAmount) > threshold && car->Speed() > 1;
}

void TyreMarks::OnLateFrame() {
    // The marks are only ever seen: a run without a renderer lays none.
    if (_quads.empty() || !Renderer::Instance())
        return;
    const bool sliding = Sliding();
    const Vec3 up = transform().up();
    for (size_t i = 0; i < 2; ++i) {
        const SceneObject* w = (i == 0 ? RearLeftWheel : RearRightWheel).get();
        if (!w || !sliding) {
            // Forgetting the last point ends the strip, so the next slide starts afresh instead of
            // drawing a quad across the gap.
            _laying[i] = false;
            continue;
        }
        // The hub's height at start serves as the wheel's radius: at 0.35 the point lies 0.30
        // below the hub, 0.05 above the road.
        const Vec3 p = w->transform().position() - up * (_radius[i] - kLift);
        if (!_laying[i]) {
            _laying[i] = true;
            _last[i] = p;
            continue;
        }
        // `_last` stays put on a short step, so slow movement adds up over frames until it reaches
        // minStep.
        if (glm::length(p - _last[i]) < minStep)
            continue;
        // The pool is a ring that both wheels write to in turn, so once it is full the slot taken
        // holds the oldest quad.
        Quad& q = _quads[_next];
        _next = (_next + 1) % _quads.size();
        const Vec3 along = p - _last[i];
        Vec3 side = glm::cross(up, along);
        const float len = glm::length(side);
        // With movement almost parallel to the car's up the cross product has no usable length, so
        // the car's right stands in.
        q = {_last[i], p, len > 1e-5f ? side / len : transform().right(), static_cast<float>(Time::now)};
        _last[i] = p;
        _dirty = true;
    }
    // Marks thin out as they age: the mesh changes while any is on the road.
    for (Quad& q : _quads)
        if (q.born >= 0) {
            _dirty = true;
            // Expiry runs before Rebuild, so the age there is below fadeSeconds and a fadeSeconds
            // of 0 is never divided by. The frame that retires the last quad is still dirty, which
            // empties the mesh.
            if (Time::now - q.born >= fadeSeconds)
                q.born = -1;
        }
    if (_dirty)
        Rebuild();
}

void TyreMarks::Rebuild() {
    _dirty = false;
    if (!_mesh)
        return;
    Mesh& m = *_mesh;
    m.positions.clear();
    m.normals.clear();
    m.colors.clear();
    m.indices.clear();
    const Vec3 up = transform().up();
    for (const Quad& q : _quads) {
        if (q.born < 0)
            continue;
        // Age narrows the mark and leaves its colour alone: with width 0.22 and fadeSeconds 6, a
        // quad 3 seconds old is 0.11 wide.
        const float life = 1.0f - static_cast<float>(Time::now - q.born) / fadeSeconds;
        const Vec3 half = q.side * (width * 0.5f * std::clamp(life, 0.0f, 1.0f));
        const uint32_t base = static_cast<uint32_t>(m.positions.size());
        for (const Vec3& p : {q.a - half, q.a + half, q.b + half, q.b - half}) {
            m.positions.push_back(p);
            m.normals.push_back(up);
            m.colors.push_back(Vec4(1));
        }
        // Both windings: the road may be seen from either side of the mark's direction.
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
            m.indices.push_back(base + k);
    }
    ++m.version;
}

void TyreMarks::OnRemoved() {
    if (SceneObject* marks = _marks.get())
        Remove(marks);
}

} // namespace qv::game
