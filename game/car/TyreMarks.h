#pragma once
// Dark marks that a wheeled car's rear tyres lay on the road while it slides: whenever its rock sprays
// would fly on the road (grounded, on the road, steering harder than CarBehaviour's rock threshold),
// each rear wheel adds a quad from where it was to where it is. Marks thin out and vanish over
// `fadeSeconds`. The quads live in one pooled mesh of at most `maxQuads` (the oldest is reused), on an
// object of its own in the world. It only reads the car's state, and lays nothing when there is no
// renderer to show the marks (a headless run).

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <array>
#include <memory>
#include <vector>

namespace qv {
struct Mesh;
class SceneObject;
} // namespace qv

namespace qv::game {

class CarController;
class CarBehaviour;

class TyreMarks : public Component {
    QV_COMPONENT(TyreMarks)
public:
    TyreMarks() = default;
    /// Settings only: a copy lays marks of its own.
    TyreMarks(const TyreMarks& other);
    ~TyreMarks() override;

    Weak<SceneObject> RearLeftWheel, RearRightWheel;
    float width = 0.22f;   ///< metres across a fresh mark
    float fadeSeconds = 6; ///< a mark is gone this long after it was laid
    int maxQuads = 160;    ///< both wheels together
    float minStep = 0.35f; ///< metres a wheel travels before the next quad
    Vec4 color{0.06f, 0.06f, 0.07f, 1};

    /// Quads now on the road (always 0 without a renderer).
    int liveQuads() const;
    /// The marks' object (for looks and tests), or nullptr before the first frame.
    SceneObject* marksObject() const { return _marks.get(); }

    void OnCreate() override;
    void OnStart() override;
    void OnLateFrame() override;
    void OnRemoved() override;

private:
    struct Quad {
        Vec3 a, b;       ///< centre line, from the last point to the new one
        Vec3 side;       ///< unit, across the mark on the road
        float born = -1; ///< game time it was laid; < 0 for a free slot
    };
    bool Sliding() const;
    void Rebuild();

    Weak<CarController> _car;
    Weak<CarBehaviour> _effects;
    Weak<SceneObject> _marks;
    std::shared_ptr<Mesh> _mesh;
    std::vector<Quad> _quads;
    size_t _next = 0;
    std::array<Vec3, 2> _last{};
    std::array<bool, 2> _laying{};
    std::array<float, 2> _radius{};
    bool _dirty = false;
};

} // namespace qv::game
