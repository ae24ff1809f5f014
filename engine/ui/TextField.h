#pragma once
// A single line of text the player types into (a name). A press on it takes focus (so does being
// shown, with `focusWhenShown`): the caret shows and blinks, typed or pasted (Ctrl+V) text goes in at
// the caret, and on phones the on-screen keyboard comes up. Enter submits and lets go of focus; the
// back key cancels (lets go and calls onCancel); a press elsewhere just lets go. Left/Right/Home/End
// move the caret, Backspace/Delete remove a character. `characterLimit` counts characters (code
// points), not bytes. Line breaks and other control characters never enter the text.

#include "engine/core/SceneObject.h"
#include "engine/ui/Label.h"

#include <functional>
#include <string>
#include <string_view>

namespace qv {

class TextField : public Component {
    QV_COMPONENT(TextField)
public:
    ~TextField() override;

    bool interactable = true;
    int characterLimit = 0;  ///< 0: no limit
    std::string placeholder; ///< shown, dimmed, while the text is empty
    float fontSize = 36;     ///< reference pixels
    Vec4 color{0, 0, 0, 1};
    Vec4 placeholderColor{0, 0, 0, 0.45f};
    TextAlign alignment = TextAlign::Left;
    float padding = 12; ///< reference pixels between the rect's sides and the text
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onSubmit;
    std::function<void()> onCancel;
    /// Takes the focus each time it is shown, so the player can type at once.
    bool focusWhenShown = false;

    const std::string& text() const { return _text; }
    /// Replaces the text (cut to the limit); the caret goes to the end. Does not call onValueChanged.
    void SetText(std::string utf8);
    bool isFocused() const;
    void Focus();
    void Unfocus();
    /// Lets go of the focus and calls onCancel (what the back key does while typing).
    void Cancel();
    /// Inserts at the caret as typing would (control characters dropped, the limit kept).
    void Insert(std::string_view utf8);
    /// Caret position in characters.
    int caret() const { return _caret; }

    void OnActivated() override;
    void OnDeactivated() override;

private:
    friend struct UiAccess;
    void HandleTyping();
    std::string _text;
    int _caret = 0;
};

} // namespace qv
