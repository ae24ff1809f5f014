#pragma once
// Window-system events for tests of the windowed app: queued as the window system would deliver
// them, so the platform's own event loop picks them up on its next frame.

namespace qv::WindowTesting {

/// True when a window system answers (a display, or Xvfb).
bool HaveDisplay();
void PushFocus(bool gained);
void PushQuit();

} // namespace qv::WindowTesting
