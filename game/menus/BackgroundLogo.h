#pragma once
// The start-up logo screen: the background goes from white to black in a quarter second, then back
// to white over 1.5 s while the logo fades in with it; after 3.5 s the menu opens.

#include "engine/core/Component.h"

#include <vector>

namespace qv {
class Image;
class Label;
} // namespace qv

namespace qv::game {

class BackgroundLogo : public Component {
    QV_COMPONENT(BackgroundLogo)
public:
    Weak<Image> background;
    Weak<Image> logo;
    std::vector<Weak<Label>> logoTexts; ///< lettering on the logo, faded with it
    float time = 0;                     ///< seconds since the scene started
    float color = 1;                    ///< grey level last given to the background

    void OnFrame() override;

private:
    bool _loading = false;
};

} // namespace qv::game
