// Small additive and noise synthesis. Each sound has its own shape (pitch contour, noise share,
// envelope), so a player tells them apart without seeing what caused them.

#include "engine/audio/ClipGenerator.h"

#include "engine/audio/AudioClip.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qv::ClipGenerator {
namespace {

constexpr int kRate = 22050; // plenty for effects, half the memory of CD rate
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Fixed-seed noise: the same clip every run, and no dependency on the game's random stream.
class Noise {
public:
    float Next() {
        _state = _state * 1664525u + 1013904223u;
        return static_cast<float>(_state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }

private:
    uint32_t _state = 0x5eed1234u;
};

size_t SampleCount(float seconds) {
    return static_cast<size_t>(seconds * kRate);
}

float Square(float phase) {
    return std::sin(phase) >= 0 ? 1.0f : -1.0f;
}

// Short fades at both ends so no clip starts or stops with a click.
void Fade(std::vector<float>& s, float seconds = 0.004f) {
    const size_t n = std::min(s.size() / 2, static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(n);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

void Normalize(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s)
        m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : s)
            v *= peak / m;
}

// A clip of `seconds` whose samples are synthesised the first time something reads them: a run that
// never plays a sound (a headless race) never spends the time.
std::shared_ptr<AudioClip> Deferred(const char* name, float seconds, AudioClip::SampleFill fill) {
    return AudioClip::Deferred(name, kRate, SampleCount(seconds), fill);
}

void EngineLoopSamples(std::vector<float>& s) {
    // 0.5 s holding whole cycles of every partial and of the wobble, so the loop point is seamless.
    const float base = 60; // Hz: 30 cycles in the clip
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float wobble = 1 + 0.15f * std::sin(kTwoPi * 8 * t);
        float v = 0;
        for (int h = 1; h <= 6; ++h) // a sawtooth-like stack: harsh, like combustion
            v += std::sin(kTwoPi * base * static_cast<float>(h) * t) / static_cast<float>(h);
        v += 0.35f * Square(kTwoPi * base * 0.5f * t); // the firing rumble an octave down
        s[i] = v * wobble;
    }
    Normalize(s, 0.6f);
}

void CrashSamples(std::vector<float>& s) {
    Noise noise;
    float low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        low += 0.25f * (noise.Next() - low); // darker noise for the body of the impact
        const float crunch = noise.Next() * std::exp(-t * 9) * 0.6f;
        const float ring = std::sin(kTwoPi * 430 * t) * std::sin(kTwoPi * 611 * t) * std::exp(-t * 4) * 0.3f;
        s[i] = low * std::exp(-t * 4.5f) * 2.0f + crunch + ring;
    }
    Normalize(s, 0.9f);
    Fade(s);
}

void ClickRightSamples(std::vector<float>& s) {
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(s.size());
        phase += kTwoPi * (1400 + 900 * u) / kRate;
        s[i] = std::sin(phase) * (1 - u) * 0.7f;
    }
    Fade(s, 0.002f);
}

void ClickWrongSamples(std::vector<float>& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const bool first = t < 0.13f;
        const bool gap = t >= 0.13f && t < 0.16f;
        const float f = first ? 190.0f : 140.0f;
        const float local = first ? t : t - 0.16f;
        s[i] = gap ? 0 : Square(kTwoPi * f * t) * 0.35f * std::exp(-local * 6);
    }
    Fade(s);
}

void CoinSamples(std::vector<float>& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        const bool second = t >= 0.08f;
        const float f = second ? 1318.5f : 987.8f; // two notes a fourth apart, rising
        const float local = second ? t - 0.08f : t;
        s[i] = (std::sin(kTwoPi * f * t) + 0.3f * std::sin(kTwoPi * 2 * f * t)) * 0.5f *
               std::exp(-local * (second ? 7.0f : 20.0f));
    }
    Fade(s);
}

void JumpSamples(std::vector<float>& s) {
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(s.size());
        phase += kTwoPi * (250 + 650 * u * u) / kRate;
        s[i] = (0.7f * std::sin(phase) + 0.3f * Square(phase)) * 0.6f * (1 - 0.6f * u);
    }
    Fade(s);
}

void HitSamples(std::vector<float>& s) {
    Noise noise;
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        phase += kTwoPi * (120 - 200 * t) / kRate; // the thump drops in pitch as it dies
        s[i] = std::sin(phase) * std::exp(-t * 18) + noise.Next() * 0.5f * std::exp(-t * 45);
    }
    Normalize(s, 0.85f);
    Fade(s);
}

} // namespace

std::shared_ptr<AudioClip> EngineLoop() {
    return Deferred("EngineLoop", 0.5f, EngineLoopSamples);
}

std::shared_ptr<AudioClip> Crash() {
    return Deferred("Crash", 0.9f, CrashSamples);
}

std::shared_ptr<AudioClip> ClickRight() {
    return Deferred("ClickRight", 0.07f, ClickRightSamples);
}

std::shared_ptr<AudioClip> ClickWrong() {
    return Deferred("ClickWrong", 0.3f, ClickWrongSamples);
}

std::shared_ptr<AudioClip> Coin() {
    return Deferred("Coin", 0.4f, CoinSamples);
}

std::shared_ptr<AudioClip> Jump() {
    return Deferred("Jump", 0.3f, JumpSamples);
}

std::shared_ptr<AudioClip> Hit() {
    return Deferred("Hit", 0.22f, HitSamples);
}

} // namespace qv::ClipGenerator
