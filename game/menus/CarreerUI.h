#pragma once
// The career level chooser: steps through the levels that are open (every level up to the first one
// without a star), shows the level's difficulty group, number, mode badge, stars won and what each
// star asks, and records the chosen level in "CurrentIDLevel" for the race.

#include "engine/core/Component.h"
#include "game/menus/ModeGameUI.h"

#include <string>
#include <vector>

namespace qv {
class Image;
class Label;
class SceneObject;
} // namespace qv

namespace qv::game {

class CarreerUI : public Component {
    QV_COMPONENT(CarreerUI)
public:
    Weak<Label> levelNameText, modeGameText, levelGameText;
    std::vector<Weak<SceneObject>> listStar; ///< child 0: the filled star, child 1: its condition label
    int currentIDLevel = 0;
    int maxLevel = 48;
    Weak<SceneObject> nextButton, previousButton;
    Weak<Image> modeGameImage;
    ButtonLook normalLook, timeTrialLook, eliminationLook, survivalLook; ///< mode badges

    void NextButton();
    void PreviousButton();

    /// "BEGINNER", "NORMAL", "EXPERT" by level, "" past the career.
    static const char* LevelName(int level);
    static const char* ModeName(int mode);

    void OnStart() override;

private:
    void ShowLevel();
    static void Show(const Weak<SceneObject>& o, bool shown);
    /// The arrows of the level on screen: back whenever there is a level before it, on when `nextOpen`
    /// and there is a level after it.
    void ShowArrows(bool nextOpen);
};

} // namespace qv::game
