#pragma once
// Internal to engine/ui: what the pointer pass, the layout and the keyboard / game-controller
// navigation share: the hit targets of the last layout (in drawing order), the shown panels the back
// key closes, the contacts' presses and the focus.

#include "engine/core/Weak.h"
#include "engine/ui/Button.h"
#include "engine/ui/ClosablePanel.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/UiRect.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qv::ui_detail {

extern Weak<TextField> gFocusedField;

struct HitTarget {
    ScreenRect rect;
    Weak<Button> button;
    Weak<TextField> field;
    int layer = -1; // the modal layer it lies in (an index into UiState::layers), -1 for none
};

struct ShownClosable {
    Weak<ClosablePanel> panel;
    int layer = -1;
};

struct UiState {
    int width = 1280;
    int height = 720;
    bool installed = false;
    std::vector<HitTarget> targets;            // draw order: later ones lie on top
    std::vector<ShownClosable> closables;      // shown ones, in draw order
    std::vector<Weak<Component>> layers;       // the modal layers shown at the last layout (their roots)
    int topLayer = -1;                         // the one on top (drawn last), or -1: nothing modal
    std::vector<Weak<Button>> pressedThisPass; // each button runs its operation once per pass
    std::map<int64_t, Weak<Button>> presses;   // contact id -> the button it went down on
    std::vector<Weak<Button>> held;            // buttons a contact rests on
    Weak<Button> hovered;
    Weak<Button> focus;
    Vec2 focusAt{0, 0};            // centre of the focused button at the last pass
    Weak<Button> focusBeforePanel; // where the focus was when a panel took it
    bool keysInUse = false;        // the last press came from keys or a pad
    bool backUnclaimed = false;    // this frame's back press: nothing on screen took it
    Weak<Component> sideStepTaker;
    Vec2 stickLatch{0, 0}; // stick held past the threshold: one step per push
    UiDrawList list;
};

/// The one interface state of the process.
UiState& U();
/// The topmost hit target under a window pixel at the last layout, or nullptr. While a modal layer is
/// shown only its own targets are hit; anywhere else a blocking target without button or field is.
HitTarget* TopAt(Vec2 p);
/// Runs the button's operation unless it already ran in this pass: two fingers, or a finger and a key,
/// landing on one button in one frame are one press.
void PressOnce(UiState& u, Button& b);

/// The navigation keys of this frame (read before the layout, so the stick's latch moves once).
struct NavKeys {
    Vec2 move{0, 0};
    int tab = 0; // +1 Tab, -1 Shift+Tab
    bool press = false;
    bool any() const { return move != Vec2(0) || tab != 0 || press; }
};
NavKeys ReadNavKeys(UiState& u);
/// Keeps the focus on a button that can take it, and moves or presses it by `keys`.
void Navigate(UiState& u, const NavKeys& keys);
/// Some button on screen can take the focus.
bool AnyCandidate(const UiState& u);
/// Hands a back press to its one taker.
void TakeBack(UiState& u);

} // namespace qv::ui_detail
