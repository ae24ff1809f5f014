#include "engine/core/Weak.h"

namespace qv {
namespace detail {
std::vector<Slot> gSlots(1); // slot 0 is never handed out
namespace {
std::vector<uint32_t> gFree;
}

static uint32_t Acquire(Tracked* t) {
    if (!gFree.empty()) {
        const uint32_t i = gFree.back();
        gFree.pop_back();
        gSlots[i].object = t;
        return i;
    }
    gSlots.push_back({t, 1});
    return static_cast<uint32_t>(gSlots.size() - 1);
}

static void Release(uint32_t i) {
    QV_ASSERT(i > 0 && i < gSlots.size()); // releasing a slot that was never acquired
    gSlots[i].object = nullptr;
    if (++gSlots[i].generation == 0)
        gSlots[i].generation = 1; // never hand out generation 0: it means "empty handle"
    gFree.push_back(i);
}
} // namespace detail

Tracked::Tracked() : _slot(detail::Acquire(this)) {}
Tracked::Tracked(const Tracked&) : _slot(detail::Acquire(this)) {}
Tracked::~Tracked() {
    detail::Release(_slot);
}

} // namespace qv
