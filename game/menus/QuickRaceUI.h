#pragma once
// The quick race chooser: any of the maps in any of the four modes, free of the career's locks,
// recorded in "Map" and "QuickRaceMode" for the race.

#include "engine/core/Component.h"
#include "game/menus/ModeGameUI.h"

namespace qv {
class Image;
class Label;
} // namespace qv

namespace qv::game {

class QuickRaceUI : public Component {
    QV_COMPONENT(QuickRaceUI)
public:
    ButtonLook greenButton, localButton;
    Weak<Image> normalButton, timeTrialButton, eliminationButton, survivalButton;
    int maxRaceMap = 12;
    Weak<Label> nameMap, levelMap;
    Weak<Image> mapButton;
    ButtonLook beginnerLook, normalLook, expertLook; ///< map button by difficulty group

    void QuickRaceModeButton(int type);
    void MapButton();

    void OnStart() override;

private:
    void HighlightMode(int type);
    void ShowMap();
};

} // namespace qv::game
