#pragma once
// Marks a panel that the back key closes (Escape, a phone's back key, a game controller's B or
// Start). One back press has one taker, the top-most: a text field being typed in cancels its typing;
// else the top-most shown ClosablePanel closes (drawn last wins: a panel opened over another goes
// first); else nothing on screen took it and Ui::BackPressed() is true for that frame, so the scene
// runs its own back rule (an exit prompt, a pause). Put it on the panel's root object.

#include "engine/core/SceneObject.h"

#include <functional>

namespace qv {

class ClosablePanel : public Component {
    QV_COMPONENT(ClosablePanel)
public:
    /// What closing does (the panel's own close operation, sounds included). Unset: the panel's
    /// object is hidden.
    std::function<void()> onClose;

    /// Runs the close now, as a back press would.
    void Close();
};

} // namespace qv
