#pragma once
// The connection status line of the online race scene: the room client's state name, spaced into
// words ("Connected To Server"), with animated dots, until the client is inside a room. Then it shows
// the game manager's search panel, moves it to SearchingForPlayer and stops: from then on the game
// manager writes the status line.

#include "engine/core/Component.h"

#include <string>
#include <string_view>

namespace qv {
class Label;
}

namespace qv::game {

class ShowStatusNetworkRoom : public Component {
    QV_COMPONENT(ShowStatusNetworkRoom)
public:
    Weak<Label> statusNetworkText;

    /// One space before every capital A to Z: "ConnectedToServer" reads " Connected To Server".
    static std::string SpacedName(std::string_view stateName);
    static std::string GetConnectingDots();

    void OnFrame() override;
};

} // namespace qv::game
