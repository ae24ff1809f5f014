#pragma once
// Fixture of the menu tests: the real "Menu" scene on an empty store, with a silent sound device, the
// video stand-in (no video is ever ready unless a test says so) and a device clock the test sets.

#include "support/HeadlessScene.h"

#include "engine/audio/Audio.h"
#include "engine/core/DeviceClock.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"
#include "game/ads/AdManager.h"
#include "game/content/scenes/LogoScene.h"
#include "game/content/scenes/MenuScene.h"
#include "game/progress/PrefKeys.h"

#include <string>
#include <string_view>

namespace qv::game::test {

class MenuFixture : public qv::test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Audio::Init(false);
        Input::Reset();
        PrefStore::Main().Reset();
        AdManager::videosEnabled = false;
        RegisterMenuScene();
        RegisterLogoScene();
        secondsOfDay = 12 * 3600;
        wallSeconds = 1'780'000'000;
        DeviceClock::Override([this] { return secondsOfDay; }, [this] { return wallSeconds; });
    }
    void TearDown() override {
        DeviceClock::UseRealClock();
        AdManager::videosEnabled = true;
        PrefStore::Main().Reset();
        HeadlessScene::TearDown();
    }

    static PrefStore& Prefs() { return PrefStore::Main(); }
    /// Opens the menu and runs its first frame (start-up and the first car-button step).
    static void OpenMenuFirstFrame() {
        ASSERT_TRUE(Scenes::LoadNow("Menu"));
        Frames(1);
    }
    /// Opens the menu and runs it until its cover has faded in: until then the cover takes every press.
    static void OpenMenu() {
        OpenMenuFirstFrame();
        for (int i = 0; i < 120 && CoverShown(); ++i)
            Frames(1);
        ASSERT_FALSE(CoverShown()) << "the menu's cover never faded";
    }
    static bool CoverShown() {
        const SceneObject* o = Find("Transition");
        const Image* img = o ? o->Get<Image>() : nullptr;
        return img && img->enabled() && o->activeInHierarchy();
    }
    /// An object of the scene by name, shown or not.
    static SceneObject* Find(std::string_view name) {
        for (SceneObject* root : Scene::roots())
            if (SceneObject* o = FindBelow(root, name))
                return o;
        return nullptr;
    }
    static bool Shown(std::string_view name) {
        const SceneObject* o = Find(name);
        return o && o->activeInHierarchy();
    }
    static Button* ButtonNamed(std::string_view name) {
        SceneObject* o = Find(name);
        return o ? o->Get<Button>() : nullptr;
    }
    /// Presses a button from code (it must be shown and interactable) and runs a frame.
    static void Press(std::string_view name) {
        Button* b = ButtonNamed(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->Click()) << name << " cannot be pressed";
        Frames(1);
    }
    /// The first label on the object or below it.
    static std::string Text(std::string_view name) {
        const SceneObject* o = Find(name);
        const Label* l = o ? o->GetInChildren<Label>(true) : nullptr;
        return l ? l->text : "<none>";
    }
    static float Width(std::string_view name) {
        const SceneObject* o = Find(name);
        const UiRect* r = o ? o->Get<UiRect>() : nullptr;
        return r ? r->width : -1;
    }

    int secondsOfDay = 0;
    double wallSeconds = 0;

private:
    static SceneObject* FindBelow(SceneObject* o, std::string_view name) {
        if (o->name == name)
            return o;
        for (Transform* t : o->transform().children())
            if (SceneObject* f = FindBelow(&t->object(), name))
                return f;
        return nullptr;
    }
};

} // namespace qv::game::test
