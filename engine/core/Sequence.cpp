/*
 * Drives timed coroutines from one wait to the next. A co_await on a wait stores it in the promise
 * of the suspended sequence, and Step later tests it and resumes when it is over. An awaited
 * sequence becomes the child of its caller, so Step works down to the innermost one first and
 * resumes the caller once that has ended.
 */
#include "engine/core/Sequence.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <cstdlib>

namespace qv {

void Sequence::promise_type::unhandled_exception() noexcept {
    Log::Error("A timed sequence threw an exception; sequences must not throw");
    std::abort();
}

bool Sequence::await_suspend(Handle parent) {
    // Ownership leaves the temporary Sequence here, so its destructor will not destroy a coroutine
    // that the parent keeps.
    Handle child = Release();
    child.resume();
    if (child.done()) {
        child.destroy();
        return false; // ended without waiting: the caller carries on at once
    }
    parent.promise().child = child;
    return true;
}

static bool WaitIsOver(const WaitState& w) {
    switch (w.kind) {
        case WaitState::Kind::None:
            return true;
        case WaitState::Kind::Frame:
            // A wait begun in frame 10 is not over in frame 10, only from frame 11 on.
            return Time::frameCount > w.frame;
        case WaitState::Kind::Seconds:
            return Time::now >= w.until;
        case WaitState::Kind::RealSeconds:
            return Time::real >= w.until;
        case WaitState::Kind::While:
            // An empty condition counts as over, so it cannot block the sequence for good.
            return !w.condition || !w.condition();
    }
    return true;
}

bool Sequence::Step(Handle h) {
    auto& p = h.promise();
    if (p.child) {
        if (!Step(p.child))
            return false;
        // Cleared before the resume, because the caller may await another sequence straight away
        // and set child again.
        p.child.destroy();
        p.child = {};
        h.resume();
        return h.done();
    }
    if (!WaitIsOver(p.wait))
        return false;
    // Reset before the resume, which may store the next wait in the same place.
    p.wait = {};
    h.resume();
    return h.done();
}

void WaitAwaiter::await_suspend(Sequence::Handle h) {
    WaitState& w = h.promise().wait;
    // Until arrives as a duration and becomes a deadline here: 1.5 seconds awaited at time 10 ends
    // at 11.5.
    w = std::move(state);
    if (w.kind == WaitState::Kind::Seconds)
        w.until += Time::now;
    else if (w.kind == WaitState::Kind::RealSeconds)
        w.until += Time::real;
    else if (w.kind == WaitState::Kind::Frame)
        w.frame = Time::frameCount;
}

WaitAwaiter NextFrame() {
    return {WaitState{WaitState::Kind::Frame, 0, 0, {}}};
}
WaitAwaiter WaitSeconds(double s) {
    return {WaitState{WaitState::Kind::Seconds, 0, s, {}}};
}
WaitAwaiter WaitRealSeconds(double s) {
    return {WaitState{WaitState::Kind::RealSeconds, 0, s, {}}};
}
WaitAwaiter WaitWhile(std::function<bool()> c) {
    return {WaitState{WaitState::Kind::While, 0, 0, std::move(c)}};
}
WaitAwaiter WaitUntil(std::function<bool()> c) {
    return WaitWhile([c = std::move(c)] { return !c(); });
}

} // namespace qv
