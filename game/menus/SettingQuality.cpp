/*
 * Applies the saved graphics level to the renderer, the scene's cameras and its effects volume,
 * and on a first launch times real frames to decide whether to drop one level. The check lives in
 * one process-wide record that creation arms, frames feed and a manual change of level stops. Both
 * the check and the player's control save a new level before applying it.
 */
#include "game/menus/SettingQuality.h"

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Label.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/sound/SoundManager.h"

namespace qv::game {
namespace {

// The first launch's check, one per process: it goes on across the scenes that hold the quality.
struct Check {
    bool on = false;
    int level = 0; // the level under test; a different saved level ends the check
    double skipped = 0, seconds = 0;
    int frames = 0;
};
Check _check;

} // namespace

bool SettingQuality::checking() {
    return _check.on;
}

float SettingQuality::RaceShadowDistance(int level) {
    switch (level) {
        case 5:
            return 200;
        case 4:
            return 150;
        case 3:
            return 120;
        case 2:
            return 90;
        default:
            return 0;
    }
}

void SettingQuality::OnCreate() {
    App::SetFrameRateTarget(kFrameRateTarget);
    PrefStore& prefs = PrefStore::Main();
    if (prefs.GetString(PrefKeys::FirstQualityGraphic).empty()) {
        prefs.SetInt(PrefKeys::QualityGraphic, kFirstLevel);
        // Set as soon as the check is armed, so a later scene of the same run does not start the
        // check again.
        prefs.SetString(PrefKeys::FirstQualityGraphic, PrefKeys::kFlagOk);
        _check = Check{.on = true, .level = kFirstLevel};
    }
    Apply(prefs.GetInt(PrefKeys::QualityGraphic));
}

void SettingQuality::OnFrame() {
    // Headless frames are simulated: only a window says how fast this device draws.
    if (_check.on && !App::IsHeadless())
        CheckFrame(App::measuredFrameDelta());
}

void SettingQuality::CheckFrame(float realDelta) {
    // The negated comparison also drops a NaN delta, along with zero and negative ones.
    if (!_check.on || !(realDelta > 0))
        return;
    if (_check.skipped < kCheckSkipSeconds) {
        _check.skipped += realDelta;
        return;
    }
    _check.seconds += realDelta;
    ++_check.frames;
    if (_check.seconds < kCheckSeconds)
        return;
    // Cleared before the verdict, so the check ends whatever the result.
    _check.on = false;
    const double fps = _check.frames / _check.seconds;
    PrefStore& prefs = PrefStore::Main();
    const int level = prefs.GetInt(PrefKeys::QualityGraphic);
    // 150 frames in 3 seconds make 50 a second, so level 3 becomes 2. Level 0 has nothing below
    // it, and a saved level that differs from the tested one was not what the frames measured.
    if (fps >= kCheckMinFps || level != _check.level || level <= 0)
        return;
    Log::Info("Graphics quality: {:.0f} frames a second at level {} ({}) in the first seconds; level {} ({}) "
              "from now on",
              fps, level, Graphics::QualityName(level), level - 1, Graphics::QualityName(level - 1));
    prefs.SetInt(PrefKeys::QualityGraphic, level - 1);
    Apply(level - 1);
}

void SettingQuality::Apply(int q) {
    if (q < 0 || q >= Graphics::qualityCount()) {
        Log::Warning("Saved graphics quality {} does not exist; using level {}", q, kFirstLevel);
        // The replacement is applied but not saved, so the stored value stays as it was.
        q = kFirstLevel;
    }
    Graphics::SetQuality(q, true);
    if (Label* l = nameQualityText.get())
        l->text = Graphics::QualityName(Graphics::quality());
    // Read back from the renderer, so the effects and shadows below follow the level in force.
    const int level = Graphics::quality();
    // Every camera of the scene (a race has several), so switching camera keeps the look.
    for (Camera* c : Scene::FindAll<Camera>(true))
        c->postProcessing = level > 2;
    // Levels below 3 leave the volume untouched; their cameras have post-processing switched off
    // above.
    if (level >= 3 && level <= 5) {
        if (PostProcessVolume* v = Scene::FindFirst<PostProcessVolume>(true)) {
            v->SetEnabled(true);
            v->object().SetActive(true);
            PostProcessProfile& p = v->profile;
            p.bloom.enabled = level >= 4;
            p.depthOfField.enabled = false;
            p.motionBlur.enabled = false;
            p.vignette.enabled = level >= 4;
            p.ambientOcclusion.enabled = level == 5;
        }
    }
    // A live GameManager marks a race. This follows SetQuality because a level with no distance in
    // the table, such as 0 or 1, keeps the range already in force.
    if (GameManager::Instance.get()) {
        if (const float d = RaceShadowDistance(level); d > 0)
            Graphics::shadowRange = d;
    } else {
        Graphics::shadowRange = kMenuShadowDistance;
    }
}

void SettingQuality::SetQualityGraphic() {
    _check.on = false; // the player's choice stands
    PrefStore& prefs = PrefStore::Main();
    int q = prefs.GetInt(PrefKeys::QualityGraphic) + 1;
    if (q >= Graphics::qualityCount())
        q = 0;
    prefs.SetInt(PrefKeys::QualityGraphic, q);
    Apply(q);
    SoundManager::ClickRight();
}

} // namespace qv::game
