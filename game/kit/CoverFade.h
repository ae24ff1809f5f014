#pragma once
// The black cover that hides a scene while it opens: shown opaque, then faded out over a time and
// switched off. The menu and the race scenes open the same way. While the cover is shown, a Modal on
// its object (when the scene gave it one) keeps every press and key off the scene behind it.

#include "engine/core/Sequence.h"
#include "engine/core/Weak.h"

namespace qv {
class Image;
}

namespace qv::game {

/// Shows `cover` opaque black, fades it to transparent over `seconds` of scaled time (at once when
/// `seconds` ≤ 0) and disables it. A cover removed meanwhile, or taken by another fade (a fade back
/// in to leave the scene), ends the fade and leaves the cover to that one.
Sequence FadeOutCover(Weak<Image> cover, float seconds);

/// Shows or hides the cover's picture and the Modal beside it together.
void ShowCover(Image& cover, bool shown);

} // namespace qv::game
