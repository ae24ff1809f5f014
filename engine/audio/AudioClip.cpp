/*
 * Makes clips of mono float samples, either filled at once or on first read. Both kinds go through
 * the one constructor, which draws a fresh id, and the destructor passes that id on so the
 * device's copy goes too. Count and length come from _count, so asking for them never runs a
 * deferred fill.
 */
#include "engine/audio/AudioClip.h"

#include <atomic>

namespace qv {

namespace audio_detail {
void ForgetClip(uint64_t id); // Audio.cpp: frees the device's copy
}

namespace {
// Counting starts at 1, which leaves 0 free to mean no clip, as in AudioSource::_clipId.
std::atomic<uint64_t> gNextClipId{1};
constexpr int kDefaultRate = 44100;
} // namespace

// _count reads the member _samples, not the moved-from parameter, so _samples must stay declared
// before _count in the class.
AudioClip::AudioClip(std::string name, int sampleRate, std::vector<float> samples)
    : _name(std::move(name)), _sampleRate(sampleRate > 0 ? sampleRate : kDefaultRate),
      _samples(std::move(samples)), _count(_samples.size()), _id(gNextClipId++) {}

std::shared_ptr<AudioClip> AudioClip::Deferred(std::string name, int sampleRate, size_t sampleCount,
                                               SampleFill fill) {
    auto clip = std::make_shared<AudioClip>(std::move(name), sampleRate, std::vector<float>{});
    // The constructor counted an empty vector, so the promised size has to replace that 0.
    clip->_count = sampleCount;
    clip->_fill = fill;
    return clip;
}

const std::vector<float>& AudioClip::samples() const {
    if (_fill) {
        // The fill expects a vector already at full size; clearing _fill afterwards makes later
        // reads return the stored samples.
        _samples.assign(_count, 0.0f);
        _fill(_samples);
        _fill = nullptr;
    }
    return _samples;
}

AudioClip::~AudioClip() {
    audio_detail::ForgetClip(_id);
}

std::shared_ptr<AudioClip> AudioClip::FromFloat(std::string name, int sampleRate,
                                                std::vector<float> samples) {
    return std::make_shared<AudioClip>(std::move(name), sampleRate, std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::FromInt16(std::string name, int sampleRate,
                                                const std::vector<int16_t>& samples) {
    std::vector<float> f(samples.size());
    // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below 1.
    for (size_t i = 0; i < samples.size(); ++i)
        f[i] = static_cast<float>(samples[i]) / 32768.0f;
    return FromFloat(std::move(name), sampleRate, std::move(f));
}

float AudioClip::length() const {
    // The constructor's fallback rate keeps the divisor above 0; 11025 samples at 22050 give 0.5
    // s.
    return static_cast<float>(static_cast<double>(_count) / _sampleRate);
}

} // namespace qv
