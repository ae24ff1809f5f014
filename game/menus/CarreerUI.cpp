/*
 * Runs the career level chooser out of the pref store. OnStart counts the levels that have a star,
 * saves the count as TotalLevelCompleted and brings the stored choice into the open range. The
 * arrow handlers then move currentIDLevel against that count, so OnStart has to come before them.
 * Levels count from 0 in the store and from 1 on screen.
 */
#include "game/menus/CarreerUI.h"

#include "engine/prefs/PrefStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/progress/PrefKeys.h"

#include <algorithm>

namespace qv::game {

// Takes the zero-based level: 15 is number 16 and still "BEGINNER", 16 is number 17 and "NORMAL".
// ShowLevel leaves its label alone when the answer is "".
const char* CarreerUI::LevelName(int level) {
    const int number = level + 1;
    if (number >= 1 && number <= 16)
        return "BEGINNER";
    if (number >= 17 && number <= 32)
        return "NORMAL";
    if (number >= 33 && number <= 48)
        return "EXPERT";
    return "";
}

const char* CarreerUI::ModeName(int mode) {
    switch (mode) {
        case 0:
            return "NORMAL";
        case 1:
            return "TIME TRIAL";
        case 2:
            return "ELIMINATION";
        case 3:
            return "SURVIVAL";
        default:
            return "";
    }
}

void CarreerUI::Show(const Weak<SceneObject>& o, bool shown) {
    if (SceneObject* p = o.get())
        p->SetActive(shown);
}

void CarreerUI::ShowLevel() {
    const int level = currentIDLevel;
    if (const char* name = LevelName(level); *name)
        if (Label* l = levelNameText.get())
            l->text = name;
    if (Label* l = levelGameText.get())
        l->text = "LEVEL " + std::to_string(level + 1);
    // A stored star count outside 0..3 (a hand-edited store) fills what it can.
    const int stars = std::clamp(PrefStore::Main().GetInt(PrefKeys::StarOfLevel(level)), 0, 3);
    // The mode repeats every four levels, so level 5 is mode 1. The second modulo brings a
    // negative level back into 0..3 (-1 gives 3), which keeps the looks index below in range.
    const int mode = ((level % 4) + 4) % 4;
    static const char* const kPlace[3] = {"3RD", "2ND", "1ST"};
    static const char* const kTime[3] = {"+0S", "+4S", "+8S"};
    const char* const* labels = mode == 1 ? kTime : kPlace;
    for (size_t j = 0; j < listStar.size() && j < 3; ++j) {
        SceneObject* star = listStar[j].get();
        if (!star)
            continue;
        const auto& kids = star->transform().children();
        if (!kids.empty())
            kids[0]->object().SetActive(static_cast<int>(j) < stars);
        if (kids.size() > 1)
            if (Label* l = kids[1]->object().Get<Label>())
                l->text = labels[j];
    }
    if (Label* l = modeGameText.get())
        l->text = ModeName(mode);
    // Same order as the cases of ModeName, since both are picked by mode.
    const ButtonLook* looks[4] = {&normalLook, &timeTrialLook, &eliminationLook, &survivalLook};
    looks[mode]->ApplyTo(modeGameImage.get());
}

void CarreerUI::OnStart() {
    PrefStore& prefs = PrefStore::Main();
    int completed = 0;
    // The count doubles as the index of the newest open level, which holds while stars are won
    // without gaps: levels 0 to 4 starred give 5, and level 5 is open.
    for (int n = 0; n < maxLevel; ++n)
        completed += prefs.GetInt(PrefKeys::StarOfLevel(n)) > 0;
    prefs.SetInt(PrefKeys::TotalLevelCompleted, completed);
    // Only open levels can be shown: Play must race the level on screen, so a stored level past the
    // newest open one (or past the career) is brought back and saved.
    const int stored = prefs.GetInt(PrefKeys::CurrentIDLevel);
    currentIDLevel = std::clamp(stored, 0, std::min(completed, maxLevel - 1));
    if (currentIDLevel != stored)
        prefs.SetInt(PrefKeys::CurrentIDLevel, currentIDLevel);
    ShowArrows(currentIDLevel < completed);
    ShowLevel();
}

void CarreerUI::ShowArrows(bool nextOpen) {
    Show(previousButton, currentIDLevel > 0);
    Show(nextButton, nextOpen && currentIDLevel < maxLevel - 1);
}

void CarreerUI::NextButton() {
    PrefStore& prefs = PrefStore::Main();
    // The arrow stays up on the newest open level; pressed there it goes without moving.
    const bool advance = currentIDLevel < prefs.GetInt(PrefKeys::TotalLevelCompleted);
    if (advance) {
        currentIDLevel = std::min(currentIDLevel + 1, maxLevel - 1);
        prefs.SetInt(PrefKeys::CurrentIDLevel, currentIDLevel);
    }
    // Uses the test made before the move: going from 4 to 5 with 5 completed keeps the arrow up,
    // and only the next press hides it.
    ShowArrows(advance);
    ShowLevel();
}

void CarreerUI::PreviousButton() {
    PrefStore& prefs = PrefStore::Main();
    currentIDLevel = std::max(currentIDLevel - 1, 0);
    // Compared after the step back, unlike in NextButton.
    ShowArrows(currentIDLevel < prefs.GetInt(PrefKeys::TotalLevelCompleted));
    prefs.SetInt(PrefKeys::CurrentIDLevel, currentIDLevel);
    ShowLevel();
}

} // namespace qv::game
