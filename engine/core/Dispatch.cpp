#include "engine/core/Dispatch.h"

#include <mutex>
#include <vector>

namespace qv {
namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gQueue;
} // namespace

void Dispatch::Post(std::function<void()> fn) {
    std::lock_guard lock(gMutex);
    gQueue.push_back(std::move(fn));
}

void Dispatch::RunPending() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(gMutex);
        batch.swap(gQueue);
    }
    // Callbacks posted while these run wait for the next frame, so a chatty service cannot stall one.
    for (auto& fn : batch)
        fn();
}

void Dispatch::Clear() {
    std::lock_guard lock(gMutex);
    gQueue.clear();
}

} // namespace qv
