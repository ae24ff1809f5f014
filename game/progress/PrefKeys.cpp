/*
 * Builds composite key names, adds to saved ints, and tells which kind a key holds. Composite
 * writes the form of index that IsIndex accepts, and the two must stay in step or TypeOf would not
 * recognise keys the game itself saves. TypeOf tries the whole names first, then the prefixes, so
 * a new key needs an entry in one of the two tables as well as its name in the header.
 */
#include "game/progress/PrefKeys.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

namespace qv::game {

namespace {

std::string Composite(std::string_view prefix, int index) {
    // Checked in every build: a negative index (a caller's slip, or an index read from an edited store)
    // would name a key no reader ever finds ("StarOfLevel-1"). It names no key at all instead.
    QV_CHECK_ERR_OR(index >= 0, {}, "Saved key {} with index {}: composite key indices are never negative",
                    prefix, index);
    std::string key(prefix);
    key += std::to_string(index);
    return key;
}

// True when `text` is a decimal index as the composite helpers write it: digits only, no leading zero
// (except "0" itself), and small enough to be an int.
bool IsIndex(std::string_view text) {
    // std::to_string writes no leading zero, so "Skin07" is refused: the game would look for
    // "Skin7".
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return false;
    }
    // This loop is what stops "Skin-1", since from_chars would accept the minus sign.
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    int index = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, index);
    // Digits alone are not enough: 2147483648 passes the loop but is one past the largest int, so
    // from_chars returns an error.
    return ec == std::errc{} && ptr == end;
}

using P = PrefKeys;
using T = PrefType;

// Keys matched whole. The kind has to agree with how the game reads the key: MainIDSkin and
// SizeRoom are read with GetInt, so they are Int.
constexpr std::array kExactKeys{
    std::pair{P::TotalLevelCompleted, T::Int},
    std::pair{P::TotalStar, T::Int},
    std::pair{P::CountGetGift, T::Int},
    std::pair{P::Coin, T::Int},
    std::pair{P::Elo, T::Int},
    std::pair{P::ResultElo, T::Int},
    std::pair{P::MainIDSkin, T::Int},
    std::pair{P::SubIDSkin, T::Int},
    std::pair{P::BigModeGame, T::Int},
    std::pair{P::CurrentIDLevel, T::Int},
    std::pair{P::Map, T::Int},
    std::pair{P::QuickRaceMode, T::Int},
    std::pair{P::SizeRoom, T::Int},
    std::pair{P::TypeGame, T::Int},
    std::pair{P::ModeGame, T::String},
    std::pair{P::ResultModeGame, T::Int},
    std::pair{P::ResultGame, T::String},
    std::pair{P::ResultCoin, T::Int},
    std::pair{P::ResultPosition, T::Int},
    std::pair{P::ResultExtraTime, T::Float},
    std::pair{P::ResultTime, T::Float},
    std::pair{P::NamePlayer, T::String},
    std::pair{P::FirstPlayername, T::String},
    std::pair{P::RoomServer, T::String},
    std::pair{P::RequestRewardAds, T::String},
    std::pair{P::VideoAdRewarded, T::Int},
    std::pair{P::SuccessLoadAds, T::String},
    std::pair{P::IDGamePopupAds, T::Int},
    std::pair{P::FirstIDGamePopupAds, T::String},
    std::pair{P::QualityGraphic, T::Int},
    std::pair{P::FirstQualityGraphic, T::String},
    std::pair{P::CountRateGame, T::Int},
    std::pair{P::RateGame, T::String},
    std::pair{P::FirstElo, T::String},
    std::pair{P::FirstSkin, T::String},
};

// No prefix here begins with another one, so the order of the entries does not matter.
constexpr std::array kCompositeKeys{
    std::pair{P::StarOfLevelPrefix, T::Int},
    std::pair{P::SkinPrefix, T::String},
    std::pair{P::TimeIDTryPrefix, T::Int},
    std::pair{P::TryStartUnixPrefix, T::String},
};

} // namespace

std::string PrefKeys::StarOfLevel(int level) {
    return Composite(StarOfLevelPrefix, level);
}
std::string PrefKeys::Skin(int car) {
    return Composite(SkinPrefix, car);
}
std::string PrefKeys::TimeIDTry(int car) {
    return Composite(TimeIDTryPrefix, car);
}
std::string PrefKeys::TryStartUnix(int car) {
    return Composite(TryStartUnixPrefix, car);
}

int PrefKeys::AddInt(PrefStore& store, std::string_view key, int delta) {
    // Added in 64 bits, where two ints cannot overflow, then clamped: 2147483000 plus 1000 is
    // stored as 2147483647. The caller gets the stored value, which can differ from the full sum.
    const int64_t sum = static_cast<int64_t>(store.GetInt(key)) + delta;
    const int value = static_cast<int>(
        std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    store.SetInt(key, value);
    return value;
}

std::optional<PrefType> PrefKeys::TypeOf(std::string_view key) {
    for (const auto& [name, type] : kExactKeys) {
        if (key == name) {
            return type;
        }
    }
    for (const auto& [prefix, type] : kCompositeKeys) {
        // The rest after the prefix decides: "StarOfLevel12" leaves "12" and is an Int, while a
        // bare "Skin" leaves nothing and is no key.
        if (key.starts_with(prefix) && IsIndex(key.substr(prefix.size()))) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace qv::game
