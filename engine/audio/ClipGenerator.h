#pragma once
// The game's own sounds, synthesised (no sound files are shipped). Each call builds a new clip, whose
// samples are made the first time they are read; the same call always gives the same samples.

#include <memory>

namespace qv {

class AudioClip;

namespace ClipGenerator {
/// A seamless engine drone for looping; pitch it up with speed.
std::shared_ptr<AudioClip> EngineLoop();
/// A noisy metal crunch that dies away.
std::shared_ptr<AudioClip> Crash();
/// A short bright rising blip for an accepted button press.
std::shared_ptr<AudioClip> ClickRight();
/// A low double buzz for a refused press.
std::shared_ptr<AudioClip> ClickWrong();
/// Two bright chiming notes, the second higher.
std::shared_ptr<AudioClip> Coin();
/// A quick upward sweep.
std::shared_ptr<AudioClip> Jump();
/// A dull thump with a noisy edge.
std::shared_ptr<AudioClip> Hit();
} // namespace ClipGenerator

} // namespace qv
