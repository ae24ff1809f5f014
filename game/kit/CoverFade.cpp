#include "game/kit/CoverFade.h"

#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"

namespace qv::game {

Sequence FadeOutCover(Weak<Image> cover, float seconds) {
    Image* img = cover.get();
    if (!img)
        co_return;
    img->SetEnabled(true);
    img->color = Vec4(0, 0, 0, 1);
    float elapsed = 0;
    co_await NextFrame();
    for (;;) {
        img = cover.get();
        if (!img)
            co_return;
        if (!(img->color.a > 0)) {
            img->SetEnabled(false);
            co_return;
        }
        elapsed += Time::frameDelta;
        img->color = Vec4(0, 0, 0, Lerp(1, 0, seconds > 0 ? elapsed / seconds : 1));
        co_await NextFrame();
    }
}

} // namespace qv::game
