#pragma once
// Field-by-field reading of the content data files (tracks, grid, cars) with messages that name the
// file and the field, so a designer's typo reads as "map03.json: points[5][3]: width must be
// positive", never as a crash. Internal to the content loaders' .cpp files.

#include "engine/core/Math.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace qv::game {

class DataFileReader {
public:
    explicit DataFileReader(std::string_view source) : _source(source) {}

    /// Parses `text` into `out`; false (with the parser's message) when it is not JSON.
    bool Parse(std::string_view text, nlohmann::json& out);
    /// Records the first failure; always returns false.
    bool Fail(std::string_view where, std::string_view what);
    const std::string& error() const { return _error; }

    /// A finite number at `obj[key]`. Absent: false with "missing" unless `optional`, which keeps `out`.
    bool Number(const nlohmann::json& obj, const char* key, std::string_view where, float& out,
                bool optional = false);
    bool Integer(const nlohmann::json& obj, const char* key, std::string_view where, int& out,
                 bool optional = false);
    bool String(const nlohmann::json& obj, const char* key, std::string_view where, std::string& out,
                bool optional = false);
    /// An array of three numbers (a colour or a vector).
    bool Vector3(const nlohmann::json& obj, const char* key, std::string_view where, Vec3& out,
                 bool optional = false);
    /// A finite number as an array element.
    bool Element(const nlohmann::json& array, size_t index, std::string_view where, float& out);

private:
    std::string _source;
    std::string _error;
};

/// Reads a whole file; false with a message when it cannot be opened.
bool ReadDataFile(const std::string& path, std::string& text, std::string& error);

} // namespace qv::game
