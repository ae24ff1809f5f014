#pragma once
// Marks the top screen: while its object is shown and the component enabled, whatever it covers is out
// of reach. Pointer presses, fingers, keys, pad buttons, the focus, side steps and swipes go only to
// the buttons and fields inside the top-most shown modal (drawn last wins); outside it a press hits
// nothing, and a back press it does not take (it holds no ClosablePanel) is swallowed, so the scene's
// own back rule does not run behind it. A ClosablePanel is modal too; this marks the screens the back
// key does not close: a full-screen fade while it runs, a dialog that must be answered.

#include "engine/core/SceneObject.h"

namespace qv {

class Modal : public Component {
    QV_COMPONENT(Modal)
};

} // namespace qv
