// Playing the interface with keys and game controllers: the focus among the buttons a pointer could
// press, moved by arrows, Tab, the d-pad or the stick and pressed by Enter, Space or A; the back key's
// one taker; the side steps of a carousel.

#include "engine/ui/Navigation.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiState.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace qv {
namespace ui_detail {

namespace {
bool IsCandidate(const HitTarget& t) {
    const Button* b = t.button.get();
    if (!b || !b->navigable || !b->interactable || t.rect.size().x <= 0 || t.rect.size().y <= 0)
        return false;
    const HitTarget* top = TopAt(t.rect.center());
    return top && top->button.get() == b; // the pointer could press it: nothing covers its centre
}

bool IsDescendant(const SceneObject& o, const SceneObject& root) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->object() == &root)
            return true;
    return false;
}

// The first button of the top-most open panel, else the first button on screen.
Button* DefaultFocus(UiState& u, const std::vector<const HitTarget*>& candidates) {
    if (candidates.empty())
        return nullptr;
    for (auto it = u.closables.rbegin(); it != u.closables.rend(); ++it)
        if (const ClosablePanel* panel = it->panel.get()) {
            for (const HitTarget* t : candidates)
                if (IsDescendant(t->button->object(), panel->object()))
                    return t->button.get();
            break;
        }
    return candidates.front()->button.get();
}

// Where the focus goes when its button stops taking it: into a panel opened over it (its first
// button), back to the button a closed panel took it from, else to the nearest button, so a button
// that replaces another in place (buy, then start) gets it.
Button* FocusAfterLoss(UiState& u, const std::vector<const HitTarget*>& candidates) {
    if (candidates.empty())
        return nullptr;
    const Button* lost = u.focus.get();
    for (auto it = u.closables.rbegin(); it != u.closables.rend(); ++it)
        if (const ClosablePanel* panel = it->panel.get()) {
            if (lost && IsDescendant(lost->object(), panel->object()))
                break; // lost inside the top panel itself: stay in it, nearest
            for (const HitTarget* t : candidates)
                if (IsDescendant(t->button->object(), panel->object())) {
                    u.focusBeforePanel = const_cast<Button*>(lost);
                    return t->button.get();
                }
            break;
        }
    for (const HitTarget* t : candidates)
        if (t->button == u.focusBeforePanel) {
            u.focusBeforePanel.reset();
            return t->button.get();
        }
    const HitTarget* nearest = candidates.front();
    for (const HitTarget* t : candidates)
        if (glm::length(t->rect.center() - u.focusAt) < glm::length(nearest->rect.center() - u.focusAt))
            nearest = t;
    return nearest->button.get();
}

// The nearest candidate from `from` in direction `dir`, favouring ones straight ahead.
Button* Neighbour(const std::vector<const HitTarget*>& candidates, const HitTarget& from, Vec2 dir) {
    const Vec2 origin = from.rect.center();
    Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::infinity();
    for (const HitTarget* t : candidates) {
        if (t->button == from.button)
            continue;
        const Vec2 d = t->rect.center() - origin;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1)
            continue;
        const float across = std::abs(d.x * dir.y - d.y * dir.x);
        if (across > 2 * along)
            continue; // that far off to the side it is not "that way"
        const float score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = t->button.get();
        }
    }
    return best;
}

// Live, and not behind a modal screen (a dialog, a video, a fade): those keep the keys for their own
// buttons.
bool SideStepTakerLive(const UiState& u) {
    const Component* taker = u.sideStepTaker.get();
    return taker && taker->isLive() && Ui::Reaches(taker->object());
}

// Bug reports and scripts name buttons by their objects: the debug log says where the focus went.
void MoveFocus(UiState& u, Button* to) {
    if (to == u.focus.get())
        return;
    u.focus = to;
    if (to)
        Log::Debug("Focus on {}", to->object().name);
}

} // namespace

