#pragma once
// The racing kit's scene-wide sound player. Every sound it starts plays from a new scene object named
// "TempAudio" at the given position, on a 3D source at the kit's sound-effects volume; the game
// manager mutes such objects by that name while the game is paused.

#include "engine/audio/AudioSource.h"
#include "engine/core/Math.h"

#include <memory>

namespace qv::game {

class SoundPlayer : public Component {
    QV_COMPONENT(SoundPlayer)
public:
    bool soundEffects = true; ///< off: nothing is played and nothing is returned
    float effectsVolume = 1;  ///< 0..1, the volume every new source starts at

    /// Loops `clip` at `position`. Returns the new source, or nullptr when sound effects are off or
    /// there is no clip.
    AudioSource* PlayLoop(std::shared_ptr<const AudioClip> clip, Vec3 position);
    /// Plays `clip` once at `position`; with `destroyAfterPlay` its object is removed once the clip
    /// has had time to play (in game time, so a paused game keeps it). Returns as PlayLoop does.
    AudioSource* PlaySound(std::shared_ptr<const AudioClip> clip, Vec3 position, bool destroyAfterPlay);

private:
    AudioSource* Start(std::shared_ptr<const AudioClip> clip, Vec3 position, bool loop);
};

} // namespace qv::game
