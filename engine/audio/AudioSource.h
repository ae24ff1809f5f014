#pragma once
// Plays a clip from a scene object: once or looped, at a volume (kept within 0..1), a pitch (playback
// speed; 1 is the clip as recorded) and a mute flag, either flat (2D, same loudness everywhere) or
// placed at its object's position (3D, quieter with distance from the listener). A source stops when
// its object is deactivated or removed. Copies (templates, Spawn) take the settings, never the
// playing state.

#include "engine/core/SceneObject.h"

#include <memory>

namespace qv {

class AudioClip;

enum class AudioSpatial { TwoD, ThreeD };

class AudioSource : public Component {
    QV_COMPONENT(AudioSource)
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    std::shared_ptr<const AudioClip> clip;
    bool loop = false;
    /// Starts playing as soon as the source is live (sound objects spawned from templates).
    bool playOnStart = false;
    AudioSpatial spatial = AudioSpatial::TwoD;
    float minDistance = 1;   ///< metres: full loudness within this distance (3D)
    float maxDistance = 500; ///< metres: no further fading beyond this distance (3D)

    /// Starts the clip from its beginning (again, if it was playing). Needs a clip and a live source.
    void Play();
    void Stop();
    bool isPlaying() const;
    /// Seconds into the clip.
    float time() const;

    float volume() const { return _volume; }
    /// Clamped to 0..1.
    void SetVolume(float volume);
    float pitch() const { return _pitch; }
    /// Playback speed; negative values become 0 (paused in place).
    void SetPitch(float pitch);
    bool mute() const { return _mute; }
    void SetMute(bool mute);

    void OnActivated() override;
    void OnDeactivated() override;
    void OnRemoved() override;

private:
    friend struct AudioAccess;
    void Release();

    float _volume = 1;
    float _pitch = 1;
    bool _mute = false;
    uint32_t _voice = 0;  // device voice, 0 when none
    uint64_t _clipId = 0; // clip attached to the voice
};

/// The ears of the scene: put one on the active camera's object. The first live listener is used;
/// without one, the listener sits at the origin looking along +Z.
class AudioListener : public Component {
    QV_COMPONENT(AudioListener)
public:
    AudioListener() = default;
    AudioListener(const AudioListener& other) = default;
    ~AudioListener() override;
    void OnActivated() override;
    void OnDeactivated() override;
};

} // namespace qv
