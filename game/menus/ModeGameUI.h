#pragma once
// The mode chooser of the menu: offline (career or quick race) or online (room sizes), recorded in
// "BigModeGame"; it also shows the total of career stars and the star gift, a purse of coins each time
// the total reaches the next threshold, offered again fivefold for a rewarded video.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>

namespace qv {
class Image;
class Label;
class SceneObject;
class UiRect;
struct Sprite;
} // namespace qv

namespace qv::game {

class WatchAdsUI;

/// The look a tab or mode button takes: its sprite and tint.
struct ButtonLook {
    std::shared_ptr<const Sprite> sprite;
    Vec4 color{1, 1, 1, 1};
    void ApplyTo(Image* image) const;
};

class ModeGameUI : public Component {
    QV_COMPONENT(ModeGameUI)
public:
    static constexpr int kCareerLevels = 48;
    static constexpr float kGiftBarWidth = 300, kGiftBarHeight = 56;

    Weak<Label> totalStar;
    ButtonLook greenButton, localButton;
    Weak<Image> offlineButton, onlineButton;
    Weak<SceneObject> offlinePanel, onlinePanel, carreerPanel, quickRacePanel;
    Weak<SceneObject> buttonBack, buttonPlay;
    Weak<UiRect> progressBarGift;
    Weak<Label> progressText, coinGiftText;
    Weak<SceneObject> effectGift;
    /// The popup that offers a video to multiply the gift, with its two amounts.
    Weak<SceneObject> watchAdsUI;
    Weak<Label> watchAdsCurrentCoinsText, watchAdsX3CoinsText;
    Weak<WatchAdsUI> watchAds; ///< the popup's controller: holds the gift a video multiplies

    void OfflineButton();
    void OnlineButton();
    void CarreerButton();
    void QuickRaceButton();
    void BackButton();
    void ButtonGift();

    /// Gifts there can ever be: 48 levels of 3 stars reach the need of gift 48 (144) and no further.
    static constexpr int kMaxGifts = 48;
    /// The saved count of gifts claimed, a count outside 0 to kMaxGifts clamped (with a warning).
    static int ClaimedGifts();
    /// Stars needed for gift number `claimed` + 1, and its coins.
    static int GiftNeed(int claimed) { return 3 * claimed + 3; }
    static int GiftCoins(int claimed) { return 5 * claimed + 30; }

    void OnStart() override;

private:
    void RefreshGift();
    static void Show(const Weak<SceneObject>& o, bool shown);
};

} // namespace qv::game
