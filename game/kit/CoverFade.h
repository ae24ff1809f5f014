#pragma once
// The black cover that hides a scene while it opens: shown opaque, then faded out over a time and
// switched off. The menu and the race scenes open the same way.

#include "engine/core/Sequence.h"
#include "engine/core/Weak.h"

namespace qv {
class Image;
}

namespace qv::game {

/// Shows `cover` opaque black, fades it to transparent over `seconds` of scaled time (at once when
/// `seconds` ≤ 0) and disables it. A cover removed meanwhile ends the fade.
Sequence FadeOutCover(Weak<Image> cover, float seconds);

} // namespace qv::game
