#pragma once
// Emits small camera-facing particles from a cone along its object's forward axis. Simulated on the
// CPU every frame (headless too); the renderer draws them as soft round billboards. How many may live
// at once is the smaller of `maxParticles` and the quality level's particle budget.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace qv {

struct Particle {
    Vec3 position; ///< world space, or the emitter's local space without worldSpace
    Vec3 velocity; ///< metres per second, same space as position
    Vec4 color;
    float size;     ///< metres across
    float age;      ///< seconds
    float lifetime; ///< seconds
};

class ParticleEmitter : public Component {
    QV_COMPONENT(ParticleEmitter)
public:
    bool emitting = true;          ///< emission on/off; particles already out live on
    float rateOverTime = 10;       ///< particles per second
    float coneAngle = 25;          ///< half-angle of the cone, degrees (0: a straight jet)
    float coneRadius = 0;          ///< radius of the cone's base, metres
    float startSize = 0.3f;        ///< metres
    float startSizeMultiplier = 1; ///< scales startSize (effects drive it)
    Vec4 startColor{1};
    float lifetime = 1.5f;  ///< seconds
    float speed = 3;        ///< metres per second
    float gravity = 0;      ///< fraction of 9.81 m/s^2 pulling down
    float growth = 1;       ///< size at the end of life relative to the start
    bool worldSpace = true; ///< particles stay where emitted when the emitter moves
    bool additive = false;  ///< added to the image (glows) rather than blended over it
    int maxParticles = 500;

    /// Emits `count` particles at once (respects the cap).
    void Emit(int count);
    /// Removes every live particle.
    void Clear() { _particles.clear(); }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    const std::vector<Particle>& particles() const { return _particles; }
    /// Most particles that may live now.
    int cap() const;
    /// Advances the simulation by `dt` seconds (OnFrame does this with the frame's delta while a
    /// renderer draws; headless runs leave particles where they are).
    void Simulate(float dt);

    void OnFrame() override;
    void OnDeactivated() override {
        _carry = 0;
        _hasLastOrigin = false;
    }

private:
    static constexpr float kMaxSpread = 5; ///< metres: a longer move in one frame is a jump
    float Random01();
    /// Emits `count` particles spread evenly from `from` to the emitter's position now.
    void EmitAlong(int count, Vec3 from);

    std::vector<Particle> _particles;
    float _carry = 0; // fraction of a particle owed from earlier frames
    Vec3 _lastOrigin{0};
    bool _hasLastOrigin = false;
    uint32_t _seed = 0x9e3779b9u;
};

} // namespace qv
