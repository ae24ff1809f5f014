#pragma once
// The results screen of a race scene: when its panel first becomes active it reads the result keys
// the race end wrote, shows the outcome (title, place, stars, time, coins; online the rating change),
// pays the race's coins into the purse (and online moves the rating), and shows the buttons that lead
// on. Runs once per race scene.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>
#include <vector>

namespace qv {
class Image;
class Label;
class SceneObject;
class Button;
struct Sprite;
} // namespace qv

namespace qv::game {

class EndGameUI : public Component {
    QV_COMPONENT(EndGameUI)
public:
    static inline Weak<EndGameUI> Instance;

    Weak<SceneObject> result1; ///< layout for races ranked by place
    Weak<SceneObject> result2; ///< layout for time trials
    Weak<Label> titleResultGame;
    Weak<Image> backgroundTitle;
    std::shared_ptr<const Sprite> winSprite, loseSprite;
    Vec4 winColor{0.2f, 0.7f, 0.3f, 1}, loseColor{0.8f, 0.2f, 0.2f, 1};
    Weak<Image> iconPosition;
    std::vector<Vec4> positionSpriteList; ///< badge look for places 1 to 4 (the badges are drawn in code)
    Weak<Label> positionText;
    Weak<Label> time1, time2;
    Weak<Label> coins1, coins2;
    Weak<Label> eloText;
    std::vector<Weak<SceneObject>> listStar1, listStar2; ///< child 0: filled star, child 1: its label
    Weak<SceneObject> nextLevelGO;
    Weak<SceneObject> restartGO;
    Weak<Button> watchAdsButton; ///< the coins video; pressable exactly while a video is ready
    /// Hidden while the results show (the race HUD: nothing of the race stays live behind the card).
    std::vector<Weak<SceneObject>> hideWhileShown;

    /// Place as the screen writes it: "1ST", "2ND", "3RD", "4TH" ("" outside 1 to 4).
    static const char* PlaceText(int place);
    /// Filled stars of a race ranked by place (0 to 3).
    static int StarsByPlace(int place);
    /// Filled stars of a time trial by the time left.
    static int StarsByExtraTime(float extra);
    /// Rating change of an online race by place.
    static int EloChange(int place);

    /// The coins video: asks for the race-coins reward and shows the ready video.
    void WatchAdsX3Coin();

    void OnActivated() override;
    void OnFrame() override;
    void OnRemoved() override;
    bool shown() const { return _done; }

private:
    void ShowOffline();
    void ShowOnline();
    void ShowPlace(int place);
    void FillStars(const std::vector<Weak<SceneObject>>& row, int filled, const char* const labels[3]);
    bool _done = false;
};

} // namespace qv::game
