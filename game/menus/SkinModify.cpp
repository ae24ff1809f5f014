/*
 * Runs the showroom: one car of the list is active at a time, with its name, price and three stat
 * bars, and the saved selection decides which. Swipe flags step that selection round the list;
 * each step saves the new index, shows the car in sub-skin 0 and lowers the flag. While a room
 * manager exists, the start and frame handlers do nothing.
 */
#include "game/menus/SkinModify.h"

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"
#include "game/car/SubSkin.h"
#include "game/menus/Swipe.h"
#include "game/online/RoomNetworkManager.h"
#include "game/progress/PrefKeys.h"

#include <algorithm>
#include <fmt/format.h>

#include <cmath>

namespace qv::game {

void SkinModify::OnCreate() {
    Instance = this;
}

// Clears the shared reference only if it still points here, so another showroom that has
// registered since keeps its place.
void SkinModify::OnRemoved() {
    if (Instance.get() == this)
        Instance.reset();
}

bool SkinModify::Standing() {
    return RoomNetworkManager::Instance.exists();
}

int SkinModify::SelectedCar() const {
    return PrefStore::Main().GetInt(PrefKeys::MainIDSkin);
}

void SkinModify::ReturnPriceText(int idSkin) {
    if (idSkin < 0 || idSkin >= static_cast<int>(cars.size()))
        return;
    if (Label* l = priceText.get())
        l->text = std::to_string(cars[static_cast<size_t>(idSkin)].price);
}

// Gives the width of one segment, filling them from the left. A value of 50 on a scale of 100
// gives q of about 1.52: segment 0 is full, segment 1 about 52 percent wide and segment 2 empty.
// At the upper clamp of 3, segments 0 to 2 are all full.
float SkinModify::SegmentWidth(float value, float scale, int segment) {
    // A third of the scale fills one segment; the table's values never fill all three.
    const float q = std::clamp(value / scale / 0.33f, 0.0f, 3.0f);
    const float n = std::floor(q);
    if (segment < n)
        return kSegmentWidth;
    if (segment == static_cast<int>(n))
        return (q - n) * kSegmentWidth;
    return 0;
}

void SkinModify::ReturnStatusCar(int idSkin) {
    // An index outside the table shows the values of a default entry instead of leaving the last
    // car's bars up.
    ShowroomCar c;
    if (idSkin >= 0 && idSkin < static_cast<int>(cars.size()))
        c = cars[static_cast<size_t>(idSkin)];
    auto bar = [this](const std::vector<Weak<UiRect>>& segments, const Weak<Label>& text, float value,
                      float scale) {
        if (Label* l = text.get())
            l->text = fmt::format("{}", value);
        for (size_t s = 0; s < segments.size(); ++s)
            if (UiRect* r = segments[s].get())
                r->SetSize(SegmentWidth(value, scale, static_cast<int>(s)) * barScale,
                           kSegmentHeight * barScale);
    };
    bar(topSpeedImage, topSpeedText, c.topSpeed, kTopSpeedScale);
    bar(accelerationImage, accelerationText, c.acceleration, kAccelerationScale);
    bar(controlImage, controlText, c.control, kControlScale);
}

// The models and the data table are separate lists, so each is checked against its own size. An
// index outside the models hides every car and stops before the sub-skin.
void SkinModify::ShowCar(int index, int subSkin) {
    for (size_t i = 0; i < listSkin.size(); ++i)
        if (SceneObject* car = listSkin[i].get())
            car->SetActive(static_cast<int>(i) == index);
    ReturnPriceText(index);
    ReturnStatusCar(index);
    if (Label* l = carNameText.get(); l && index >= 0 && index < static_cast<int>(cars.size()))
        l->text = cars[static_cast<size_t>(index)].name;
    if (index < 0 || index >= static_cast<int>(listSkin.size()))
        return;
    if (SceneObject* car = listSkin[static_cast<size_t>(index)].get())
        if (const SubSkin* skin = car->Get<SubSkin>())
            skin->Apply(subSkin);
}

void SkinModify::OnStart() {
    if (Standing())
        return;
    swipe = Get<Swipe>();
    PrefStore& prefs = PrefStore::Main();
    int i = SelectedCar();
    if (i < 0 || i >= static_cast<int>(listSkin.size())) {
        // A stored index past the showroom (an older store, a hand edit) would show no car at all.
        Log::Warning("Showroom: saved car {} does not exist; selecting car 0", i);
        i = 0;
        prefs.SetInt(PrefKeys::MainIDSkin, 0);
    }
    ShowCar(i, prefs.GetInt(PrefKeys::SubIDSkin));
}

void SkinModify::OnFrame() {
    if (Standing())
        return;
    Swipe* s = swipe.get();
    if (!s || listSkin.empty())
        return;
    PrefStore& prefs = PrefStore::Main();
    const int count = static_cast<int>(listSkin.size());
    if (s->isEventHandleLeft) {
        int i = SelectedCar() - 1;
        // Wraps round: with 8 cars, a left step from car 0 selects car 7.
        if (i < 0)
            i = count - 1;
        prefs.SetInt(PrefKeys::MainIDSkin, i);
        ShowCar(i, 0);
        // Lowered once handled, so one swipe moves the selection by one car.
        s->isEventHandleLeft = false;
    }
    if (s->isEventHandleRight) {
        // Read again from the store, so with both flags up in one frame the right step undoes the
        // left one.
        int i = SelectedCar() + 1;
        if (i >= count)
            i = 0;
        prefs.SetInt(PrefKeys::MainIDSkin, i);
        ShowCar(i, 0);
        s->isEventHandleRight = false;
    }
}

void SkinModify::ChangeSubSkin() {
    const int car = SelectedCar();
    if (car < 0 || car >= static_cast<int>(listSkin.size()))
        return;
    SceneObject* o = listSkin[static_cast<size_t>(car)].get();
    const SubSkin* skin = o ? o->Get<SubSkin>() : nullptr;
    // A car without sub-skins returns before the store is touched, so the saved index stays.
    if (!skin || skin->listSkin.empty())
        return;
    PrefStore& prefs = PrefStore::Main();
    int next = prefs.GetInt(PrefKeys::SubIDSkin) + 1;
    // A saved index past this car's list (kept from a car with more sub-skins) starts again at 0.
    if (next >= static_cast<int>(skin->listSkin.size()) || next < 0)
        next = 0;
    prefs.SetInt(PrefKeys::SubIDSkin, next);
    skin->Apply(next);
}

} // namespace qv::game
