#pragma once
// Weak handles. Every scene object and component holds a slot (index + generation) in one table; a
// Weak<T> names a slot and finds its object only while that object lives, so a handle to a removed
// racer reads as missing instead of dangling. Game thread only.

#include "engine/core/Check.h"

#include <cstdint>
#include <vector>

namespace qv {

class Tracked;

namespace detail {
struct Slot {
    Tracked* object = nullptr;
    uint32_t generation = 1;
};
extern std::vector<Slot> gSlots;
} // namespace detail

/// Base of everything a Weak<T> can point at. Copies get a slot of their own.
class Tracked {
public:
    Tracked();
    Tracked(const Tracked&);
    Tracked& operator=(const Tracked&) { return *this; }
    virtual ~Tracked();

    uint32_t slotIndex() const { return _slot; }
    uint32_t slotGeneration() const { return detail::gSlots[_slot].generation; }

private:
    uint32_t _slot;
};

template <class T> class Weak {
public:
    Weak() = default;
    Weak(T* p) { // NOLINT: implicit by design, handles are made from pointers everywhere
        if (p) {
            _index = p->slotIndex();
            _generation = p->slotGeneration();
        }
    }

    /// The object, or nullptr once it has been removed (or when the handle is empty).
    T* get() const {
        if (_generation == 0)
            return nullptr;
        QV_ASSERT(_index > 0 && _index < detail::gSlots.size()); // handles only ever name acquired slots
        const detail::Slot& s = detail::gSlots[_index];
        return s.generation == _generation ? static_cast<T*>(s.object) : nullptr;
    }
    bool exists() const { return get() != nullptr; }
    explicit operator bool() const { return exists(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    void reset() { _index = _generation = 0; }

    friend bool operator==(const Weak& a, const Weak& b) {
        return a._index == b._index && a._generation == b._generation;
    }

private:
    uint32_t _index = 0;
    uint32_t _generation = 0; // 0: empty handle; live slots start at generation 1
};

} // namespace qv
