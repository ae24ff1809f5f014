#pragma once
// The sound device of the game. Init(true) opens the system's default output; when none opens (no
// sound card, CI) or with Init(false) (--no-audio), a null device takes its place: it keeps every
// source's state and advances playback by the frame's real time, so a clip played once ends after its
// length just as it would be heard. The audio layer runs once per frame, after the frame's game code,
// to move 3D sources and the listener.

#include <string>

namespace qv::Audio {

/// Opens the device (real when `useDevice` and one opens, else null) and joins the frame loop. Calling
/// it again switches device: sources keep their settings, sounds playing at that moment stop.
void Init(bool useDevice);
/// Closes the device; later calls run on a fresh null device.
void Shutdown();
/// True when sounds go nowhere (null device).
bool IsNull();
/// "null" or the name of the opened output.
const std::string& DeviceName();
/// Sources playing right now.
int PlayingCount();

} // namespace qv::Audio
