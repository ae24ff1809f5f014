/*
 * Checks, stores and closes for the name-entry panel. OnSubmit puts the typed text through Refusal
 * and either shows the reason and stays open or saves the name; OnCancel saves a made-up name on a
 * first skip only. That first submit or skip also sets FirstPlayername, which OnStart reads to
 * keep the panel shut on later visits.
 */
#include "game/menus/CreatorPlayername.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/PlayerName.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Ui.h"
#include "game/menus/Menu.h"
#include "game/progress/PrefKeys.h"
#include "game/sound/SoundManager.h"

#include <string>

namespace qv::game {

int CreatorPlayername::NameLength(std::string_view utf8) {
    return net::NameCharacters(utf8);
}

// The character rules come first and the font test last, so Ui::CanDraw is asked only about a name
// that passed them. A new NameProblem value needs its own case, or it would drop through to the
// font test as if the name had no problem.
std::string CreatorPlayername::Refusal(std::string_view name) {
    const net::NameProblem p = net::CheckPlayerName(name, kMinLength, kMaxLength);
    switch (p) {
        case net::NameProblem::None:
            break;
        case net::NameProblem::TooShort:
        case net::NameProblem::TooLong:
        case net::NameProblem::Blank:
            // The numbers are written out here and in ruleText, so they must change along with
            // kMinLength and kMaxLength.
            return "3 TO 12 CHARACTERS, PLEASE";
        case net::NameProblem::TooManyMarks:
            return "AT MOST 2 MARKS ON A LETTER";
        case net::NameProblem::BadEncoding:
        case net::NameProblem::Control:
        case net::NameProblem::Bidi:
            return "THAT NAME HOLDS HIDDEN CHARACTERS";
    }
    if (!Ui::CanDraw(name))
        return "SOME OF THOSE CHARACTERS CANNOT BE SHOWN";
    return "";
}

void CreatorPlayername::OnStart() {
    if (PrefKeys::IsFlagSet(PrefStore::Main().GetString(PrefKeys::FirstPlayername)))
        object().SetActive(false);
}

// Each opening starts from an empty field and the plain rule.
void CreatorPlayername::OnActivated() {
    if (TextField* f = inputField.get())
        f->SetText("");
    ShowHint("");
}

// An empty refusal means there is none and brings back the rule in its own colour.
void CreatorPlayername::ShowHint(const std::string& refusal) {
    Label* h = hint.get();
    if (!h)
        return;
    h->text = refusal.empty() ? ruleText : refusal;
    h->color = refusal.empty() ? ruleColor : refusedColor;
}

// Stores nothing itself, so callers may save before or after it.
void CreatorPlayername::Close() {
    if (TextField* f = inputField.get())
        f->Unfocus();
    object().SetActive(false);
}

void CreatorPlayername::OnSubmit() {
    TextField* f = inputField.get();
    if (!f)
        return;
    const std::string name = f->text();
    if (const std::string refusal = Refusal(name); !refusal.empty()) {
        // The player goes on typing where they were: the field keeps the focus and says why.
        Log::Info("Name refused: {}", refusal);
        ShowHint(refusal);
        f->Focus();
        if (SoundManager::Instance.get())
            SoundManager::Instance.get()->PlayClickWrong();
        return;
    }
    PrefStore& prefs = PrefStore::Main();
    {
        // The name and its flag together: a run stopped in between leaves neither.
        PrefStore::Transaction entry(prefs);
        prefs.SetString(PrefKeys::NamePlayer, name);
        prefs.SetString(PrefKeys::FirstPlayername, PrefKeys::kFlagOk);
    }
    Close();
    // Must follow the save, because RefreshName reads NamePlayer back from the store.
    if (Menu* menu = Menu::Instance.get())
        menu->RefreshName();
    SoundManager::ClickRight();
}

void CreatorPlayername::OnCancel() {
    PrefStore& prefs = PrefStore::Main();
    // The flag decides, not the name: once it is written, backing out of a later opening leaves
    // the stored name as it was.
    if (prefs.GetString(PrefKeys::FirstPlayername).empty()) {
        PrefStore::Transaction entry(prefs);
        prefs.SetString(PrefKeys::NamePlayer, "PLAYER#" + std::to_string(Random::Range(0, 100000)));
        prefs.SetString(PrefKeys::FirstPlayername, PrefKeys::kFlagOk);
    }
    if (Menu* menu = Menu::Instance.get())
        menu->RefreshName();
    Close();
    SoundManager::ClickRight();
}

} // namespace qv::game
