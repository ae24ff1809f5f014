#include "engine/ads/VideoOverlay.h"

#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ClosablePanel.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"

#include <cmath>

namespace qv {
namespace {

// The overlay opened last; Open sets it and OnRemoved clears it.
Weak<VideoOverlay> gShowing;

// Thirteen stripes are enough to cover a width of 1920 at any shift: the last one starts at 12 *
// 300 - 900 = 2700 when the shift is 0, and the first is still left of 0 just before the shift
// wraps at 900.
constexpr int kStripes = 13;
constexpr float kStripeWidth = 150;
constexpr float kStripeSpacing = 300; // reference pixels between stripe starts
constexpr float kStripeSpeed = 220;   // reference pixels per second

SceneObject* Child(SceneObject& parent, const char* name) {
    SceneObject* o = Scene::Create(name, &parent.transform());
    o->Add<UiRect>();
    return o;
}

} // namespace

VideoOverlay* VideoOverlay::Open(float lengthSeconds, float closeSeconds, SimulatedRewardedVideo* video) {
    SceneObject* root = Scene::Create("RewardedVideo");
    KeepAcrossScenes(root);
    auto* canvas = root->Add<Canvas>();
    canvas->sortOrder = kSortOrder;
    auto* overlay = root->Add<VideoOverlay>();
    // Negative times become 0. Both must be set before Build, whose final Refresh already reads
    // them.
    overlay->_length = std::max(0.0f, lengthSeconds);
    overlay->_closeAfter = std::max(0.0f, closeSeconds);
    overlay->_video = video;
    overlay->Build();
    // The top-most back-key taker: the back key closes the video once it may be closed, and before
    // that it is taken and does nothing (no pause, no exit prompt below).
    Weak<VideoOverlay> handle(overlay);
    // Close refuses while its button is hidden, so this handler needs no time check of its own.
    root->Add<ClosablePanel>()->onClose = [handle] {
        if (VideoOverlay* o = handle.get())
            o->Close();
    };
    gShowing = overlay;
    return overlay;
}

VideoOverlay* VideoOverlay::Showing() {
    return gShowing.get();
}

// Creates each piece once and keeps those that change in members for Refresh. The Refresh at the
// end gives them their first text, place and visibility before any frame has run.
void VideoOverlay::Build() {
    SceneObject& root = object();
    SceneObject* backdrop = Child(root, "Backdrop");
    backdrop->Get<UiRect>()->Stretch();
    auto* dark = backdrop->Add<Image>();
    dark->color = {0.04f, 0.05f, 0.08f, 1};
    dark->blocksPointer = true; // nothing below the video can be pressed

    // The "picture": wide slanted-looking stripes sliding across, and a block bouncing between them.
    const Vec4 stripeColors[] = {
        {0.16f, 0.36f, 0.72f, 1}, {0.62f, 0.18f, 0.42f, 1}, {0.14f, 0.52f, 0.38f, 1}};
    for (int i = 0; i < kStripes; ++i) {
        SceneObject* s = Child(*backdrop, "Stripe");
        auto* r = s->Get<UiRect>();
        // Anchor and pivot sit on the left edge, so the x that Refresh sets is the stripe's left
        // side.
        r->anchorMin = {0, 0};
        r->anchorMax = {0, 1};
        r->pivot = {0, 0.5f};
        r->width = kStripeWidth;
        r->height = -240; // leaves bands at the top and bottom for the labels
        // Three colours in turn: the wrap in Refresh is three spacings long to match, so change
        // both together.
        s->Add<Image>()->color = stripeColors[i % 3];
        _stripes.push_back(r);
    }
    SceneObject* block = Child(*backdrop, "Block");
    auto* br = block->Get<UiRect>();
    br->SetAnchor({0.5f, 0.5f});
    br->SetSize(220, 220);
    auto* bi = block->Add<Image>();
    bi->sprite = Sprites::RoundedRect(32);
    bi->color = {0.98f, 0.78f, 0.18f, 1};
    _block = br;

    SceneObject* ad = Child(*backdrop, "AdLabel");
    auto* ar = ad->Get<UiRect>();
    ar->SetAnchor({0, 0});
    ar->anchoredPosition = {40, 30};
    ar->SetSize(200, 90);
    auto* al = ad->Add<Label>();
    al->text = "AD";
    al->fontSize = 72;
    al->bold = true;
    al->color = {1, 0.85f, 0.2f, 1};
    al->alignment = TextAlign::Left;

    SceneObject* count = Child(*backdrop, "Countdown");
    auto* cr = count->Get<UiRect>();
    cr->anchorMin = {0, 1};
    cr->anchorMax = {1, 1};
    cr->pivot = {0.5f, 1};
    cr->anchoredPosition = {0, -40};
    // The anchors already span the parent's width, and this is only what is added to it.
    cr->width = 0;
    cr->height = 90;
    auto* cl = count->Add<Label>();
    cl->fontSize = 60;
    cl->bold = true;
    cl->color = {1, 1, 1, 1};
    _countdown = cl;

    SceneObject* bar = Child(*backdrop, "Progress");
    auto* pr = bar->Get<UiRect>();
    // Both anchors share one point and the pivot is on the left, so the bar grows rightwards as
    // Refresh widens it.
    pr->anchorMin = pr->anchorMax = {0, 1};
    pr->pivot = {0, 1};
    pr->SetSize(0, 12);
    bar->Add<Image>()->color = {1, 0.85f, 0.2f, 1};
    _progress = pr;

    SceneObject* close = Child(*backdrop, "CloseVideo");
    auto* xr = close->Get<UiRect>();
    xr->SetAnchor({1, 0});
    xr->anchoredPosition = {-40, 40};
    xr->SetSize(120, 120);
    auto* xi = close->Add<Image>();
    xi->sprite = Sprites::Circle(128);
    xi->color = {0.9f, 0.9f, 0.92f, 1};
    auto* button = close->Add<Button>();
    button->AddListener([this] { Close(); });
    SceneObject* cross = Child(*close, "Icon");
    auto* ir = cross->Get<UiRect>();
    ir->SetSize(64, 64);
    auto* icon = cross->Add<Image>();
    icon->sprite = Sprites::MakeIcon(Icon::Cross);
    icon->color = {0.1f, 0.1f, 0.12f, 1};
    _closeButton = button;

    // Said plainly while the video can be closed early: closing now earns nothing.
    SceneObject* hint = Child(*backdrop, "SkipHint");
    auto* hr = hint->Get<UiRect>();
    hr->SetAnchor({1, 0});
    hr->anchoredPosition = {-180, 70};
    hr->SetSize(520, 60);
    auto* hl = hint->Add<Label>();
    hl->text = "Close now: no reward";
    hl->fontSize = 34;
    hl->color = {0.85f, 0.87f, 0.9f, 1};
    hl->alignment = TextAlign::Right;
    _skipHint = hl;
    Refresh();
}

// Reads the visibility that Refresh last set, so Close follows what the player sees rather than
// the clock.
bool VideoOverlay::closeShown() const {
    const Button* b = _closeButton.get();
    return b && b->object().activeSelf();
}

int VideoOverlay::secondsLeft() const {
    if (_earned)
        return 0;
    // Rounds up and never shows 0 before the reward is earned: with a length of 5 it gives 5 at
    // the start, 4 after one second and 1 at 4.5. The tolerance stops a tiny shortfall in the
    // elapsed time from holding the old number.
    return std::max(1, static_cast<int>(std::ceil(_length - _elapsed - 1e-4f)));
}

const std::string& VideoOverlay::countdownText() const {
    // Lasts for the whole program, so the returned reference stays valid when the label is gone.
    static const std::string kNone;
    const Label* l = _countdown.get();
    return l ? l->text : kNone;
}

void VideoOverlay::OnFrame() {
    if (_closed)
        return;
    _elapsed += Time::realFrameDelta;
    // Uses the same tolerance as the countdown, so rounding in the summed frame times does not
    // cost an extra frame. The flag makes the report happen once; a length of 0 is earned on the
    // first frame.
    if (!_earned && _elapsed + 1e-4f >= _length) {
        _earned = true;
        if (SimulatedRewardedVideo* v = _video.get())
            v->OverlayEarned();
    }
    Refresh();
}

void VideoOverlay::Refresh() {
    if (Label* l = _countdown.get())
        l->text = _earned ? "Reward earned" : "Reward in " + std::to_string(secondsLeft());
    // The full bar is 1920 wide: 2 of 5 seconds gives 768. A length of 0 shows it full and avoids
    // dividing by zero.
    if (UiRect* p = _progress.get())
        p->width = 1920.0f * (_length > 0 ? std::min(1.0f, _elapsed / _length) : 1.0f);
    // Earning the reward opens the close button even if its own delay is longer: with length 5 and
    // close 30 it appears at 5 seconds.
    const bool closable = _earned || _elapsed + 1e-4f >= _closeAfter;
    if (Button* b = _closeButton.get())
        b->object().SetActive(closable);
    // With close 3 and length 5, the hint shows from second 3 until the reward is earned at 5.
    if (Label* l = _skipHint.get())
        l->object().SetActive(closable && !_earned);
    // The picture moves with unscaled time since the video began.
    // The stripes wrap after three of them, the length of their colour cycle, so no colour jumps.
    const float shift = std::fmod(_elapsed * kStripeSpeed, 3 * kStripeSpacing);
    // Starts the row three spacings to the left so that stripes slide in from outside. After one
    // second the shift is 220, which puts the first stripe at -680 and the last at 2920.
    for (size_t i = 0; i < _stripes.size(); ++i)
        if (UiRect* r = _stripes[i].get())
            r->anchoredPosition = {static_cast<float>(i) * kStripeSpacing + shift - 3 * kStripeSpacing, 0};
    if (UiRect* r = _block.get())
        r->anchoredPosition = {std::sin(_elapsed * 1.7f) * 520, std::cos(_elapsed * 2.3f) * 220};
}

// Returns true only for the call that really closes the video; a second call, or one made too
// early, changes nothing.
bool VideoOverlay::Close() {
    if (_closed || !closeShown())
        return false;
    // Set before the report, so a Close made from inside it is refused and OnFrame stops counting.
    _closed = true;
    if (SimulatedRewardedVideo* v = _video.get())
        v->OverlayClosed(_earned);
    Remove(&object());
    return true;
}

// Clears the handle only if it still points here, so a newer overlay stays registered when an
// older one goes.
void VideoOverlay::OnRemoved() {
    if (gShowing.get() == this)
        gShowing.reset();
}

} // namespace qv
