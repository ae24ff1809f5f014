/*
 * Each frame turns the health of the save store into the text of one label. The choice of text
 * keeps no state of its own: the frame handler adds up how long a reset has been on show and
 * passes that in.
 */
#include "game/menus/ProgressNotice.h"

#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"

namespace qv::game {

namespace {
// Counted once per run: coming back to the menu after a race does not bring the reset notice back.
float resetShownFor = 0;
} // namespace

std::string ProgressNotice::NoticeFor(const PrefStore& store, float shownFor) {
    switch (store.Health()) {
        case PrefHealth::Reset:
            return shownFor < kResetNoticeSeconds
                       ? "Saved progress could not be read: it was set aside and progress starts afresh"
                       : "";
        case PrefHealth::NotSaved:
            return "Progress will not be saved: the save file cannot be written";
        case PrefHealth::InUse:
            return "Progress will not be saved: another Quorvel Racer is using the save file";
        case PrefHealth::InMemory:
        case PrefHealth::Saved:
            break;
    }
    return "";
}

void ProgressNotice::OnFrame() {
    const PrefStore& store = PrefStore::Main();
    // Only frames in which the store reports a reset count. Once 15 seconds are reached the text
    // becomes empty, which clears the label.
    if (store.Health() == PrefHealth::Reset)
        resetShownFor += Time::realFrameDelta;
    if (Label* l = noticeText.get())
        l->text = NoticeFor(store, resetShownFor);
}

} // namespace qv::game
