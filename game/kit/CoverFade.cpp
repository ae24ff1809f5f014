#include "game/kit/CoverFade.h"

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Modal.h"

namespace qv::game {

void ShowCover(Image& cover, bool shown) {
    cover.SetEnabled(shown);
    if (Modal* m = cover.object().Get<Modal>())
        m->SetEnabled(shown);
}

Sequence FadeOutCover(Weak<Image> cover, float seconds) {
    Image* img = cover.get();
    if (!img)
        co_return;
    ShowCover(*img, true);
    img->color = Vec4(0, 0, 0, 1);
    float set = 1; // the alpha this fade gave the cover last
    float elapsed = 0;
    co_await NextFrame();
    for (;;) {
        img = cover.get();
        if (!img)
            co_return;
        if (img->color.a != set)
            co_return; // another fade has the cover now: switching it off would undo that one
        if (!(img->color.a > 0)) {
            ShowCover(*img, false);
            co_return;
        }
        elapsed += Time::frameDelta;
        set = Lerp(1, 0, seconds > 0 ? elapsed / seconds : 1);
        img->color = Vec4(0, 0, 0, set);
        co_await NextFrame();
    }
}

} // namespace qv::game
