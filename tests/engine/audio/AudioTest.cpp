/*
 * Drives audio sources through the null device, so playback is checked by stepping frames and
 * reading state instead of by hearing anything. The fixture brings up a headless scene and then
 * the global Audio state, and the playback tests attach short constant-level clips to new scene
 * objects, call Play and advance time with Frames. The later tests leave sources aside and examine
 * clips: sample conversion, samples made on demand, and generated sounds, which are reduced to a
 * few numbers and compared pair by pair. The timings rest on a frame of 1/60 s, so 27 frames are
 * 0.45 s.
 */
#include "engine/audio/Audio.h"

#include "support/HeadlessScene.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Log.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qv {
namespace {

class AudioTest : public test::HeadlessScene {
protected:
    // The scene comes up before Audio, and TearDown runs the same order again: the scene goes
    // first, while Audio is still initialised, so sources that end with their objects do not
    // outlive it.
    void SetUp() override {
        HeadlessScene::SetUp();
        Audio::Init(false);
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Audio::Shutdown();
    }
    // At 1000 samples per second the sample count is the length in milliseconds: Tone(0.5f) holds
    // 500 samples. The level is a constant 0.5 because these tests look at timing and state, not
    // at the waveform.
    static std::shared_ptr<AudioClip> Tone(float seconds) {
        return AudioClip::FromFloat("tone", 1000,
                                    std::vector<float>(static_cast<size_t>(seconds * 1000), 0.5f));
    }
    static AudioSource* NewSource(const char* name, std::shared_ptr<AudioClip> clip) {
        auto* s = Scene::Create(name)->Add<AudioSource>();
        s->clip = std::move(clip);
        return s;
    }
};

TEST_F(AudioTest, NullDeviceIsUsedWithoutAudio) {
    EXPECT_TRUE(Audio::IsNull());
    EXPECT_EQ(Audio::DeviceName(), "null");
}

TEST_F(AudioTest, NullDeviceAcceptsEveryCallAndEndsAClipAfterItsLength) {
    AudioSource* s = NewSource("TempAudio", Tone(0.5f));
    s->spatial = AudioSpatial::ThreeD;
    s->SetPitch(1);
    s->SetVolume(0.7f);
    s->SetMute(true);
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(Audio::PlayingCount(), 1);
    Frames(27); // 0.45 s
    EXPECT_TRUE(s->isPlaying());
    // The tolerance of 0.02 s is a little more than one frame (about 0.0167 s), so it does not
    // matter whether the frame in which Play was called counts.
    EXPECT_NEAR(s->time(), 0.45f, 0.02f);
    Frames(6); // 0.55 s
    EXPECT_FALSE(s->isPlaying());

    // A source whose clip ran out can be played again; this second run is cut short by Stop, with
    // no frame needed for isPlaying to change.
    s->Play();
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    s->Stop(); // stopping twice is harmless
}

TEST_F(AudioTest, TheSilentDeviceKeepsRealTimeWhateverTheGamesTimeScale) {
    // Sounds run on the wall clock: a paused game (scale 0, behind a video) still ends a one-shot, and a
    // slowed or hurried game neither stretches nor shortens it.
    for (const float scale : {0.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        AudioSource* s = NewSource("TempAudio", Tone(0.5f));
        s->Play();
        // The scale changes after Play, so a sound already under way must ignore it too. At scale
        // 2, game time would reach 0.9 s in these 27 frames and the 0.5 s clip would have ended.
        Time::scale = scale;
        Frames(27); // 0.45 s of real time
        EXPECT_TRUE(s->isPlaying());
        EXPECT_NEAR(s->time(), 0.45f, 0.02f);
        Frames(6);
        EXPECT_FALSE(s->isPlaying());
        // The scale is shared state, so it goes back to 1 before the next pass and the next test.
        // The checks above are EXPECTs, which carry on after a failure, so this line is still
        // reached.
        Time::scale = 1;
    }
}

TEST_F(AudioTest, PitchSpeedsPlaybackAndLoopsKeepPlaying) {
    AudioSource* fast = NewSource("fast", Tone(1.0f));
    fast->SetPitch(2);
    AudioSource* looped = NewSource("looped", Tone(0.2f));
    looped->loop = true;
    fast->Play();
    looped->Play();
    Frames(36); // 0.6 s: past the fast clip's 0.5 s, three times the loop's length
    EXPECT_FALSE(fast->isPlaying());
    EXPECT_TRUE(looped->isPlaying());
    // time() is the position within the clip, not the total time played: after 0.6 s a running
    // total would be three times this limit.
    EXPECT_LT(looped->time(), 0.2f);
}

TEST_F(AudioTest, VolumeIsClampedAndPitchAndMuteArePerSource) {
    struct Case {
        float set;
        float want;
    };
    // NaN needs its own case because it compares false with everything, so a plain clamp to 0..1
    // would let it through; here it must become 0.
    const Case cases[] = {{-0.5f, 0}, {0, 0},    {0.25f, 0.25f},
                          {1, 1},     {1.7f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    AudioSource* a = NewSource("a", Tone(1));
    for (const Case& c : cases) {
        a->SetVolume(c.set);
        EXPECT_EQ(a->volume(), c.want) << "set " << c.set;
    }
    AudioSource* b = NewSource("b", Tone(1));
    a->SetPitch(1.8f);
    b->SetPitch(0.6f);
    a->SetMute(true);
    a->Play();
    b->Play();
    Frames(3);
    EXPECT_FLOAT_EQ(a->pitch(), 1.8f);
    EXPECT_FLOAT_EQ(b->pitch(), 0.6f);
    EXPECT_TRUE(a->mute());
    EXPECT_FALSE(b->mute());
    EXPECT_TRUE(a->isPlaying()) << "a muted source keeps playing, silently";
    // A negative pitch is held at 0; it neither plays backwards nor keeps the earlier 1.8.
    a->SetPitch(-3);
    EXPECT_EQ(a->pitch(), 0.0f);
}

TEST_F(AudioTest, PlayNeedsAClipAndALiveSource) {
    // The capture has to exist before the Play calls, since the refusals are seen only as warnings
    // in the log.
    LogCapture log;
    AudioSource* none = NewSource("empty", nullptr);
    none->Play();
    EXPECT_FALSE(none->isPlaying());
    EXPECT_TRUE(log.Contains("has no clip", LogLevel::Warning));

    AudioSource* hidden = NewSource("hidden", Tone(1));
    hidden->object().SetActive(false);
    hidden->Play();
    EXPECT_FALSE(hidden->isPlaying());
    EXPECT_TRUE(log.Contains("is not active", LogLevel::Warning));
}

TEST_F(AudioTest, DeactivatingStopsAndRemovingFreesTheSource) {
    AudioSource* s = NewSource("s", Tone(5));
    s->Play();
    s->object().SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    s->object().SetActive(true);
    s->Play();
    Remove(&s->object());
    // The clip lasts 5 s, so it cannot have run out by itself after one frame: a count of 0 means
    // that removing the object ended the sound.
    Frames(1);
    EXPECT_EQ(Audio::PlayingCount(), 0);
}

TEST_F(AudioTest, SpawnedCopyTakesSettingsAndPlaysOnStart) {
    SceneObject* tpl = Templates::Create("sounds/Coin");
    auto* src = tpl->Add<AudioSource>();
    src->clip = ClipGenerator::Coin();
    src->playOnStart = true;
    src->SetVolume(0.4f);
    src->SetPitch(1.3f);
    // The template is fully set up before this call, because the copy takes its settings here and
    // has to be playing as soon as Spawn returns, with no frame in between.
    SceneObject* copy = Spawn(*tpl, Vec3{0, 0, 0}, Quat{1, 0, 0, 0});
    auto* played = copy->Get<AudioSource>();
    ASSERT_NE(played, nullptr);
    EXPECT_TRUE(played->isPlaying());
    EXPECT_FLOAT_EQ(played->volume(), 0.4f);
    EXPECT_FLOAT_EQ(played->pitch(), 1.3f);
    EXPECT_FALSE(src->isPlaying()) << "the template itself stays silent";
}

TEST_F(AudioTest, Int16ClipsConvertAndKnowTheirLength) {
    auto clip = AudioClip::FromInt16("pcm", 8000, std::vector<int16_t>{0, 16384, -32768, 32767});
    // Samples are divided by 32768, so 16384 becomes 0.5 and -32768 exactly -1. Four samples at
    // 8000 per second last 0.0005 s.
    EXPECT_FLOAT_EQ(clip->length(), 4.0f / 8000);
    EXPECT_FLOAT_EQ(clip->samples()[1], 0.5f);
    EXPECT_FLOAT_EQ(clip->samples()[2], -1.0f);
    // A rate of 0 would make the length a division by zero, so the clip falls back to 44100.
    EXPECT_EQ(AudioClip::FromFloat("bad rate", 0, {})->sampleRate(), 44100);
}

// Features a listener tells sounds apart by: duration, brightness (zero crossings per second), how
// noisy it is (sign changes of the slope), and where its energy sits in time.
struct Signature {
    // Roughness is a share of the samples and energyCentre a position from 0 (start) towards 1
    // (end), so neither depends on the clip's length in seconds.
    float seconds, crossingsPerSecond, roughness, energyCentre;
};

// The clip must not be silent, because the energy sum is a divisor. For the samples 1, -1, 1, -1
// there are 3 crossings and 2 turns, giving a roughness of 2/4; the energy is 3 and the weighted
// sum (1+2+3)/4 = 1.5, so the centre is 0.5.
Signature Measure(const AudioClip& c) {
    const auto& s = c.samples();
    double crossings = 0, turns = 0, energy = 0, weighted = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
        // A turn compares two neighbouring slopes and so needs three samples, which is why it
        // starts at index 2.
        if (i >= 2)
            turns += ((s[i] - s[i - 1]) < 0) != ((s[i - 1] - s[i - 2]) < 0);
        energy += s[i] * s[i];
        weighted += s[i] * s[i] * static_cast<double>(i) / s.size();
    }
    return {c.length(), static_cast<float>(crossings / c.length()), static_cast<float>(turns / s.size()),
            static_cast<float>(weighted / energy)};
}

TEST_F(AudioTest, GeneratedClipsAreAudibleBoundedAndDistinct) {
    const std::pair<const char*, std::function<std::shared_ptr<AudioClip>()>> makers[] = {
        {"EngineLoop", ClipGenerator::EngineLoop},
        {"Crash", ClipGenerator::Crash},
        {"ClickRight", ClipGenerator::ClickRight},
        {"ClickWrong", ClipGenerator::ClickWrong},
        {"Coin", ClipGenerator::Coin},
        {"Jump", ClipGenerator::Jump},
        {"Hit", ClipGenerator::Hit},
    };
    std::vector<Signature> sigs;
    for (auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        auto clip = make();
        float peak = 0;
        for (float v : clip->samples()) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.2f) << "clearly audible";
        EXPECT_GT(clip->length(), 0.03f);
        EXPECT_LT(clip->length(), 1.5f);
        // The sample vectors are compared exactly, so a generator that uses noise has to produce
        // the same noise on each call.
        EXPECT_EQ(make()->samples(), clip->samples()) << "the same call gives the same sound";
        // One signature is added per maker, in order, so the index into sigs also finds the name
        // in makers for the message below.
        sigs.push_back(Measure(*clip));
    }
    // Every pair differs clearly in at least one feature.
    for (size_t i = 0; i < sigs.size(); ++i)
        for (size_t j = i + 1; j < sigs.size(); ++j) {
            const Signature &a = sigs[i], &b = sigs[j];
            // Larger over smaller, so the order of the pair does not matter: 0.4 and 0.6 give 1.5,
            // which passes the 1.3 limit. The floor of 1e-6 avoids dividing by zero when a clip
            // has no crossings.
            auto ratio = [](float x, float y) { return std::max(x, y) / std::max(1e-6f, std::min(x, y)); };
            const bool distinct = ratio(a.seconds, b.seconds) > 1.3f ||
                                  ratio(a.crossingsPerSecond, b.crossingsPerSecond) > 1.3f ||
                                  ratio(a.roughness, b.roughness) > 1.3f ||
                                  std::abs(a.energyCentre - b.energyCentre) > 0.1f;
            EXPECT_TRUE(distinct) << makers[i].first << " vs " << makers[j].first;
        }
}

TEST_F(AudioTest, ADeferredClipKnowsItsLengthAndMakesItsSamplesOnceWhenRead) {
    static int fills = 0;
    // A static keeps its value when the test is repeated in one process, so the count starts again
    // here.
    fills = 0;
    // The filler receives a buffer already sized to the 250 samples declared and only writes into
    // it. Sample 125 is therefore 125/250 = 0.5.
    auto clip = AudioClip::Deferred("Ramp", 1000, 250, [](std::vector<float>& s) {
        ++fills;
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<float>(i) / static_cast<float>(s.size());
    });
    EXPECT_FLOAT_EQ(clip->length(), 0.25f);
    EXPECT_EQ(clip->sampleCount(), 250u);
    EXPECT_EQ(fills, 0) << "nothing is made before something reads the samples";
    ASSERT_EQ(clip->samples().size(), 250u);
    EXPECT_FLOAT_EQ(clip->samples()[125], 0.5f);
    // The samples were read twice above, so a count of 1 shows that the first result was kept.
    EXPECT_EQ(fills, 1);
}

TEST_F(AudioTest, EngineLoopWrapsWithoutAJump) {
    auto clip = ClipGenerator::EngineLoop();
    const auto& s = clip->samples();
    // The step across the loop point is no bigger than a typical step inside the clip.
    float maxStep = 0;
    for (size_t i = 1; i < s.size(); ++i)
        maxStep = std::max(maxStep, std::abs(s[i] - s[i - 1]));
    // When looping, the last sample is followed by the first. The limit is the largest step
    // between neighbours inside the clip, so the seam is no sharper than what the sound already
    // contains.
    EXPECT_LE(std::abs(s.front() - s.back()), maxStep);
}

} // namespace
} // namespace qv
