// Registry of the RGBA textures the user interface draws with. Ids start at 1 (0 is plain white) and
// are never reused, so a renderer cache keyed by id can never show a released texture's pixels.

#include "engine/ui/UiDraw.h"

#include <mutex>
#include <unordered_map>

namespace qv::UiTextures {
namespace {
std::mutex gMutex;
std::unordered_map<uint32_t, std::shared_ptr<UiTexture>> gTextures;
uint32_t gNextId = 1;
} // namespace

uint32_t Register(std::shared_ptr<UiTexture> texture) {
    if (!texture)
        return 0;
    std::lock_guard lock(gMutex);
    uint32_t id = gNextId++;
    gTextures[id] = std::move(texture);
    return id;
}

UiTexture* Get(uint32_t id) {
    std::lock_guard lock(gMutex);
    auto it = gTextures.find(id);
    if (it == gTextures.end())
        return nullptr;
    UiTexture& tex = *it->second;
    if (tex.deferred) {
        const std::function<void(UiTexture&)> fill = std::move(tex.deferred);
        tex.deferred = nullptr;
        fill(tex);
        ++tex.version;
    }
    return &tex;
}

void Release(uint32_t id) {
    std::lock_guard lock(gMutex);
    gTextures.erase(id);
}

} // namespace qv::UiTextures
