/*
 * Runs the start-up logo from one clock: each frame derives the grey level and logo opacity from
 * the elapsed time, then requests the menu.
 */
#include "game/menus/BackgroundLogo.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

namespace qv::game {

void BackgroundLogo::OnFrame() {
    time += Time::frameDelta;
    const float t = time;
    float logoAlpha = 0;
    if (t <= 0.25f) {
        color = Lerp(1, 0, Clamp01(4 * t));
    } else {
        // At t = 1 this gives (1 - 0.25) / 1.5 = 0.5, so background and logo are both half way.
        color = Lerp(0, 1, Clamp01((t - 0.25f) / 1.5f));
        logoAlpha = color;
    }
    if (Image* bg = background.get())
        bg->color = Vec4(color, color, color, 1);
    if (Image* l = logo.get())
        l->color = Vec4(1, 1, 1, logoAlpha);
    for (const Weak<Label>& w : logoTexts)
        if (Label* text = w.get())
            text->color.a = logoAlpha;
    // The flag keeps later frames from requesting the menu again.
    if (t > 3.5f && !_loading) {
        _loading = true;
        Scenes::Load("Menu");
    }
}

} // namespace qv::game
