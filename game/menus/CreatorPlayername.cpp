#include "game/menus/CreatorPlayername.h"

#include "engine/core/Random.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/TextField.h"
#include "game/menus/Menu.h"
#include "game/progress/PrefKeys.h"
#include "game/sound/SoundManager.h"

#include <string>

namespace qv::game {

int CreatorPlayername::NameLength(std::string_view utf8) {
    int n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // continuation bytes belong to the last one
    return n;
}

void CreatorPlayername::OnStart() {
    if (PrefKeys::IsFlagSet(PrefStore::Main().GetString(PrefKeys::FirstPlayername)))
        object().SetActive(false);
}

void CreatorPlayername::Close() {
    if (TextField* f = inputField.get())
        f->Unfocus();
    object().SetActive(false);
}

void CreatorPlayername::OnSubmit() {
    const TextField* f = inputField.get();
    if (!f)
        return;
    const std::string name = f->text();
    const int length = NameLength(name);
    if (length < kMinLength || length > kMaxLength)
        return;
    PrefStore& prefs = PrefStore::Main();
    // The name first: a run stopped in between must not leave the flag set over an empty name.
    prefs.SetString(PrefKeys::NamePlayer, name);
    prefs.SetString(PrefKeys::FirstPlayername, PrefKeys::kFlagOk);
    Close();
    if (Menu* menu = Menu::Instance.get())
        menu->RefreshName();
    SoundManager::ClickRight();
}

void CreatorPlayername::OnCancel() {
    PrefStore& prefs = PrefStore::Main();
    if (prefs.GetString(PrefKeys::FirstPlayername).empty()) {
        prefs.SetString(PrefKeys::NamePlayer, "PLAYER#" + std::to_string(Random::Range(0, 100000)));
        if (Menu* menu = Menu::Instance.get())
            menu->RefreshName();
        prefs.SetString(PrefKeys::FirstPlayername, PrefKeys::kFlagOk);
    }
    Close();
    SoundManager::ClickRight();
}

} // namespace qv::game
