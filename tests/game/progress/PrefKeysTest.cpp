/*
 * Pins the names and types of the stored preferences, and the rules for adding to a number and for
 * reading a flag. Numbered keys are built by helpers from a prefix and an index, and TypeOf reads
 * such names back, so the helpers and TypeOf have to agree on one spelling. The sums are checked
 * through PrefStore::Main(), which is shared state, so that test resets the store when it is done.
 */
#include "game/progress/PrefKeys.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::game {
namespace {

// Leaving out leading zeros matters because TypeOf refuses a padded name such as StarOfLevel03.
TEST(PrefKeys, CompositeKeysAppendTheIndexWithoutPadding) {
    EXPECT_EQ(PrefKeys::StarOfLevel(3), "StarOfLevel3");
    EXPECT_EQ(PrefKeys::StarOfLevel(0), "StarOfLevel0");
    EXPECT_EQ(PrefKeys::StarOfLevel(47), "StarOfLevel47");
    EXPECT_EQ(PrefKeys::Skin(0), "Skin0");
    EXPECT_EQ(PrefKeys::Skin(10), "Skin10");
    EXPECT_EQ(PrefKeys::TimeIDTry(7), "TimeIDTry7");
}

// An index has one accepted spelling: StarOfLevel3 is a key, but a padded, signed or
// trailing-letter form is not. 99999999999, which is beyond the int maximum of 2147483647, is
// refused too.
TEST(PrefKeys, TypeOfKnowsEveryKeyAndOnlyWellFormedCompositeKeys) {
    using T = PrefType;
    struct Case {
        std::string_view key;
        // An empty optional means that TypeOf must not recognise the key.
        std::optional<PrefType> type;
    };
    // The kinds as the game reads and writes them.
    const Case cases[] = {
        {"TotalLevelCompleted", T::Int},
        {"TotalStar", T::Int},
        {"CountGetGift", T::Int},
        {"Coin", T::Int},
        {"Elo", T::Int},
        {"ResultElo", T::Int},
        {"MainIDSkin", T::Int},
        {"SubIDSkin", T::Int},
        {"BigModeGame", T::Int},
        {"CurrentIDLevel", T::Int},
        {"Map", T::Int},
        {"QuickRaceMode", T::Int},
        {"SizeRoom", T::Int},
        {"TypeGame", T::Int},
        {"ModeGame", T::String},
        {"ResultModeGame", T::Int},
        {"ResultGame", T::String},
        {"ResultCoin", T::Int},
        {"ResultPosition", T::Int},
        {"ResultExtraTime", T::Float},
        {"ResultTime", T::Float},
        {"NamePlayer", T::String},
        {"FirstPlayername", T::String},
        {"RoomServer", T::String},
        {"RequestRewardAds", T::String},
        {"VideoAdRewarded", T::Int},
        {"SuccessLoadAds", T::String},
        {"IDGamePopupAds", T::Int},
        {"FirstIDGamePopupAds", T::String},
        {"QualityGraphic", T::Int},
        {"FirstQualityGraphic", T::String},
        {"CountRateGame", T::Int},
        {"RateGame", T::String},
        {"FirstElo", T::String},
        {"FirstSkin", T::String},
        // Composite keys: prefix and a decimal index as the helpers write it, nothing else.
        {"StarOfLevel0", T::Int},
        {"StarOfLevel3", T::Int},
        {"StarOfLevel47", T::Int},
        {"Skin0", T::String},
        {"Skin12", T::String},
        {"TimeIDTry5", T::Int},
        {"StarOfLevel", std::nullopt},
        {"StarOfLevel03", std::nullopt},
        {"StarOfLevel00", std::nullopt},
        {"StarOfLevel-1", std::nullopt},
        {"StarOfLevel+1", std::nullopt},
        {"StarOfLevel3a", std::nullopt},
        {"StarOfLevel 3", std::nullopt},
        {"StarOfLevel99999999999", std::nullopt},
        {"Skin", std::nullopt},
        {"SkinX", std::nullopt},
        {"TimeIDTry", std::nullopt},
        // Near misses of plain keys.
        {"coin", std::nullopt},
        {"Coin ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrefKeys::TypeOf(c.key), c.type) << '"' << c.key << '"';
    }
    // Feeds the helpers' own output to TypeOf for indexes 0 to 29, so changing a prefix or the
    // number format on one side alone fails here.
    for (int car = 0; car < 30; ++car) {
        EXPECT_EQ(PrefKeys::TypeOf(PrefKeys::Skin(car)), T::String);
        EXPECT_EQ(PrefKeys::TypeOf(PrefKeys::TimeIDTry(car)), T::Int);
    }
}

TEST(PrefKeys, NegativeIndexNamesNoKeyAndSaysSo) {
    // The smallest int is in the list because it has no positive counterpart, so code that negated
    // the index would overflow on it.
    for (int index : {-1, -47, std::numeric_limits<int>::min()}) {
        // A new capture for each index starts the count at zero, so the 3 below is one error from
        // each of the three helpers.
        LogCapture log;
        EXPECT_EQ(PrefKeys::StarOfLevel(index), "") << index;
        EXPECT_EQ(PrefKeys::Skin(index), "") << index;
        EXPECT_EQ(PrefKeys::TimeIDTry(index), "") << index;
        EXPECT_EQ(log.Count(LogLevel::Error), 3) << index;
        EXPECT_TRUE(log.Contains("never negative", LogLevel::Error));
    }
}

// The sum is held to the int range, since signed overflow is undefined in C++: kMax - 10 plus 15
// gives kMax, and kMin + 3 minus 7 gives kMin. Opposite limits need no clamping, as kMin + kMax is
// exactly -1.
TEST(PrefKeys, AddIntStopsAtTheLimitsInsteadOfWrapping) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const struct {
        int stored, delta, result;
    } cases[] = {
        {2000, 15, 2015}, {kMax, 15, kMax},  {kMax - 10, 15, kMax}, {kMax, -7, kMax - 7},
        {1000, -15, 985}, {kMin, -15, kMin}, {kMin + 3, -7, kMin},  {0, kMax, kMax},
        {kMin, kMax, -1}, {-5, kMin, kMin},
    };
    PrefStore& store = PrefStore::Main();
    for (const auto& c : cases) {
        store.SetInt(PrefKeys::Coin, c.stored);
        EXPECT_EQ(PrefKeys::AddInt(store, PrefKeys::Coin, c.delta), c.result) << c.stored << " + " << c.delta;
        EXPECT_EQ(store.GetInt(PrefKeys::Coin), c.result);
    }
    // Empties the store so that Elo has no value and the next sum has to start from 0.
    store.Reset();
    EXPECT_EQ(PrefKeys::AddInt(store, PrefKeys::Elo, -15), -15) << "an absent key counts from 0";
    store.Reset();
}

// The match is case-sensitive, with no trimming and no prefix match, so "OKAY" and "OK " both
// count as not set.
TEST(PrefKeys, FlagIsSetOnlyByExactlyOk) {
    EXPECT_TRUE(PrefKeys::IsFlagSet(PrefKeys::kFlagOk));
    EXPECT_TRUE(PrefKeys::IsFlagSet("OK"));
    for (std::string_view value : {"", "ok", "Ok", "OK ", " OK", "OKAY", "1", "true"}) {
        EXPECT_FALSE(PrefKeys::IsFlagSet(value)) << '"' << value << '"';
    }
}

} // namespace
} // namespace qv::game
