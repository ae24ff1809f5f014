/*
 * Starts sounds, each on a scene object of its own; looping and one-shot calls both go through
 * Start, which sets the source up before playing it.
 */
#include "game/kit/SoundPlayer.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

#include <algorithm>

namespace qv::game {

AudioSource* SoundPlayer::Start(std::shared_ptr<const AudioClip> clip, Vec3 position, bool loop) {
    if (!soundEffects || !clip)
        return nullptr;
    SceneObject* o = Scene::Create("TempAudio");
    o->transform().SetPosition(position);
    auto* source = o->Add<AudioSource>();
    source->clip = std::move(clip);
    source->loop = loop;
    source->spatial = AudioSpatial::ThreeD;
    // Read once here: a later change of effectsVolume does not reach sources already playing.
    source->SetVolume(std::clamp(effectsVolume, 0.0f, 1.0f));
    source->Play();
    return source;
}

AudioSource* SoundPlayer::PlayLoop(std::shared_ptr<const AudioClip> clip, Vec3 position) {
    return Start(std::move(clip), position, true);
}

AudioSource* SoundPlayer::PlaySound(std::shared_ptr<const AudioClip> clip, Vec3 position,
                                    bool destroyAfterPlay) {
    AudioSource* source = Start(std::move(clip), position, false);
    // The clip parameter was moved from above, so its length is read through the source, which is
    // null when nothing was started.
    if (source && destroyAfterPlay)
        Remove(&source->object(), source->clip->length());
    return source;
}

} // namespace qv::game