NavKeys ReadNavKeys(UiState& u) {
    NavKeys k;
    const bool sideKeysTaken = SideStepTakerLive(u);
    auto key = [](Key key) { return Input::GetKeyRepeated(key); };
    auto pad = [](GamepadButton b) { return Input::GetAnyGamepadButtonDown(b); };
    if (key(Key::Up) || pad(GamepadButton::DpadUp))
        k.move = {0, -1};
    else if (key(Key::Down) || pad(GamepadButton::DpadDown))
        k.move = {0, 1};
    else if ((key(Key::Left) && !sideKeysTaken) || pad(GamepadButton::DpadLeft))
        k.move = {-1, 0};
    else if ((key(Key::Right) && !sideKeysTaken) || pad(GamepadButton::DpadRight))
        k.move = {1, 0};
    // The stick steps once per push past half way, like a d-pad press.
    Vec2 stick{0, 0};
    for (int i = 0; i < Input::GamepadCount(); ++i) {
        const Vec2 s{Input::GetGamepadAxis(GamepadAxis::LeftX, i),
                     Input::GetGamepadAxis(GamepadAxis::LeftY, i)};
        if (std::abs(s.x) > std::abs(stick.x))
            stick.x = s.x;
        if (std::abs(s.y) > std::abs(stick.y))
            stick.y = s.y;
    }
    const Vec2 pushed{std::abs(stick.x) > 0.5f ? std::copysign(1.0f, stick.x) : 0.0f,
                      std::abs(stick.y) > 0.5f ? std::copysign(1.0f, stick.y) : 0.0f};
    if (k.move == Vec2(0)) {
        if (pushed.y != 0 && u.stickLatch.y != pushed.y)
            k.move = {0, pushed.y};
        else if (pushed.x != 0 && u.stickLatch.x != pushed.x)
            k.move = {pushed.x, 0};
    }
    u.stickLatch = pushed;
    if (key(Key::Tab))
        k.tab = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift) ? -1 : 1;
    k.press = Input::GetKeyDown(Key::Enter) || Input::GetKeyDown(Key::Space) || pad(GamepadButton::A);
    return k;
}

void Navigate(UiState& u, const NavKeys& k) {
    std::vector<const HitTarget*> candidates;
    const HitTarget* current = nullptr;
    for (const HitTarget& t : u.targets)
        if (IsCandidate(t)) {
            candidates.push_back(&t);
            if (t.button == u.focus)
                current = &t;
        }
    if (!current && u.focus.get()) {
        // The focused button went (hidden, covered by a panel, switched off): while keys are in use
        // the focus moves on at once, so the next press acts on what is now on top.
        MoveFocus(u, u.keysInUse ? FocusAfterLoss(u, candidates) : nullptr);
        for (const HitTarget* t : candidates)
            if (t->button == u.focus)
                current = t;
    }
    if (current)
        u.focusAt = current->rect.center();
    if (!k.any())
        return;
    u.keysInUse = true;
    if (candidates.empty())
        return;
    if (!current) {
        MoveFocus(u, DefaultFocus(u, candidates)); // the first key only shows where the focus is
        return;
    }
    if (k.press) {
        PressOnce(u, *current->button);
        return;
    }
    if (k.tab != 0) {
        const auto at = std::find(candidates.begin(), candidates.end(), current) - candidates.begin();
        const auto n = static_cast<long>(candidates.size());
        MoveFocus(u, candidates[static_cast<size_t>(((at + k.tab) % n + n) % n)]->button.get());
        return;
    }
    if (Button* next = Neighbour(candidates, *current, k.move))
        MoveFocus(u, next);
}

bool AnyCandidate(const UiState& u) {
    for (const HitTarget& t : u.targets)
        if (IsCandidate(t))
            return true;
    return false;
}

// One taker per press: the field being typed in, else the top-most open panel, else the scene. A
// modal screen on top that the back key does not close (a fade, a dialog that must be answered) takes
// the press and does nothing with it.
void TakeBack(UiState& u) {
    if (TextField* field = gFocusedField.get()) {
        field->Cancel();
        return;
    }
    for (auto it = u.closables.rbegin(); it != u.closables.rend(); ++it)
        if (ClosablePanel* panel = it->panel.get();
            panel && panel->isLive() && (u.topLayer < 0 || it->layer == u.topLayer)) {
            panel->Close();
            return;
        }
    if (u.topLayer >= 0) {
        Log::Debug("Back: taken by the screen on top, which has no close");
        return;
    }
    u.backUnclaimed = true;
}

} // namespace ui_detail

bool Button::focused() const {
    return ui_detail::U().focus.get() == this;
}

void ClosablePanel::Close() {
    if (onClose)
        onClose();
    else
        object().SetActive(false);
}

namespace Ui {

using namespace ui_detail;

bool BackPressed() {
    if (!U().installed)
        return Input::GetKeyDown(Key::Back) || Input::GetAnyGamepadButtonDown(GamepadButton::Start);
    return U().backUnclaimed;
}

int SideStep() {
    if (ModalShown() && !SideStepTakerLive(U()))
        return 0; // a screen on top (a field being typed in too) keeps the keys and shoulders
    const bool keys = SideStepTakerLive(U());
    if ((keys && Input::GetKeyDown(Key::Left)) || Input::GetAnyGamepadButtonDown(GamepadButton::LeftShoulder))
        return -1;
    if ((keys && Input::GetKeyDown(Key::Right)) ||
        Input::GetAnyGamepadButtonDown(GamepadButton::RightShoulder))
        return 1;
    return 0;
}

void SetSideStepTaker(const Component* taker) {
    U().sideStepTaker = const_cast<Component*>(taker);
}

Button* FocusedButton() {
    return U().focus.get();
}

void SetFocus(Button* button) {
    U().focus = button;
}

} // namespace Ui

} // namespace qv
