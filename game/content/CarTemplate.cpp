// A car template: body with its sub-skins, wheels, collider, drive model, AI driver, companion and
// the floating name plate and rank badges.

#include "engine/core/Scene.h"
#include "engine/net/client/NetView.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"
#include "game/car/CarController.h"
#include "game/car/HoverCarPhysics.h"
#include "game/car/SolidCarPhysics.h"
#include "game/car/SubSkin.h"
#include "game/content/TemplateBuilders.h"
#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"
#include "game/content/car/CarEffects.h"
#include "game/kit/VehicleAI.h"
#include "game/kit/VehicleInfo.h"
#include "game/online/NetworkRigidbody.h"
#include "game/online/NetworkSmoothing.h"
#include "game/race/Player.h"

#include <algorithm>
#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace qv::game {

using namespace templates;

namespace {
void BuildCarCanvas(SceneObject* car, float height) {
    SceneObject* canvas = Child(car, "Canvas", 5);
    auto* c = canvas->Add<Canvas>();
    c->mode = CanvasMode::World;
    c->worldOffset = Vec3(0, height + 1.2f, 0);
    c->referenceDistance = 12;
    c->maxScale = 1.2f;
    canvas->Add<UiRect>()->SetSize(360, 120);

    SceneObject* plate = Child(canvas, "Nameplayer", 5);
    auto* r = plate->Add<UiRect>();
    r->SetAnchor({0.5f, 1});
    r->SetSize(360, 52);
    r->fitTextPadding = 22; // the background hugs the name
    auto* bg = plate->Add<Image>();
    bg->sprite = Sprites::RoundedRect(20);
    bg->color = Vec4(0.05f, 0.07f, 0.12f, 0.6f);
    SceneObject* text = Child(plate, "Text", 5);
    text->Add<UiRect>()->Stretch();
    auto* l = text->Add<Label>();
    l->fontSize = 30;
    l->bold = true;
    l->maxLineCharacters = 12; // a name typed elsewhere (an online peer, an old store) may be longer

    SceneObject* position = Child(canvas, "Position", 5);
    auto* pr = position->Add<UiRect>();
    pr->SetAnchor({0.5f, 0});
    pr->SetSize(64, 64);
    const Vec4 badge[] = {{1.0f, 0.8f, 0.15f, 1}, {0.8f, 0.82f, 0.86f, 1}, {0.8f, 0.5f, 0.25f, 1}};
    for (int i = 0; i < 3; ++i) {
        SceneObject* b = Child(position, fmt::format("Rank{}", i + 1), 5);
        b->Add<UiRect>()->Stretch();
        auto* img = b->Add<Image>();
        img->sprite = Sprites::Circle(96);
        img->color = badge[i];
        SceneObject* num = Child(b, "Text", 5);
        num->Add<UiRect>()->Stretch();
        auto* nl = num->Add<Label>();
        nl->text = std::to_string(i + 1);
        nl->fontSize = 38;
        nl->bold = true;
        nl->color = Vec4(0.1f, 0.1f, 0.12f, 1);
        b->SetActive(false);
    }
}

// The template's content: everything but its root, made the first time the template is used.
void FillCarTemplate(SceneObject* car, const CarData& data, const CarEffectLooks& looks) {
    CarBody body = BuildCarBody(data.body);

    auto* rb = car->Add<PhysicsBody>();
    rb->mass = data.drive.mass;
    rb->neverSleep = true;
    rb->angularDrag = 2;
    rb->centerOfMass = Vec3(0, 0.35f, 0);
    auto* box = car->Add<BoxCollider>();
    box->center = body.colliderCenter;
    box->size = body.colliderSize;
    // Springs carry every car over the road; the box meets only barriers and other cars, and slides
    // along them (a firmer grip on a wall would let a car pressed into it climb it).
    box->material = PhysicsMaterial::CarGrip(0.3f, 0.01f);
    if (data.model != DriveModel::Wheeled) {
        // The kit's cars ride high on their springs: the box starts at the underside of the hull.
        const float bottom = data.body.wheelRadius * 0.55f;
        const float top = body.colliderCenter.y + body.colliderSize.y * 0.5f;
        box->center.y = (bottom + top) * 0.5f;
        box->size.y = top - bottom;
        rb->centerOfMass = Vec3(0, 0.25f, 0);
    }

    BaseController* controller = nullptr;
    switch (data.model) {
        case DriveModel::Wheeled: {
            auto* c = car->Add<CarController>();
            c->MaximumVelocity = data.drive.MaximumVelocity;
            c->Acceleration = data.drive.Acceleration;
            c->BrakeForce = data.drive.BrakeForce;
            c->OffroadFactor = data.drive.OffroadFactor;
            // Each axle's springs look for the road from its middle, where the tyres touch it.
            for (size_t i = 0; i < c->AxlePoints.size(); ++i)
                c->AxlePoints[i] = Vec3(0, 0, body.wheels[i * 2].localPosition.z);
            c->HalfTrack = std::abs(body.wheels[0].localPosition.x);
            // The springs hold the car against roll and pitch: its weight can sit in the body, about as
            // high as a wall or another car meets the box, so knocks push it rather than tip it.
            c->CenterOfMass = Vec3(0, 0.2f, 0);
            controller = c;
            break;
        }
        case DriveModel::Hover: {
            auto* c = car->Add<HoverCarPhysics>();
            c->MaximumVelocity = data.drive.MaximumVelocity;
            c->Acceleration = data.drive.Acceleration;
            c->BrakeForce = data.drive.BrakeForce;
            c->OffroadFactor = data.drive.OffroadFactor;
            c->RideHeight = data.hover.rideHeight;
            c->HoverStiffness = data.hover.stiffness;
            c->HoverDamping = data.hover.damping;
            c->SideGrip = data.hover.sideGrip;
            const float x = data.body.width * 0.38f, z = data.body.length * 0.36f;
            c->HoverPoints = {Vec3{-x, 0, z}, Vec3{x, 0, z}, Vec3{-x, 0, -z}, Vec3{x, 0, -z}};
            controller = c;
            break;
        }
        case DriveModel::Solid: {
            auto* c = car->Add<SolidCarPhysics>();
            c->MaximumVelocity = data.drive.MaximumVelocity;
            c->Acceleration = data.drive.Acceleration;
            c->BrakeForce = data.drive.BrakeForce;
            c->OffroadFactor = data.drive.OffroadFactor;
            c->WheelRadius = data.body.wheelRadius;
            c->SuspensionTravel = data.solid.suspensionTravel;
            c->SuspensionStiffness = data.solid.stiffness;
            c->SuspensionDamping = data.solid.damping;
            c->TyreGrip = data.solid.tyreGrip;
            for (size_t i = 0; i < body.wheels.size(); ++i)
                c->WheelPoints[i] = body.wheels[i].localPosition;
            controller = c;
            break;
        }
    }
    controller->SteeringSpeed = data.drive.SteeringSpeed;
    controller->grip = data.drive.grip;
    controller->BoostForce = data.drive.BoostForce;
    controller->RigidBodyDragInLoop = data.drive.RigidBodyDragInLoop;
    car->Add<VehicleAI>();
    car->Add<Player>();
    // Online the car is made on every peer through the room service; the companion removes these three
    // in an offline race. The stream carries the smoothing's values first, then the body's velocities.
    car->Add<NetView>();
    car->Add<NetworkSmoothing>();
    car->Add<NetworkRigidbody>();
    car->Add<VehicleInfo>()->LobbyName = data.displayName;
    // The meshes come again from the body's parameters when first drawn: the ones built here only
    // give the layout, and a car that is never drawn (a headless race) keeps none.
    const CarMeshes meshes = LazyCarMeshes(data.body, body.listSkin.size());
    auto* skin = car->Add<SubSkin>();
    skin->listSkin = meshes.skins;

    SceneObject* bodyPart = Child(car, "Body", Layers::Actors);
    bodyPart->Add<MeshRenderer>(skin->listSkin.empty() ? std::make_shared<Mesh>() : skin->listSkin[0]);
    const char* wheelNames[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (size_t i = 0; i < body.wheels.size() && data.model != DriveModel::Hover; ++i) {
        // The wheel object turns with the steering; its tyre child rolls.
        SceneObject* w = Child(car, wheelNames[i], Layers::Actors);
        w->transform().SetLocalPosition(body.wheels[i].localPosition);
        SceneObject* tyre = Child(w, "Tyre", Layers::Actors);
        tyre->Add<MeshRenderer>(meshes.wheels[i]);
    }
    AddCarEffects(*car, data, body, looks);
    BuildCarCanvas(car, body.colliderCenter.y + body.colliderSize.y * 0.5f);
}
} // namespace

bool BuildCarTemplate(int index, const CarData& data, const CarEffectLooks& looks, CarSummary& summary,
                      std::string& path) {
    path = "vehicles/" + data.objectName;
    // A race uses four of the cars: the others' bodies, wheels and effects are made only when
    // something looks inside them (the showroom, a spawn).
    SceneObject* car = Templates::CreateDeferred(
        path, [data, looks](SceneObject& root) { FillCarTemplate(&root, data, looks); });
    car->layer = Layers::Actors;
    car->tag = "Player";

    summary.index = index;
    summary.objectName = data.objectName;
    summary.displayName = data.displayName;
    summary.model = DriveModelName(data.model);
    summary.price = data.price;
    summary.subSkins = kCarSubSkins;
    summary.maxSpeed = data.drive.MaximumVelocity;
    summary.motorForce = data.drive.Acceleration;
    summary.steeringAngle = data.drive.SteeringSpeed;
    summary.grip = data.drive.grip;
    summary.mass = data.drive.mass;
    return true;
}

} // namespace qv::game
