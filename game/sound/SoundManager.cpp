/*
 * Clicks and one-shot effects take two different paths to the speaker. A click swaps its clip into
 * the one audio source on this object, while an effect spawns a copy of a template object and
 * removes it a second later. The source's mute flag is the only mute state, and new effect copies
 * take it over when they spawn.
 */
#include "game/sound/SoundManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace qv::game {

void SoundManager::OnCreate() {
    if (Instance && Instance != this) {
        // The first one stays the service, muted or not as it was.
        Remove(&object());
        return;
    }
    Instance = this;
    KeepAcrossScenes(&object());
}

void SoundManager::OnStart() {
    if (Instance != this)
        return;
    audioSource = Get<AudioSource>();
    if (!audioSource)
        Log::Warning("SoundManager: no audio source on \"{}\"; clicks are silent", object().name);
}

// Only the current holder clears `Instance`, so removing a duplicate leaves the running service
// registered.
void SoundManager::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
}

void SoundManager::ClickRight() {
    if (Instance)
        Instance->PlayClickRight();
}

// Looks the source up again while the cached reference is empty, so a click or a mute that comes
// before OnStart still finds it.
AudioSource* SoundManager::Source() {
    if (!audioSource)
        audioSource = Get<AudioSource>();
    return audioSource.get();
}

void SoundManager::PlayClick(const std::shared_ptr<const AudioClip>& clip) {
    AudioSource* source = Source();
    if (!source)
        return;
    source->clip = clip;
    source->Play();
}

void SoundManager::PlayClickRight() {
    PlayClick(clickRight);
}

void SoundManager::PlayClickWrong() {
    PlayClick(clickWrong);
}

// The mute state is read once, at the spawn, and set on the copy's sources, never on the template.
// An empty template plays nothing.
void SoundManager::PlayOneShot(const Weak<SceneObject>& sound) {
    const SceneObject* t = sound.get();
    if (!t)
        return;
    SceneObject* copy = Spawn(*t, Vec3(0), Quat(1, 0, 0, 0));
    if (muted())
        for (AudioSource* s : copy->GetAllInChildren<AudioSource>(true))
            s->SetMute(true);
    // Whatever the clip's length: one second is the budget of a one-shot.
    Remove(copy, 1);
}

void SoundManager::PlaySoundJump() {
    PlayOneShot(soundJump);
}

void SoundManager::PlaySoundGunHit() {
    PlayOneShot(soundGunHit);
}

void SoundManager::PlaySoundCoin() {
    PlayOneShot(soundCoin);
}

// Reads the cached source without a lookup, so it answers false while none is held.
bool SoundManager::muted() const {
    const AudioSource* s = audioSource.get();
    return s && s->mute();
}

void SoundManager::Mute() {
    if (AudioSource* s = Source())
        s->SetMute(true);
}

void SoundManager::Normal() {
    if (AudioSource* s = Source())
        s->SetMute(false);
}

} // namespace qv::game
