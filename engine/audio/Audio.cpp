// The audio device behind every AudioSource: OpenAL when an output opens, a null device otherwise.
// Sources own a device "voice" only while they have been played; the frame system moves 3D voices and
// the listener once per frame and lets the null device advance its clocks.

#include "engine/audio/Audio.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Check.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {
namespace {

struct Placement {
    bool spatial = false;
    Vec3 position{0, 0, 0};
    float minDistance = 1;
    float maxDistance = 500;
};

// What AudioSource needs from an output, with sounds named by voice ids. Id 0 stands for no voice,
// so both devices number theirs from 1. The last three methods do nothing by default because each
// matters to one kind of device: OpenAL keeps its own clock, and the null device has no listener
// or clip buffers.
class Device {
public:
    virtual ~Device() = default;
    virtual const std::string& Name() const = 0;
    virtual bool IsNull() const = 0;
    virtual uint32_t NewVoice() = 0;
    virtual void FreeVoice(uint32_t voice) = 0;
    virtual void SetClip(uint32_t voice, const AudioClip& clip) = 0;
    virtual void Play(uint32_t voice) = 0;
    virtual void Stop(uint32_t voice) = 0;
    virtual void SetParams(uint32_t voice, float gain, float pitch, bool loop) = 0;
    virtual void SetPlacement(uint32_t voice, const Placement& p) = 0;
    virtual bool IsPlaying(uint32_t voice) const = 0;
    virtual float Seconds(uint32_t voice) const = 0;
    virtual void SetListener(Vec3 position, Vec3 forward, Vec3 up) {}
    virtual void Advance(float realSeconds) {}
    virtual void ForgetClip(uint64_t clipId) {}
};

// Keeps what a real device would: each voice's clip length, pitch, loop flag and play position.
class NullDevice final : public Device {
public:
    const std::string& Name() const override { return _name; }
    bool IsNull() const override { return true; }
    uint32_t NewVoice() override {
        // Ids count up and are not handed out again after FreeVoice, so an old id finds no entry
        // and the calls on it do nothing.
        _voices[_next] = {};
        return _next++;
    }
    void FreeVoice(uint32_t v) override { _voices.erase(v); }
    void SetClip(uint32_t v, const AudioClip& clip) override {
        if (auto* s = Find(v)) {
            s->length = clip.length();
            s->playing = false;
            s->time = 0;
        }
    }
    void Play(uint32_t v) override {
        if (auto* s = Find(v)) {
            s->time = 0;
            // A clip of length 0 never counts as playing, which also keeps Advance from calling
            // fmod with a zero divisor.
            s->playing = s->length > 0;
        }
    }
    void Stop(uint32_t v) override {
        if (auto* s = Find(v)) {
            s->playing = false;
            s->time = 0;
        }
    }
    void SetParams(uint32_t v, float gain, float pitch, bool loop) override {
        if (auto* s = Find(v)) {
            s->pitch = pitch;
            s->loop = loop;
        }
    }
    void SetPlacement(uint32_t, const Placement&) override {}
    bool IsPlaying(uint32_t v) const override {
        auto it = _voices.find(v);
        return it != _voices.end() && it->second.playing;
    }
    float Seconds(uint32_t v) const override {
        auto it = _voices.find(v);
        return it == _voices.end() ? 0 : it->second.time;
    }
    void Advance(float dt) override {
        for (auto& [id, s] : _voices) {
            if (!s.playing)
                continue;
            // Pitch scales the clock: at pitch 2, a frame of 0.1 s moves the voice 0.2 s through
            // its clip, and at pitch 0 it stays in place while still counting as playing.
            s.time += dt * s.pitch;
            if (s.time < s.length)
                continue;
            if (s.loop) {
                // The overshoot is kept so that loops don't drift: in a 0.5 s clip, a time of 0.6
                // wraps to 0.1. fmod also copes with a frame longer than the whole clip.
                s.time = std::fmod(s.time, s.length);
            } else {
                s.playing = false;
                s.time = 0;
            }
        }
    }

private:
    struct Voice {
        float length = 0;
        float time = 0;
        float pitch = 1;
        bool loop = false;
        bool playing = false;
    };
    Voice* Find(uint32_t v) {
        auto it = _voices.find(v);
        return it == _voices.end() ? nullptr : &it->second;
    }
    std::string _name = "null";
    std::unordered_map<uint32_t, Voice> _voices;
    uint32_t _next = 1;
};

// Our world has +X right, +Y up, +Z forward; OpenAL's axes are right-handed, so X is mirrored on the
// way in (as the renderer does) to keep a sound on the right heard on the right.
Vec3 ToAl(Vec3 v) {
    // Looking along +Z with +Y up, OpenAL takes forward x up = (-1, 0, 0) as right. A sound at (3,
    // 0, 0), on our right, becomes (-3, 0, 0) and so stays on the right. Positions and directions
    // must both pass through here.
    return {-v.x, v.y, v.z};
}

// Maps voice ids to OpenAL sources and clip ids to buffers, so that sources playing the same clip
// share one upload. It owns the device, the context and both sets of AL objects.
class OpenAlDevice final : public Device {
public:
    // Returns null when any step fails, after undoing the steps before it, and Init then falls
    // back to the null device. The constructor is private, so an instance has a current context
    // from the start.
    static std::unique_ptr<OpenAlDevice> Open() {
        ALCdevice* device = alcOpenDevice(nullptr);
        if (!device)
            return nullptr;
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (!context || !alcMakeContextCurrent(context)) {
            if (context)
                alcDestroyContext(context);
            alcCloseDevice(device);
            return nullptr;
        }
        auto d = std::unique_ptr<OpenAlDevice>(new OpenAlDevice(device, context));
        // Loudness falls as reference / distance, held within the reference and maximum distances.
        // With a reference of 1 m and the default rolloff, a sound 4 m away plays at a quarter of
        // its gain.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        return d;
    }
    ~OpenAlDevice() override {
        // The order matters: OpenAL won't delete a buffer still attached to a source, so sources
        // go first. Both need the current context, which is released before it is destroyed, and
        // the device closes last.
        for (auto& [id, source] : _voices) {
            alSourceStop(source);
            alDeleteSources(1, &source);
        }
        for (auto& [id, buffer] : _buffers)
            alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(_context);
        alcCloseDevice(_device);
    }
    const std::string& Name() const override { return _name; }
    bool IsNull() const override { return false; }
    uint32_t NewVoice() override {
        ALuint source = 0;
        // Clears any error left by an earlier call, which would otherwise be taken for a failure
        // of alGenSources.
        alGetError();
        alGenSources(1, &source);
        QV_CHECK_OR(alGetError() == AL_NO_ERROR, 0, "Audio: no free voice; the sound is not played");
        _voices[_next] = source;
        return _next++;
    }
    void FreeVoice(uint32_t v) override {
        auto it = _voices.find(v);
        if (it == _voices.end())
            return;
        alSourceStop(it->second);
        alSourcei(it->second, AL_BUFFER, 0);
        alDeleteSources(1, &it->second);
        _voices.erase(it);
    }
    void SetClip(uint32_t v, const AudioClip& clip) override {
        const ALuint source = Source(v);
        if (!source)
            return;
        // OpenAL refuses to change the buffer of a playing or paused source, so it is stopped
        // first.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(Buffer(clip)));
    }
    void Play(uint32_t v) override {
        if (const ALuint s = Source(v)) {
            // Puts the source back at its beginning, so Play restarts a sound that is already
            // running.
            alSourceRewind(s);
            alSourcePlay(s);
        }
    }
    void Stop(uint32_t v) override {
        if (const ALuint s = Source(v))
            alSourceStop(s);
    }
    void SetParams(uint32_t v, float gain, float pitch, bool loop) override {
        const ALuint s = Source(v);
        if (!s)
            return;
        alSourcef(s, AL_GAIN, gain);
        // OpenAL refuses a pitch of 0; a tiny one sounds the same (silence in place).
        alSourcef(s, AL_PITCH, std::max(pitch, 0.001f));
        alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
    void SetPlacement(uint32_t v, const Placement& p) override {
        const ALuint s = Source(v);
        if (!s)
            return;
        // A flat sound is placed at the listener's own position by making it relative with offset
        // 0, so its distance is 0 wherever the listener goes.
        if (!p.spatial) {
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            return;
        }
        const Vec3 at = ToAl(p.position);
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(s, AL_POSITION, at.x, at.y, at.z);
        // The limits are kept usable whatever the fields hold: a minimum of 0 becomes 0.01, and a
        // maximum below the minimum is raised to it, so 10 and 5 give 10 and 10.
        alSourcef(s, AL_REFERENCE_DISTANCE, std::max(p.minDistance, 0.01f));
        alSourcef(s, AL_MAX_DISTANCE, std::max(p.maxDistance, p.minDistance));
    }
    bool IsPlaying(uint32_t v) const override {
        const ALuint s = Source(v);
        if (!s)
            return false;
        ALint state = AL_STOPPED;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    float Seconds(uint32_t v) const override {
        const ALuint s = Source(v);
        ALfloat t = 0;
        if (s)
            alGetSourcef(s, AL_SEC_OFFSET, &t);
        return t;
    }
    void SetListener(Vec3 position, Vec3 forward, Vec3 up) override {
        const Vec3 p = ToAl(position), f = ToAl(forward), u = ToAl(up);
        // OpenAL expects the forward vector followed by the up vector in one array of six.
        const ALfloat orientation[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
        alListener3f(AL_POSITION, p.x, p.y, p.z);
        alListenerfv(AL_ORIENTATION, orientation);
    }
    void ForgetClip(uint64_t clipId) override {
        auto it = _buffers.find(clipId);
        if (it == _buffers.end())
            return;
        alDeleteBuffers(1, &it->second);
        _buffers.erase(it);
    }

private:
    OpenAlDevice(ALCdevice* device, ALCcontext* context) : _device(device), _context(context) {
        const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
        _name = name ? name : "OpenAL";
    }
    ALuint Source(uint32_t v) const {
        auto it = _voices.find(v);
        return it == _voices.end() ? 0 : it->second;
    }
    // Returns the clip's buffer, uploading it on first use. Reading samples() here is what makes a
    // deferred clip synthesise its sound.
    ALuint Buffer(const AudioClip& clip) {
        if (auto it = _buffers.find(clip.id()); it != _buffers.end())
            return it->second;
        std::vector<int16_t> pcm(clip.sampleCount());
        // Clamping before scaling avoids wrap-around: 1.5 becomes 32767 instead of overflowing 16
        // bits, and 0.5 becomes 16384.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(clip.samples()[i], -1.0f, 1.0f) * 32767.0f));
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                     clip.sampleRate());
        _buffers[clip.id()] = buffer;
        return buffer;
    }

    ALCdevice* _device;
    ALCcontext* _context;
    std::string _name;
    std::unordered_map<uint32_t, ALuint> _voices;
    std::unordered_map<uint64_t, ALuint> _buffers;
    uint32_t _next = 1;
};

// Null until Init or the first call to Dev(), and again after Shutdown.
std::unique_ptr<Device> gDevice;
// A source is listed here exactly while its _voice is nonzero. The pointers are not owned, so a
// source must take itself out before it dies, which its destructor does through Release.
std::vector<AudioSource*> gVoiced;      // sources holding a voice
std::vector<AudioListener*> gListeners; // live listeners, first is used

class AudioSystem final : public FrameSystem {
public:
    void Render() override;
};
AudioSystem gSystem;

// Lets sources work without Init: the first use builds a null device and joins the frame loop, so
// that playback time advances.
Device& Dev() {
    if (!gDevice) {
        gDevice = std::make_unique<NullDevice>();
        FrameLoop::AddSystem(&gSystem);
    }
    return *gDevice;
}

} // namespace

struct AudioAccess {
    static uint32_t& Voice(AudioSource& s) { return s._voice; }
    static uint64_t& ClipId(AudioSource& s) { return s._clipId; }
    // Sends the source's settings to its voice. The setters call it at once, but loop, spatial and
    // the distances are plain fields, so Render calls it every frame to pick up their changes.
    // Without a voice it does nothing, and the next Play sends the settings.
    static void Push(AudioSource& s) {
        if (!s._voice)
            return;
        // Mute only sends a gain of 0 and leaves _volume alone, so the clip runs on and unmuting
        // restores its loudness.
        Dev().SetParams(s._voice, s._mute ? 0.0f : s._volume, s._pitch, s.loop);
        if (Dev().IsNull())
            return; // nothing is heard: where the sound is does not matter
        Placement p;
        p.spatial = s.spatial == AudioSpatial::ThreeD;
        // transform() goes through the owning object, and isLive() makes sure there is one.
        if (p.spatial && s.isLive())
            p.position = s.transform().position();
        p.minDistance = s.minDistance;
        p.maxDistance = s.maxDistance;
        Dev().SetPlacement(s._voice, p);
    }
};

namespace audio_detail {
void ForgetClip(uint64_t id) {
    // Tests gDevice instead of calling Dev(), so that dropping a clip doesn't create a device.
    if (gDevice)
        gDevice->ForgetClip(id);
}
} // namespace audio_detail

void AudioSystem::Render() {
    Device& d = Dev();
    // A silent device hears nowhere: only its voices' clocks move (a one-shot still ends in time).
    if (!d.IsNull()) {
        if (!gListeners.empty() && gListeners.front()->isLive()) {
            const Transform& t = gListeners.front()->transform();
            d.SetListener(t.position(), t.forward(), t.up());
        } else {
            d.SetListener({0, 0, 0}, kForward, kUp);
        }
    }
    // Settings changed by game code this frame (loop flag, distances, 3D position) reach the voice here.
    for (AudioSource* s : gVoiced)
        AudioAccess::Push(*s);
    // Comes after the pushes, so a pitch or loop flag changed this frame already counts in this
    // step.
    d.Advance(Time::realFrameDelta);
}

// ---- Audio ---------------------------------------------------------------------------------------

namespace Audio {

// Voice ids belong to one device, and both devices count from 1, so an id kept across the switch
// could name another source's voice. All voices are therefore freed and every source's ids cleared
// before the old device goes. The next Play gets a new voice.
void Init(bool useDevice) {
    for (AudioSource* s : std::vector<AudioSource*>(gVoiced))
        s->Stop();
    for (AudioSource* s : std::vector<AudioSource*>(gVoiced))
        if (gDevice)
            gDevice->FreeVoice(AudioAccess::Voice(*s));
    for (AudioSource* s : gVoiced) {
        AudioAccess::Voice(*s) = 0;
        AudioAccess::ClipId(*s) = 0;
    }
    gVoiced.clear();
    gDevice.reset();
    if (useDevice) {
        if (auto al = OpenAlDevice::Open()) {
            Log::Info("Audio: playing on {}", al->Name());
            gDevice = std::move(al);
        } else {
            Log::Info("Audio: no sound device opened; sounds are silent");
        }
    }
    if (!gDevice)
        gDevice = std::make_unique<NullDevice>();
    FrameLoop::AddSystem(&gSystem);
}

// Init(false) detaches every source and leaves a null device, which is then dropped along with the
// frame system. A later call to Dev() sets both up again.
void Shutdown() {
    Init(false);
    FrameLoop::RemoveSystem(&gSystem);
    gDevice.reset();
}

bool IsNull() {
    return Dev().IsNull();
}
const std::string& DeviceName() {
    return Dev().Name();
}

// Asks the device about each voice, because a source keeps its voice after its sound has ended.
int PlayingCount() {
    int n = 0;
    for (AudioSource* s : gVoiced)
        n += s->isPlaying() ? 1 : 0;
    return n;
}

} // namespace Audio

// ---- AudioSource ---------------------------------------------------------------------------------

AudioSource::AudioSource(const AudioSource& other)
    : Component(other), clip(other.clip), loop(other.loop), playOnStart(other.playOnStart),
      spatial(other.spatial), minDistance(other.minDistance), maxDistance(other.maxDistance),
      _volume(other._volume), _pitch(other._pitch), _mute(other._mute) {}

AudioSource::~AudioSource() {
    Release();
}

// Gives the voice back and forgets the attached clip, so a later Play attaches it to the new
// voice. A second call, as when the destructor follows OnRemoved, finds no voice and returns.
void AudioSource::Release() {
    if (!_voice)
        return;
    if (gDevice)
        gDevice->FreeVoice(_voice);
    std::erase(gVoiced, this);
    _voice = 0;
    _clipId = 0;
}

void AudioSource::Play() {
    QV_CHECK(clip, "AudioSource on '{}' has no clip; Play ignored", name());
    QV_CHECK(isLive(), "AudioSource on '{}' is not active; Play ignored (activate its object first)", name());
    Device& d = Dev();
    // The voice is taken on the first Play and reused afterwards. If the device has none free, the
    // source stays without one and a later Play tries again.
    if (!_voice) {
        _voice = d.NewVoice();
        if (!_voice)
            return;
        gVoiced.push_back(this);
    }
    // Compares ids so that replaying the same clip skips the attach, while a clip assigned since
    // the last Play is picked up here.
    if (_clipId != clip->id()) {
        d.SetClip(_voice, *clip);
        _clipId = clip->id();
    }
    AudioAccess::Push(*this);
    d.Play(_voice);
}

// Keeps the voice for the next Play; only Release or a change of device takes it away.
void AudioSource::Stop() {
    if (_voice)
        Dev().Stop(_voice);
}

bool AudioSource::isPlaying() const {
    return _voice && Dev().IsPlaying(_voice);
}
float AudioSource::time() const {
    return _voice ? Dev().Seconds(_voice) : 0.0f;
}

void AudioSource::SetVolume(float volume) {
    // NaN is tested first because std::clamp would let it through; it becomes silence.
    _volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    AudioAccess::Push(*this);
}

void AudioSource::SetPitch(float pitch) {
    // NaN becomes normal speed, and a negative pitch such as -2 becomes 0.
    _pitch = std::isnan(pitch) ? 1.0f : std::max(pitch, 0.0f);
    AudioAccess::Push(*this);
}

void AudioSource::SetMute(bool mute) {
    _mute = mute;
    AudioAccess::Push(*this);
}

void AudioSource::OnActivated() {
    // Testing the clip here spares a source without one the warning that Play would log.
    if (playOnStart && clip)
        Play();
}

void AudioSource::OnDeactivated() {
    Stop();
}
void AudioSource::OnRemoved() {
    Release();
}

void AudioListener::OnActivated() {
    // Keeps a listener from being listed twice. Order of activation decides which is first, and
    // when that one leaves, the next takes its place.
    if (std::find(gListeners.begin(), gListeners.end(), this) == gListeners.end())
        gListeners.push_back(this);
}
void AudioListener::OnDeactivated() {
    std::erase(gListeners, this);
}
AudioListener::~AudioListener() {
    std::erase(gListeners, this);
}

} // namespace qv
