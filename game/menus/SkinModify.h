#pragma once
// The car showroom of the menu: shows one display car at a time ("MainIDSkin"), browsed by the
// swipe detector's left and right latches, writes the shown car's price on the buy button's price
// label and draws its three performance bars, and cycles the shown car's sub-skins ("SubIDSkin").
// Every change is saved at once. It stands still while an online roster controller lives.

#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace qv {
class Label;
class UiRect;
class SceneObject;
} // namespace qv

namespace qv::game {

class Swipe;

/// What the showroom shows of one car: its price label and its three display values.
struct ShowroomCar {
    int price = 0;
    float topSpeed = 0, acceleration = 0, control = 0;
    std::string name; ///< shown under the podium
};

class SkinModify : public Component {
    QV_COMPONENT(SkinModify)
public:
    static inline Weak<SkinModify> Instance;

    // The figures are the race's: top speed in km/h as the speed readout shows it, acceleration and
    // control (the grip limit) in m/s², each scale a little above the fastest car's.
    static constexpr float kTopSpeedScale = 180, kAccelerationScale = 140, kControlScale = 28;
    static constexpr float kSegmentWidth = 636, kSegmentHeight = 82;

    std::vector<Weak<SceneObject>> listSkin; ///< display car i at index i, each with a SubSkin
    std::vector<ShowroomCar> cars;           ///< price and values by car index
    Weak<Swipe> swipe;
    Weak<Label> priceText;
    std::vector<Weak<UiRect>> topSpeedImage, accelerationImage, controlImage; ///< 3 segments each
    Weak<Label> topSpeedText, accelerationText, controlText;
    Weak<Label> carNameText; ///< may be empty
    float barScale = 1;      ///< reference pixels per bar unit (a full segment is kSegmentWidth units)

    void ReturnPriceText(int idSkin);
    void ReturnStatusCar(int idSkin);
    void ChangeSubSkin();

    /// Width of segment `segment` (0..2) of a bar showing `value` on `scale`.
    static float SegmentWidth(float value, float scale, int segment);

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnRemoved() override;

private:
    static bool Standing();
    /// Shows car `index` alone; with `subSkin` >= 0 sets its mesh to that entry when it has one.
    void ShowCar(int index, int subSkin);
    int SelectedCar() const;
};

} // namespace qv::game
