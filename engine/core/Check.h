#pragma once
// Checks of the engine and the game.
//
//   QV_CHECK(cond, "format", args...)            when cond is false: a warning naming the source file
//                                                and line, then `return;` from the calling function
//   QV_CHECK_OR(cond, value, "format", args...)  the same, then `return value;`
//   QV_CHECK_ERR(cond, ...), QV_CHECK_ERR_OR(cond, value, ...)
//                                                the same at error level, for what leaves a feature
//                                                without what it needs (a missing map, a scene part)
//   QV_ASSERT(cond)                               debug builds: a precondition only a bug can break;
//                                                when false, an error with file and line, then abort.
//                                                Release builds (NDEBUG) compile it out.
//
// QV_CHECK is for what outside input or a designer's data can get wrong (a missing template, a bad
// saved index): the game says where and carries on. QV_ASSERT is for what only our own code can get
// wrong (a handle's slot out of its table, a component read before it joined an object). Files are named
// from the project's root (the build maps __FILE__'s prefix away).

#include "engine/core/Log.h"

#include <string>
#include <string_view>

namespace qv::detail {

void CheckFailed(LogLevel level, std::string_view file, int line, const std::string& message);
[[noreturn]] void AssertFailed(std::string_view file, int line, std::string_view condition);

} // namespace qv::detail

#define QV_CHECK_AT_OR(level, cond, value, ...)                                                              \
    do {                                                                                                     \
        if (!(cond)) [[unlikely]] {                                                                          \
            ::qv::detail::CheckFailed(level, __FILE__, __LINE__, fmt::format(__VA_ARGS__));                  \
            return value;                                                                                    \
        }                                                                                                    \
    } while (false)

#define QV_CHECK_OR(cond, value, ...) QV_CHECK_AT_OR(::qv::LogLevel::Warning, cond, value, __VA_ARGS__)
#define QV_CHECK(cond, ...) QV_CHECK_AT_OR(::qv::LogLevel::Warning, cond, , __VA_ARGS__)
#define QV_CHECK_ERR_OR(cond, value, ...) QV_CHECK_AT_OR(::qv::LogLevel::Error, cond, value, __VA_ARGS__)
#define QV_CHECK_ERR(cond, ...) QV_CHECK_AT_OR(::qv::LogLevel::Error, cond, , __VA_ARGS__)

#ifdef NDEBUG
#define QV_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#else
#define QV_ASSERT(cond)                                                                                      \
    ((cond) ? static_cast<void>(0) : ::qv::detail::AssertFailed(__FILE__, __LINE__, #cond))
#endif
