#pragma once
// Timed sequences: C++20 coroutines owned by a component and resumed by the frame loop once per frame
// (after OnFrame). A sequence is a member function returning Sequence that co_awaits the waits below
// or another Sequence (which then runs as a sub-step to its end). Started with
// Component::StartSequence; stopped when its component or object is removed or deactivated, or by
// StopAll. Take parameters by value: a sequence outlives the call that made it.
//
//     Sequence Countdown() {
//         for (int i = 3; i > 0; --i) { label->text = fmt::format("{}", i); co_await WaitSeconds(1); }
//     }

#include <coroutine>
#include <cstdint>
#include <functional>

namespace qv {

struct WaitState {
    enum class Kind { None, Frame, Seconds, RealSeconds, While };
    Kind kind = Kind::None;
    uint64_t frame = 0;              // Frame: resume on a later frame than this
    double until = 0;                // Seconds (scaled Time::now) / RealSeconds (Time::real)
    std::function<bool()> condition; // While: keep waiting while this holds
};

class Sequence {
public:
    struct promise_type {
        WaitState wait;
        std::coroutine_handle<promise_type> child; // sub-step being awaited, owned here

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept; // the game's flow has no exceptions: logs and aborts
        ~promise_type() {
            if (child)
                child.destroy();
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& o) noexcept : _h(o._h) { o._h = {}; }
    Sequence& operator=(Sequence&&) = delete;
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (_h)
            _h.destroy();
    }

    /// Hands the coroutine over to its new owner.
    Handle Release() {
        Handle h = _h;
        _h = {};
        return h;
    }

    // Awaiting a Sequence runs it at once up to its first wait, then resumes the caller when it ends.
    bool await_ready() const noexcept { return !_h; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}

    /// Resumes `h` (and its sub-steps) if its wait is over. True when the sequence has ended.
    static bool Step(Handle h);

private:
    explicit Sequence(Handle h) : _h(h) {}
    Handle _h;
};

/// Awaitable that records its wait in the suspended sequence.
struct WaitAwaiter {
    WaitState state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};

/// Resumes on the next frame.
WaitAwaiter NextFrame();
/// Resumes once `seconds` of scaled time have passed (frozen while the time scale is 0).
WaitAwaiter WaitSeconds(double seconds);
/// Resumes once `seconds` of unscaled time have passed (runs on while paused).
WaitAwaiter WaitRealSeconds(double seconds);
/// Resumes on the first frame at which `condition` no longer holds.
WaitAwaiter WaitWhile(std::function<bool()> condition);
/// Resumes on the first frame at which `condition` holds.
WaitAwaiter WaitUntil(std::function<bool()> condition);

} // namespace qv
