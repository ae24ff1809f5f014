#pragma once
// The game-thread queue. Services that work on threads of their own (network, ads) post their
// callbacks here from any thread; the frame loop runs them on the game thread at one fixed point of
// the frame, so game code never locks.

#include <functional>

namespace qv {

namespace Dispatch {
/// Queues `fn` to run on the game thread at the next dispatch point. Safe from any thread.
void Post(std::function<void()> fn);
/// Runs everything queued so far (the frame loop calls this once per frame, after input).
void RunPending();
/// Drops everything queued (tests, shutdown).
void Clear();
} // namespace Dispatch

} // namespace qv
