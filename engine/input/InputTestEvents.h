#pragma once
// Device events as the window system delivers them, for tests of the input layer: each call builds
// the platform's own event and hands it to Input::HandleSdlEvent, so tests drive the real translation
// without including the platform's headers.

#include <cstdint>

namespace qv::Input::TestEvents {

enum class RawKey { Escape, PhoneBack, W };
enum class FingerPhase { Down, Motion, Up };
inline constexpr int kPrimaryButton = 1;
inline constexpr int kRightButton = 3;

void KeyDown(RawKey key, bool repeat = false);
void KeyUp(RawKey key);
void FocusLost();
void MouseButton(int button, bool down, int x = 0, int y = 0);
/// x and y are fractions of the window (0..1), as touch screens report them.
void Finger(int64_t fingerId, FingerPhase phase, float x, float y);

} // namespace qv::Input::TestEvents
