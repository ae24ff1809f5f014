#pragma once
// The clocks every component reads. The frame loop writes them once per frame; game code only reads
// them, except `scale` (pause sets it to 0) and `physicsStep`.

#include <cstdint>

namespace qv {

struct Time {
    static inline float frameDelta = 0;      ///< scaled seconds of this frame (0 while paused)
    static inline float realFrameDelta = 0;  ///< unscaled seconds of this frame
    static inline float physicsStep = 0.02f; ///< seconds per fixed physics step
    static inline float scale = 1;           ///< global time scale; 0 freezes the game
    static inline double now = 0;            ///< scaled seconds since launch
    static inline double sinceSceneLoad = 0; ///< scaled seconds since the active scene was loaded
    /// Seconds of fixed steps run since launch, advanced before each step's OnPhysicsStep: inside a
    /// step it is the time that step simulates up to. What the simulation times (a race clock, a car's
    /// stuck watch) reads this one: `now` is the frame's clock, the same for every step of a frame.
    static inline double physicsNow = 0;
    static inline double real = 0;                 ///< unscaled seconds since launch
    static inline uint64_t frameCount = 0;         ///< frames run since launch
    static inline int maxPhysicsStepsPerFrame = 8; ///< more owed steps than this are dropped

    /// Back to launch values (tests).
    static void Reset() {
        frameDelta = realFrameDelta = 0;
        physicsStep = 0.02f;
        scale = 1;
        now = sinceSceneLoad = real = physicsNow = 0;
        frameCount = 0;
        maxPhysicsStepsPerFrame = 8;
    }
};

} // namespace qv
