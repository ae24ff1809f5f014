/*
 * Edits text as a list of code points: the stored UTF-8 is decoded, changed at the caret and
 * encoded again, so an edit cannot split a character. One shared reference names the field being
 * typed in, and platform text input starts and stops along with it. HandleTyping applies a frame's
 * text and keys to that state, then reports a change before any submit.
 */
#include "engine/ui/TextField.h"

#include "engine/core/TextChars.h"
#include "engine/core/Weak.h"
#include "engine/input/Input.h"
#include "engine/ui/FontAtlas.h"

#include <algorithm>

namespace qv {
namespace ui_detail {
Weak<TextField> gFocusedField;
}
using ui_detail::gFocusedField;

namespace {
std::string Encode(const std::vector<char32_t>& chars) {
    std::string out;
    for (char32_t c : chars)
        ui_detail::AppendUtf8(out, c);
    return out;
}
} // namespace

// A field destroyed while focused must also end platform text input; no callback runs here.
TextField::~TextField() {
    if (gFocusedField.get() == this) {
        gFocusedField.reset();
        Input::StopTextInput();
    }
}

void TextField::SetText(std::string utf8) {
    auto chars = ui_detail::DecodeUtf8(utf8);
    if (characterLimit > 0 && static_cast<int>(chars.size()) > characterLimit)
        chars.resize(static_cast<size_t>(characterLimit));
    _text = Encode(chars);
    _caret = static_cast<int>(chars.size());
}

bool TextField::isFocused() const {
    return gFocusedField.get() == this;
}

void TextField::Focus() {
    if (!interactable || !isLive() || isFocused())
        return;
    // The other field lets go first, since its Unfocus stops the text input that is started below.
    if (TextField* other = gFocusedField.get())
        other->Unfocus();
    gFocusedField = this;
    _caret = static_cast<int>(ui_detail::DecodeUtf8(_text).size());
    Input::StartTextInput();
}

void TextField::Unfocus() {
    if (!isFocused())
        return;
    gFocusedField.reset();
    Input::StopTextInput();
}

void TextField::Cancel() {
    if (!isFocused())
        return;
    // Focus is released before the callback, so onCancel can focus a field again without that
    // being undone.
    Unfocus();
    if (onCancel)
        onCancel();
}

void TextField::OnActivated() {
    if (focusWhenShown)
        Focus();
}

void TextField::OnDeactivated() {
    Unfocus();
}

void TextField::Insert(std::string_view utf8) {
    auto chars = ui_detail::DecodeUtf8(_text);
    _caret = std::clamp(_caret, 0, static_cast<int>(chars.size()));
    const std::string before = _text;
    for (char32_t c : ui_detail::DecodeUtf8(utf8)) {
        if (text::IsControl(c))
            continue;
        // With a limit of 5 and 3 characters present, pasting "abcd" keeps "ab".
        if (characterLimit > 0 && static_cast<int>(chars.size()) >= characterLimit)
            break;
        chars.insert(chars.begin() + _caret, c);
        ++_caret;
    }
    _text = Encode(chars);
    if (_text != before && onValueChanged)
        onValueChanged(_text);
}

void TextField::HandleTyping() {
    Insert(Input::TextTyped());
    const bool ctrl = Input::GetKey(Key::LeftCtrl) || Input::GetKey(Key::RightCtrl);
    if (ctrl && Input::GetKeyDown(Key::V))
        Insert(Input::ClipboardText());
    // Decoded only after both inserts, which rewrite the text and move the caret; an earlier copy
    // would overwrite what they added.
    auto chars = ui_detail::DecodeUtf8(_text);
    const std::string before = _text;
    if (Input::GetKeyRepeated(Key::Backspace) && _caret > 0) {
        chars.erase(chars.begin() + _caret - 1);
        --_caret;
    }
    if (Input::GetKeyRepeated(Key::Delete) && _caret < static_cast<int>(chars.size()))
        chars.erase(chars.begin() + _caret);
    if (Input::GetKeyRepeated(Key::Left))
        _caret = std::max(0, _caret - 1);
    if (Input::GetKeyRepeated(Key::Right))
        _caret = std::min(static_cast<int>(chars.size()), _caret + 1);
    if (Input::GetKeyDown(Key::Home))
        _caret = 0;
    if (Input::GetKeyDown(Key::End))
        _caret = static_cast<int>(chars.size());
    _text = Encode(chars);
    if (_text != before && onValueChanged)
        onValueChanged(_text);
    // The back key is not read here: the interface hands it to the field (Cancel) as its one taker.
    if (Input::GetKeyDown(Key::Enter)) {
        // As in Cancel, focus goes first, so a handler that focuses a field keeps that focus.
        Unfocus();
        if (onSubmit)
            onSubmit(_text);
    }
}

} // namespace qv
