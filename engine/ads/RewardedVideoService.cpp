/*
 * Makes rewarded videos through the installed provider, or as simulated ones while the stored
 * function is empty.
 */
#include "engine/ads/RewardedVideoService.h"

#include "engine/ads/SimulatedRewardedVideo.h"

namespace qv {
namespace {
// Built on first use, so SetProvider can run even during another file's static initialisation.
RewardedVideoService::Provider& CurrentProvider() {
    static RewardedVideoService::Provider provider;
    return provider;
}
} // namespace

std::unique_ptr<RewardedVideo> RewardedVideoService::Create(const std::string& adUnitId) {
    if (const Provider& p = CurrentProvider())
        return p(adUnitId);
    return std::make_unique<SimulatedRewardedVideo>(adUnitId);
}

void RewardedVideoService::SetProvider(Provider provider) {
    CurrentProvider() = std::move(provider);
}

} // namespace qv
