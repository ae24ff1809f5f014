#pragma once
// The link from a physics component to its record in the physics world. Copies start empty, so a
// component copied from a template never shares the original's simulation objects; a record from
// before Physics::Reset reads as empty.

#include <cstdint>

namespace qv::detail {

template <class Record> struct PhysicsHandle {
    Record* record = nullptr;
    uint32_t epoch = 0;

    PhysicsHandle() = default;
    PhysicsHandle(const PhysicsHandle&) {}
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): nothing is copied, so nothing can alias
    PhysicsHandle& operator=(const PhysicsHandle&) { return *this; }
};

} // namespace qv::detail
