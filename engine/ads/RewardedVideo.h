#pragma once
// One rewarded video of the ads service: it is made for an ad unit id (RewardedVideoService::Create),
// loads with a request, shows once loaded, and is destroyed by its owner. It reports five events
// through the callbacks below. Every event is queued and delivered on the game thread at the next
// frame boundary, never from inside Load or Show, so a caller may replace the callbacks or destroy the
// object from inside any of them; once the object is destroyed, nothing queued for it is delivered.

#include "engine/core/Weak.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

/// What a load asks for.
struct AdRequest {
    std::vector<std::string> keywords;
};

/// The reward the service says the viewer earned.
struct AdReward {
    std::string type;
    double amount = 0;
};

class RewardedVideo : public Tracked {
public:
    explicit RewardedVideo(std::string adUnitId) : _adUnitId(std::move(adUnitId)) {}
    RewardedVideo(const RewardedVideo&) = delete;
    RewardedVideo& operator=(const RewardedVideo&) = delete;
    ~RewardedVideo() override = default;

    std::function<void()> onLoaded;
    std::function<void(const std::string& message)> onFailedToLoad;
    std::function<void()> onOpening;
    std::function<void(const AdReward& reward)> onRewarded;
    std::function<void()> onClosed;

    /// Clears all five callbacks.
    void Unsubscribe();

    /// Starts loading a video; `loaded` or `failed to load` follows on a later frame.
    virtual void Load(const AdRequest& request) = 0;
    /// Loaded and not yet shown.
    virtual bool IsLoaded() const = 0;
    /// Shows the loaded video over everything (`opening` follows); does nothing, with a warning, when
    /// no video is loaded.
    virtual void Show() = 0;

    const std::string& adUnitId() const { return _adUnitId; }

protected:
    // Queue an event for the next frame boundary; it is logged and delivered only if this object still
    // exists then.
    void EmitLoaded();
    void EmitFailedToLoad(std::string message);
    void EmitOpening();
    void EmitRewarded(AdReward reward);
    void EmitClosed();

private:
    std::string _adUnitId;
};

} // namespace qv
