#pragma once
// The star-gift panel of the menu: after a star gift it shows the coins received and what they become
// with a rewarded video (five times), and offers that video. Its video button is pressable exactly while
// a video is ready ("RequestRewardAds" reads "OK"); pressing it asks for the gift reward, starts the
// video and closes the panel. The payout itself comes from the ad controller when the video reports
// the reward, and reads `coins` here, so it pays only while this panel exists.

#include "engine/core/Component.h"

namespace qv {
class Button;
class Label;
} // namespace qv

namespace qv::game {

class WatchAdsUI : public Component {
    QV_COMPONENT(WatchAdsUI)
public:
    /// The panel, from its first activation until it is removed (empty otherwise).
    static inline Weak<WatchAdsUI> Instance;

    int coins = 0; ///< coins of the gift just collected (set by the star gift before the panel shows)
    Weak<Label> currentCoinsText;
    Weak<Label> x3CoinsText;
    Weak<Button> buttonWatchAds; ///< calls ButtonWatchAdsX3

    /// Shows `coins` and five times `coins` on the labels.
    void ShowCoins();
    void ButtonWatchAdsX3();

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
};

} // namespace qv::game
