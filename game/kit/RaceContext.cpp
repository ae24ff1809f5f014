/*
 * Keeps the current course and session in two plain pointers: the last to register wins, and each
 * must unregister before it is destroyed or Current() dangles.
 */
#include "game/kit/RaceContext.h"

namespace qv::game {

namespace {
RaceCourse* gCourse = nullptr;
RaceSession* gSession = nullptr;
} // namespace

RaceCourse* RaceCourse::Current() {
    return gCourse;
}

void RaceCourse::RegisterCourse() {
    gCourse = this;
}

void RaceCourse::UnregisterCourse() {
    // A course already replaced by a later one leaves that registration alone.
    if (gCourse == this)
        gCourse = nullptr;
}

RaceSession* RaceSession::Current() {
    return gSession;
}

void RaceSession::RegisterSession() {
    gSession = this;
}

void RaceSession::UnregisterSession() {
    if (gSession == this)
        gSession = nullptr;
}

} // namespace qv::game
