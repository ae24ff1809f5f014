#pragma once
// The menu's notice about saved progress: tells the player when progress could not be read and was started
// afresh, and while progress of this run is not being saved (no usable file, a full disk, or another
// running game holding the store). Silent while all is well.

#include "engine/core/Component.h"

#include <string>

namespace qv {
class Label;
class PrefStore;
} // namespace qv

namespace qv::game {

class ProgressNotice : public Component {
    QV_COMPONENT(ProgressNotice)
public:
    Weak<Label> noticeText;
    /// How long the "progress was reset" notice stays up, in seconds of real time.
    static constexpr float kResetNoticeSeconds = 15;

    /// What to tell the player about `store`; empty when there is nothing to say. `shownFor` is how long
    /// this run has shown the reset notice already.
    static std::string NoticeFor(const PrefStore& store, float shownFor);

    void OnFrame() override;
};

} // namespace qv::game
