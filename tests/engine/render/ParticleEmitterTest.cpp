#include "engine/render/ParticleEmitter.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class ParticleEmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::Clear();
        Graphics::SetQualityLevels({});
        Graphics::SetQuality(3, true);
        obj = Scene::Create("Emitter");
        em = obj->Add<ParticleEmitter>();
    }
    void TearDown() override { Scene::Clear(); }
    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt)
            em->Simulate(dt);
    }
    SceneObject* obj = nullptr;
    ParticleEmitter* em = nullptr;
};

TEST_F(ParticleEmitterTest, RateOverTimeAndLifetime) {
    em->rateOverTime = 50;
    em->lifetime = 10;
    Run(1.0f);
    EXPECT_NEAR(em->particleCount(), 50, 1);
    em->emitting = false;
    Run(1.0f);
    EXPECT_NEAR(em->particleCount(), 50, 1); // switched off: no new ones, old ones live on
    Run(9.1f);
    EXPECT_EQ(em->particleCount(), 0);
}

// Frames move particles only while a renderer draws them: a headless race spends nothing on smoke.
TEST_F(ParticleEmitterTest, HeadlessFramesLeaveParticlesAlone) {
    ASSERT_EQ(Renderer::Instance(), nullptr);
    em->rateOverTime = 50;
    for (int i = 0; i < 50; ++i)
        FrameLoop::Step(0.02f);
    EXPECT_EQ(em->particleCount(), 0);
    Run(1.0f); // asked for by hand, it still runs
    EXPECT_NEAR(em->particleCount(), 50, 1);
}

TEST_F(ParticleEmitterTest, CapIsTheSmallerOfOwnLimitAndQualityBudget) {
    QualityLevel small;
    small.name = "small";
    small.particleBudget = 20;
    QualityLevel big = small;
    big.name = "big";
    big.particleBudget = 1000;
    Graphics::SetQualityLevels({small, big});
    Graphics::SetQuality(1, true);
    em->maxParticles = 100;
    em->Emit(500);
    EXPECT_EQ(em->particleCount(), 100);
    Graphics::SetQuality(0, true);
    em->Simulate(0.01f); // a lower budget trims at once
    EXPECT_EQ(em->particleCount(), 20);
    em->Emit(5);
    EXPECT_EQ(em->particleCount(), 20);
}

TEST_F(ParticleEmitterTest, AFastEmitterLaysALineAndAJumpStartsAfresh) {
    em->rateOverTime = 500; // ten per 0.02 s step
    em->speed = 0;
    em->coneAngle = 0;
    em->lifetime = 10;
    em->Simulate(0.02f);
    em->Clear();
    // 2 m per step: the step's particles sit along the way, not in one clump at its end.
    obj->transform().SetPosition({0, 0, 2});
    em->Simulate(0.02f);
    ASSERT_GE(em->particleCount(), 9);
    float lo = 1e9f, hi = -1e9f;
    for (const Particle& p : em->particles()) {
        lo = std::min(lo, p.position.z);
        hi = std::max(hi, p.position.z);
    }
    EXPECT_LT(lo, 0.5f);
    EXPECT_NEAR(hi, 2.0f, 1e-4f);
    // A jump (a respawn) is not a line across the map.
    em->Clear();
    obj->transform().SetPosition({0, 0, 500});
    em->Simulate(0.02f);
    for (const Particle& p : em->particles())
        EXPECT_NEAR(p.position.z, 500.0f, 1e-3f);
}

TEST_F(ParticleEmitterTest, ConeAngleBoundsDirections) {
    obj->transform().SetRotation(LookRotation(kUp, kForward));
    for (float angle : {0.0f, 30.0f}) {
        em->Clear();
        em->coneAngle = angle;
        em->Emit(200);
        for (const Particle& p : em->particles())
            EXPECT_LE(Angle(p.velocity, kUp), angle + 0.05f);
    }
}

TEST_F(ParticleEmitterTest, StartSettingsAndWorldSpace) {
    em->emitting = false;
    em->startSize = 0.5f;
    em->startSizeMultiplier = 3;
    em->startColor = {1, 0, 0, 0.5f};
    em->speed = 0;
    obj->transform().SetPosition({5, 0, 0});
    em->Emit(1);
    ASSERT_EQ(em->particleCount(), 1);
    EXPECT_FLOAT_EQ(em->particles()[0].size, 1.5f);
    EXPECT_EQ(em->particles()[0].color, Vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(em->particles()[0].position, Vec3(5, 0, 0));
    // World-space particles stay behind when the emitter moves; local ones are stored relative to it.
    obj->transform().SetPosition({9, 0, 0});
    em->Simulate(0.1f);
    EXPECT_EQ(em->particles()[0].position, Vec3(5, 0, 0));
    em->worldSpace = false;
    em->Emit(1);
    EXPECT_EQ(em->particles()[1].position, Vec3(0));
}

} // namespace
} // namespace qv
