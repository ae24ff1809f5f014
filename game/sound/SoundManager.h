#pragma once
// The game's user-interface sound service: button clicks (right and wrong) and three one-shot
// effects. One object serves the whole run: the first scene that holds one makes it the service and
// keeps it across scene loads; a copy in a later scene removes itself at once. Every screen reaches it
// through `Instance`. The clicks share the service's own audio source, so a new click cuts off one
// still playing; its mute flag mutes the service, one-shot copies included. Separate from the racing
// kit's SoundPlayer, which plays the cars' sounds.

#include "engine/core/Component.h"

#include <memory>

namespace qv {
class AudioClip;
class AudioSource;
class SceneObject;
} // namespace qv

namespace qv::game {

class SoundManager : public Component {
    QV_COMPONENT(SoundManager)
public:
    static inline Weak<SoundManager> Instance;

    /// Templates whose audio source plays as soon as a copy is made.
    Weak<SceneObject> soundGunHit, soundJump, soundCoin;
    std::shared_ptr<const AudioClip> clickRight, clickWrong;
    Weak<AudioSource> audioSource; ///< taken from this object at start-up

    void PlayClickRight();
    void PlayClickWrong();
    void PlaySoundJump();
    void PlaySoundGunHit();
    void PlaySoundCoin();
    void Mute();
    void Normal();
    bool muted() const;

    void OnCreate() override;
    void OnStart() override;
    void OnRemoved() override;

    /// Plays the right click when the service exists (callers that may run without one).
    static void ClickRight();

private:
    AudioSource* Source();
    void PlayClick(const std::shared_ptr<const AudioClip>& clip);
    void PlayOneShot(const Weak<SceneObject>& sound);
};

} // namespace qv::game
