#pragma once
// The name-entry panel. It opens by itself on every visit of the menu until the player has entered a
// name or skipped once; the menu can open it again. A name is 3 to 12 characters (code points); the
// first skip gives "PLAYER#" and a random number.

#include "engine/core/Component.h"

#include <string_view>

namespace qv {
class TextField;
}

namespace qv::game {

class CreatorPlayername : public Component {
    QV_COMPONENT(CreatorPlayername)
public:
    static constexpr int kMinLength = 3, kMaxLength = 12;

    Weak<TextField> inputField;

    void OnSubmit();
    void OnCancel();

    /// Characters (UTF-8 code points) of a name.
    static int NameLength(std::string_view utf8);

    void OnStart() override;

private:
    void Close();
};

} // namespace qv::game
