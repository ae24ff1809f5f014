#pragma once
// The name-entry panel. It opens by itself on every visit of the menu until the player has entered a
// name or skipped once; the menu can open it again, each time with an empty field. A name is 3 to 12
// characters (a letter with its marks is one), something visible, free of control and text-direction
// characters, with at most two marks on a letter (the rule the room server holds names to), and drawn
// by the interface's fonts; one that is not is refused with the reason in the hint, and the field keeps
// the focus. The first skip gives "PLAYER#" and a random number.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <string>
#include <string_view>

namespace qv {
class Label;
class TextField;
} // namespace qv

namespace qv::game {

class CreatorPlayername : public Component {
    QV_COMPONENT(CreatorPlayername)
public:
    static constexpr int kMinLength = 3, kMaxLength = 12;
    /// How much the field takes in: room for a too-long name to be refused whole rather than cut.
    static constexpr int kFieldLimit = 64;

    Weak<TextField> inputField;
    Weak<Label> hint;                            ///< under the title: the rule, or why a name was refused
    std::string ruleText = "3 TO 12 CHARACTERS"; ///< what the hint says until a name is refused
    Vec4 ruleColor{1, 1, 1, 0.6f}, refusedColor{1, 0.35f, 0.3f, 1};

    void OnSubmit();
    void OnCancel();

    /// Characters of a name (a code point with its combining marks is one); -1 when not UTF-8.
    static int NameLength(std::string_view utf8);
    /// Why `name` cannot be taken, as the hint says it; "" when it can.
    static std::string Refusal(std::string_view name);

    void OnStart() override;
    void OnActivated() override;

private:
    void Close();
    void ShowHint(const std::string& refusal);
};

} // namespace qv::game
