#pragma once
// The simulated provider's full-screen "video": a dark backdrop with a moving pattern, "AD", a
// countdown label ("Reward in 5") and, once allowed, a close button named "CloseVideo". It lies over
// every other canvas and catches the pointer, so nothing below it can be pressed; the back key closes
// it once the close button shows and does nothing else. It counts unscaled time, so it runs on while
// the game is paused. It is kept across scene loads and removes itself when closed; a video object
// destroyed while it shows leaves it up, reporting to nobody.

#include "engine/core/SceneObject.h"

#include <string>
#include <vector>

namespace qv {

class Button;
class Label;
class UiRect;
class SimulatedRewardedVideo;

class VideoOverlay : public Component {
    QV_COMPONENT(VideoOverlay)
public:
    /// Canvas sort order of the overlay: above every canvas of the game.
    static constexpr int kSortOrder = 1 << 20;

    /// Builds the overlay for a video of `lengthSeconds` whose close button shows after
    /// `closeSeconds` (or when the reward is earned, whichever comes first).
    static VideoOverlay* Open(float lengthSeconds, float closeSeconds, SimulatedRewardedVideo* video);
    /// The overlay on screen, or nullptr.
    static VideoOverlay* Showing();

    /// Closes the video (the close button and the back key call it); refused while the close button is
    /// hidden. True when it closed.
    bool Close();

    bool earned() const { return _earned; }
    bool closeShown() const;
    /// Whole seconds left until the reward (0 once earned).
    int secondsLeft() const;
    const std::string& countdownText() const;

    void OnFrame() override;
    void OnRemoved() override;

private:
    void Build();
    void Refresh();

    float _length = 5;
    float _closeAfter = 0;
    float _elapsed = 0;
    bool _earned = false;
    bool _closed = false;
    Weak<SimulatedRewardedVideo> _video;
    Weak<Label> _countdown;
    Weak<Label> _skipHint;
    Weak<Button> _closeButton;
    Weak<UiRect> _progress;
    std::vector<Weak<UiRect>> _stripes;
    Weak<UiRect> _block;
};

} // namespace qv
