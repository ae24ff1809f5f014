#pragma once
// Checks of the engine and the game.
//
//   QV_CHECK(cond, "format", args...)            when cond is false: a warning naming the source file
//                                                and line, then `return;` from the calling function
//   QV_CHECK_OR(cond, value, "format", args...)  the same, then `return value;`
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

void CheckFailed(std::string_view file, int line, const std::string& message);
[[noreturn]] void AssertFailed(std::string_view file, int line, std::string_view condition);

} // namespace qv::detail

#define QV_CHECK_OR(cond, value, ...)                                                                        \
    do {                                                                                                     \
        if (!(cond)) [[unlikely]] {                                                                          \
            ::qv::detail::CheckFailed(__FILE__, __LINE__, fmt::format(__VA_ARGS__));                         \
            return value;                                                                                    \
        }                                                                                                    \
    } while (false)

#define QV_CHECK(cond, ...) QV_CHECK_OR(cond, , __VA_ARGS__)

#ifdef NDEBUG
#define QV_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#else
#define QV_ASSERT(cond)                                                                                      \
    ((cond) ? static_cast<void>(0) : ::qv::detail::AssertFailed(__FILE__, __LINE__, #cond))
#endif
