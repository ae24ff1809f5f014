#include "engine/render/ParticleEmitter.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

#include <algorithm>

#include <cmath>

namespace qv {

float ParticleEmitter::Random01() {
    // A private generator: particles must not consume the game's seeded random stream.
    _seed ^= _seed << 13;
    _seed ^= _seed >> 17;
    _seed ^= _seed << 5;
    return static_cast<float>(_seed >> 8) * (1.0f / 16777216.0f);
}

int ParticleEmitter::cap() const {
    return std::max(0, std::min(maxParticles, Graphics::level().particleBudget));
}

void ParticleEmitter::Emit(int count) {
    EmitAlong(count, worldSpace ? transform().position() : Vec3(0));
}

void ParticleEmitter::EmitAlong(int count, Vec3 from) {
    const int room = cap() - particleCount();
    count = std::min(count, room);
    if (count <= 0)
        return;
    const Transform& t = transform();
    const Quat rot = worldSpace ? t.rotation() : Quat(1, 0, 0, 0);
    const Vec3 to = worldSpace ? t.position() : Vec3(0);
    const float maxAngle = glm::radians(std::clamp(coneAngle, 0.0f, 180.0f));
    for (int i = 0; i < count; ++i) {
        // Uniform direction inside the cone around +Z.
        const float cosA = 1.0f - Random01() * (1.0f - std::cos(maxAngle));
        const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
        const float phi = Random01() * 6.2831853f;
        const Vec3 local{sinA * std::cos(phi), sinA * std::sin(phi), cosA};
        const float r = coneRadius * std::sqrt(Random01());
        const Vec3 base{r * std::cos(phi), r * std::sin(phi), 0};
        Particle p;
        // Spread over the way the emitter came this frame: a fast emitter lays a line, not clumps.
        const Vec3 origin = glm::mix(from, to, static_cast<float>(i + 1) / static_cast<float>(count));
        p.position = origin + rot * base;
        p.velocity = rot * local * speed;
        p.color = startColor;
        p.size = startSize * startSizeMultiplier;
        p.age = 0;
        p.lifetime = std::max(0.01f, lifetime);
        _particles.push_back(p);
    }
}

void ParticleEmitter::Simulate(float dt) {
    if (dt <= 0)
        return;
    const Vec3 pull = Vec3(0, -9.81f * gravity, 0) * dt;
    for (Particle& p : _particles) {
        p.age += dt;
        p.velocity += pull;
        p.position += p.velocity * dt;
    }
    std::erase_if(_particles, [](const Particle& p) { return p.age >= p.lifetime; });
    // A lower budget (quality change) drops the oldest particles at once.
    if (particleCount() > cap())
        _particles.erase(_particles.begin(), _particles.begin() + (particleCount() - cap()));
    if (!emitting || rateOverTime <= 0) {
        _carry = 0;
        return;
    }
    _carry += rateOverTime * dt;
    const int n = static_cast<int>(_carry);
    _carry -= static_cast<float>(n);
    const Vec3 here = worldSpace ? transform().position() : Vec3(0);
    // From where the last frame's particles left, unless the emitter jumped (a respawn, a new start).
    const bool along = worldSpace && _hasLastOrigin && glm::length(here - _lastOrigin) < kMaxSpread;
    EmitAlong(n, along ? _lastOrigin : here);
    _lastOrigin = here;
    _hasLastOrigin = true;
}

void ParticleEmitter::OnFrame() {
    // Particles are only ever seen: with no renderer (a headless run) there is nothing to move.
    if (Renderer::Instance())
        Simulate(Time::frameDelta);
}

} // namespace qv
