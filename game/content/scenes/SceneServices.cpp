/*
 * Creates the run-wide sound and rewarded-video services when a scene is built, and skips either
 * one that already exists. Sound effects are kept as templates looked up by path, so a later
 * request for the same path gets the first object back.
 */
#include "game/content/scenes/SceneServices.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Scene.h"
#include "game/ads/AdManager.h"
#include "game/ads/NoRewardAds.h"
#include "game/car/KitDrive.h"
#include "game/sound/SoundManager.h"

#include <string>

namespace qv::game {

namespace {

// A one-shot sound template: its source plays as soon as a copy is made.
SceneObject* SoundTemplate(const std::string& path, std::shared_ptr<AudioClip> (*make)()) {
    if (SceneObject* t = Templates::Get(path))
        return t;
    SceneObject* t = Templates::Create(path);
    auto* s = t->Add<AudioSource>();
    s->clip = make();
    s->playOnStart = true;
    return t;
}

} // namespace

void BuildSceneServices() {
    // Stands outside both guards, so the physics settings are applied on each call even when the
    // services are already there.
    kitdrive::SetUpWorldPhysics();
    if (!SoundManager::Instance.get()) {
        SceneObject* o = Scene::Create("SoundManager");
        o->Add<AudioSource>();
        auto* sm = o->Add<SoundManager>();
        sm->clickRight = ClipGenerator::ClickRight();
        sm->clickWrong = ClipGenerator::ClickWrong();
        sm->soundJump = SoundTemplate("sounds/Jump", ClipGenerator::Jump);
        sm->soundGunHit = SoundTemplate("sounds/GunHit", ClipGenerator::Hit);
        sm->soundCoin = SoundTemplate("sounds/Coin", ClipGenerator::Coin);
    }
    // videosEnabled is read just when no controller exists, so changing it later does not swap the
    // one in place.
    if (!RewardAdControl::Current()) {
        SceneObject* ads = Scene::Create("AdManager");
        if (AdManager::videosEnabled)
            ads->Add<AdManager>();
        else
            ads->Add<NoRewardAds>();
    }
}

} // namespace qv::game
