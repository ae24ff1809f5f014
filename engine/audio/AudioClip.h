#pragma once
// A sound in memory: mono PCM samples at a sample rate. Clips are shared (std::shared_ptr) between the
// sources that play them; the audio device uploads a clip the first time a source plays it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class AudioClip {
public:
    /// Samples in -1..1 (values outside are clamped when played). A rate of 0 or less becomes 44100.
    static std::shared_ptr<AudioClip> FromFloat(std::string name, int sampleRate, std::vector<float> samples);
    /// 16-bit signed samples.
    static std::shared_ptr<AudioClip> FromInt16(std::string name, int sampleRate,
                                                const std::vector<int16_t>& samples);

    /// Writes a clip's samples into a vector already sized to the clip.
    using SampleFill = void (*)(std::vector<float>& samples);
    /// A clip of `sampleCount` samples that `fill` writes the first time they are read (played on a
    /// device, or asked for): one that is never played costs only its name.
    static std::shared_ptr<AudioClip> Deferred(std::string name, int sampleRate, size_t sampleCount,
                                               SampleFill fill);

    AudioClip(std::string name, int sampleRate, std::vector<float> samples);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return _name; }
    int sampleRate() const { return _sampleRate; }
    int channels() const { return 1; }
    const std::vector<float>& samples() const;
    size_t sampleCount() const { return _count; }
    /// Seconds.
    float length() const;
    /// Unique for the life of the process (the device's cache key).
    uint64_t id() const { return _id; }

private:
    std::string _name;
    int _sampleRate;
    mutable std::vector<float> _samples;
    mutable SampleFill _fill = nullptr; // set until a deferred clip's samples are made
    size_t _count;
    uint64_t _id;
};

} // namespace qv
