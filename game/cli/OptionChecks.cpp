/*
 * Builds CLI11 validators that test an option's text during parsing. Each lambda returns an empty
 * string to accept the text or a message to refuse it, and leaves the text unchanged. The numeric
 * ones require std::from_chars to stop exactly at the end.
 */
#include "game/cli/OptionChecks.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qv::game {

CLI::Validator NotEmpty() {
    return CLI::Validator(
        [](std::string& v) { return v.empty() ? std::string("must not be empty") : std::string(); },
        "NOT EMPTY");
}

CLI::Validator WholeNumber(long long lo, long long hi) {
    return CLI::Validator(
        [lo, hi](std::string& v) {
            long long n = 0;
            // With limits 1 to 99, "12abc" stops at the a and is refused, while "100" parses whole
            // but fails n > hi.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi)
                return fmt::format("must be a whole number from {} to {}", lo, hi);
            return std::string();
        },
        fmt::format("{}..{}", lo, hi));
}

CLI::Validator UnsignedNumber() {
    return CLI::Validator(
        [](std::string& v) {
            uint64_t n = 0;
            // For an unsigned type from_chars takes no minus sign, so "-1" is an error, not a huge
            // wrapped value.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size())
                return fmt::format("must be a whole number from 0 to {}", UINT64_MAX);
            return std::string();
        },
        "N>=0");
}

CLI::Validator FiniteNumber(double lo, double hi, const std::string& what) {
    return CLI::Validator(
        [lo, hi, what](std::string& v) {
            double n = 0;
            // from_chars also reads "nan", for which both range comparisons are false, so only
            // isfinite refuses it.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(n) || n < lo ||
                n > hi)
                return fmt::format("must be a number of {} from {} to {}", what, lo, hi);
            return std::string();
        },
        fmt::format("{}..{}", lo, hi));
}

} // namespace qv::game
