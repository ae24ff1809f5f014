#include "engine/ads/RewardedVideo.h"

#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"

namespace qv {

void RewardedVideo::Unsubscribe() {
    onLoaded = nullptr;
    onFailedToLoad = nullptr;
    onOpening = nullptr;
    onRewarded = nullptr;
    onClosed = nullptr;
}

// The handle is checked at delivery, not at posting: an owner that destroys the object in between
// (a new request abandoning a load) must hear nothing more from it. The callback is copied before the
// call, so it may unsubscribe or destroy the object while it runs.
template <class Deliver> static void Post(RewardedVideo* video, Deliver deliver) {
    Weak<RewardedVideo> handle(video);
    Dispatch::Post([handle, deliver = std::move(deliver)] {
        if (RewardedVideo* v = handle.get())
            deliver(*v);
    });
}

void RewardedVideo::EmitLoaded() {
    Post(this, [](RewardedVideo& v) {
        Log::Info("Rewarded video loaded ({})", v.adUnitId());
        if (auto cb = v.onLoaded)
            cb();
    });
}

void RewardedVideo::EmitFailedToLoad(std::string message) {
    Post(this, [message = std::move(message)](RewardedVideo& v) {
        Log::Info("Rewarded video failed to load ({}): {}", v.adUnitId(), message);
        if (auto cb = v.onFailedToLoad)
            cb(message);
    });
}

void RewardedVideo::EmitOpening() {
    Post(this, [](RewardedVideo& v) {
        Log::Info("Rewarded video opening ({})", v.adUnitId());
        if (auto cb = v.onOpening)
            cb();
    });
}

void RewardedVideo::EmitRewarded(AdReward reward) {
    Post(this, [reward = std::move(reward)](RewardedVideo& v) {
        Log::Info("Rewarded video earned its reward ({}): {} {}", v.adUnitId(), reward.amount, reward.type);
        if (auto cb = v.onRewarded)
            cb(reward);
    });
}

void RewardedVideo::EmitClosed() {
    Post(this, [](RewardedVideo& v) {
        Log::Info("Rewarded video closed ({})", v.adUnitId());
        if (auto cb = v.onClosed)
            cb();
    });
}

} // namespace qv
