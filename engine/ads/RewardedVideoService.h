#pragma once
// The ads service as the game sees it: it makes rewarded-video objects for an ad unit id. Which
// provider stands behind it is set once at start-up; until a real one is plugged in, it is the
// simulated provider (SimulatedRewardedVideo), which shows its own full-screen "video".

#include "engine/ads/RewardedVideo.h"

#include <functional>
#include <memory>
#include <string>

namespace qv::RewardedVideoService {

using Provider = std::function<std::unique_ptr<RewardedVideo>(const std::string& adUnitId)>;

/// A new rewarded-video object of the current provider for `adUnitId`.
std::unique_ptr<RewardedVideo> Create(const std::string& adUnitId);
/// Replaces the provider (an empty one goes back to the simulated provider).
void SetProvider(Provider provider);

} // namespace qv::RewardedVideoService
