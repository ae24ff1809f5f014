#pragma once
// The look of a hovering car, from its HoverCarPhysics once per physics step: the body banks into
// turns, two wind emitters stream faster with speed, four reactor glows under the hull grow with
// speed, the rear particles switch on above a minimum speed, and the tail's trail grows with speed and
// turns blue on a speed boost. It only reads the controller, and does nothing without a renderer to
// show it (a headless race). A missing controller, emitter or sprite
// is one error line naming the car and the field; that effect is skipped, the rest runs.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace qv {
class ParticleEmitter;
class SpriteRenderer;
class Transform;
} // namespace qv

namespace qv::game {

class HoverCarPhysics;

class AirCarBehaviour : public Component {
    QV_COMPONENT(AirCarBehaviour)
public:
    Weak<SceneObject> Mesh;            ///< the body mesh that banks
    float MaximumBodyRollAngle = 30;   ///< degrees of bank at full steering
    float BodyRollSpeed = 1;           ///< per second: how fast the bank follows the steering
    float WindEmissionsFullRate = 200; ///< wind particles per second at full speed
    float ReactorFullScale = 0.2f;     ///< reactor sprite scale at full speed
    float TailMinSize = 0.01f;         ///< tail particle size just above the activation speed
    float TailMaxSize = 0.3f;          ///< tail particle size at full speed
    Vec4 TailNormalColor{1, 1, 1, 1};
    Vec4 TailBoostColor{0, 0, 1, 1};
    float ParticlesActivationMinimumSpeed = 5; ///< units/s below which wind, rear and tail are off
    float SpeedFactor = 10;                    ///< units/s at which the effects reach full size (> 0)
    Weak<ParticleEmitter> WindLeft, WindRight;
    Weak<SpriteRenderer> ReactorLeft, ReactorRight, Reactor2Left, Reactor2Right;
    Weak<ParticleEmitter> RearParticlesLeft, RearParticlesRight;
    Weak<ParticleEmitter> Tail;

    void OnCreate() override;
    void OnStart() override;
    void OnPhysicsStep() override;

protected:
    virtual void VehicleRoll();
    virtual void WindUpdate();
    virtual void ReactorUpdate();

private:
    void Missing(const char* field) const;
    float SpeedRatio() const;

    Weak<HoverCarPhysics> _controller;
};

} // namespace qv::game
