/*
 * Saves the chosen race mode and map and shows both: the chosen mode's button gets one look and
 * the other three another, while the map button takes the look of its difficulty group. Start-up
 * and the button handlers share the same two display methods.
 */
#include "game/menus/QuickRaceUI.h"

#include "engine/prefs/PrefStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/progress/PrefKeys.h"

#include <string>

namespace qv::game {

void QuickRaceUI::HighlightMode(int type) {
    // A mode outside 0 to 3 has no button, so the looks stay as they were.
    if (type < 0 || type > 3)
        return;
    Image* buttons[4] = {normalButton.get(), timeTrialButton.get(), eliminationButton.get(),
                         survivalButton.get()};
    for (int m = 0; m < 4; ++m)
        (m == type ? greenButton : localButton).ApplyTo(buttons[m]);
}

void QuickRaceUI::ShowMap() {
    const int map = PrefStore::Main().GetInt(PrefKeys::Map);
    // Maps are stored from 0 and shown from 1: a stored 5 reads "MAP 6" in the NORMAL group. An
    // index outside 0 to 11 changes this name only.
    if (Label* l = nameMap.get())
        l->text = "MAP " + std::to_string(map + 1);
    const ButtonLook* look = nullptr;
    const char* group = nullptr;
    if (map >= 0 && map <= 3) {
        look = &beginnerLook;
        group = "BEGINNER";
    } else if (map >= 4 && map <= 7) {
        look = &normalLook;
        group = "NORMAL";
    } else if (map >= 8 && map <= 11) {
        look = &expertLook;
        group = "EXPERT";
    }
    if (!look)
        return;
    if (Label* l = levelMap.get())
        l->text = group;
    look->ApplyTo(mapButton.get());
}

void QuickRaceUI::OnStart() {
    HighlightMode(PrefStore::Main().GetInt(PrefKeys::QuickRaceMode));
    ShowMap();
}

void QuickRaceUI::QuickRaceModeButton(int type) {
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, type);
    HighlightMode(type);
}

void QuickRaceUI::MapButton() {
    PrefStore& prefs = PrefStore::Main();
    int next = prefs.GetInt(PrefKeys::Map) + 1;
    // A stored map outside the list (below 0 too) starts again at the first.
    if (next >= maxRaceMap || next < 0)
        next = 0;
    prefs.SetInt(PrefKeys::Map, next);
    ShowMap();
}

} // namespace qv::game
