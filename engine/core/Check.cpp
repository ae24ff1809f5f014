/*
 * Reports failed checks to the log with file and line; a failed check returns to its caller, a
 * failed assertion aborts.
 */
#include "engine/core/Check.h"

#include <cstdlib>

namespace qv::detail {

void CheckFailed(LogLevel level, std::string_view file, int line, const std::string& message) {
    Log::Write(level, fmt::format("{}:{}: {}", file, line, message));
}

void AssertFailed(std::string_view file, int line, std::string_view condition) {
    Log::Error("{}:{}: assertion failed: {}", file, line, condition);
    std::abort();
}

} // namespace qv::detail
