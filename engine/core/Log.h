#pragma once
// Log lines of the game and the engine. Everything goes through spdlog to stderr (stdout is kept for
// machine-readable reports); a LogCapture collects the lines of its lifetime so tests can assert on the
// game's exact warning texts.

#include <fmt/core.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class LogLevel { Debug, Info, Warning, Error, Off };

namespace Log {

void Write(LogLevel level, std::string_view text);
/// Lowest level written to stderr (captures always see every level). Default: Info.
void SetLevel(LogLevel level);
LogLevel GetLevel();
/// Parses "debug", "info", "warning", "error", "off"; false when the name is unknown.
bool ParseLevel(std::string_view name, LogLevel& out);

template <class... A> void Debug(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void Info(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void Warning(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void Error(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}

} // namespace Log

struct LogLine {
    LogLevel level;
    std::string text;
};

/// Collects every log line written while it lives (from any thread). Captures nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    /// True when some line of at least `minLevel` contains `text`.
    bool Contains(std::string_view text, LogLevel minLevel = LogLevel::Debug) const;
    /// Number of lines at `level` exactly.
    int Count(LogLevel level) const;
    void Clear();

private:
    friend void Log::Write(LogLevel, std::string_view);
    mutable std::mutex _mutex;
    std::vector<LogLine> _lines;
};

} // namespace qv
