/*
 * Hands each line to every live capture, then prints it to stderr if its level reaches the
 * threshold. Captures enter a shared list when constructed and leave it when destroyed, both under
 * gCaptureMutex. Write takes that mutex first and each capture's own second; the capture's read
 * methods take only their own, so the two locks are never taken in the opposite order.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>

namespace qv {
namespace {

std::mutex gCaptureMutex;
std::vector<LogCapture*> gCaptures;
std::atomic<LogLevel> gLevel{LogLevel::Info};

spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("quorvel");
        l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        // The logger lets everything through, so gLevel alone decides what is printed.
        l->set_level(spdlog::level::trace);
        return l;
    }();
    return *logger;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return spdlog::level::debug;
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
        case LogLevel::Off:
            return spdlog::level::off;
    }
    return spdlog::level::info;
}

} // namespace

void Log::Write(LogLevel level, std::string_view text) {
    {
        std::lock_guard lock(gCaptureMutex);
        for (LogCapture* c : gCaptures) {
            std::lock_guard inner(c->_mutex);
            c->_lines.push_back({level, std::string(text)});
        }
    }
    // Tested after the captures have the line, so the threshold never hides anything from them.
    // Off is the highest level and would pass any threshold, hence the second test.
    if (level >= gLevel.load() && level != LogLevel::Off)
        Logger().log(ToSpd(level), "{}", text);
}

void Log::SetLevel(LogLevel level) {
    gLevel = level;
}
LogLevel Log::GetLevel() {
    return gLevel;
}

// The match is exact and case-sensitive, and `out` keeps its value when nothing matches.
bool Log::ParseLevel(std::string_view name, LogLevel& out) {
    static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
        {"debug", LogLevel::Debug}, {"info", LogLevel::Info}, {"warning", LogLevel::Warning},
        {"error", LogLevel::Error}, {"off", LogLevel::Off},
    };
    for (auto& [n, l] : kNames) {
        if (n == name) {
            out = l;
            return true;
        }
    }
    return false;
}

LogCapture::LogCapture() {
    std::lock_guard lock(gCaptureMutex);
    gCaptures.push_back(this);
}

LogCapture::~LogCapture() {
    // Waits for a Write in progress, so no writer still holds a pointer to this capture once it is
    // gone.
    std::lock_guard lock(gCaptureMutex);
    gCaptures.erase(std::remove(gCaptures.begin(), gCaptures.end(), this), gCaptures.end());
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(_mutex);
    // A copy, so the caller can walk it while other threads go on logging.
    return _lines;
}

bool LogCapture::Contains(std::string_view text, LogLevel minLevel) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_lines.begin(), _lines.end(), [&](const LogLine& l) {
        return l.level >= minLevel && l.text.find(text) != std::string::npos;
    });
}

int LogCapture::Count(LogLevel level) const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(
        std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& l) { return l.level == level; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

} // namespace qv
