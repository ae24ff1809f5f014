/*
 * Reads a data file into text, parses it as JSON and checks it one field at a time. Every check
 * returns a bool, so callers can chain them with && and stop at the first problem, whose message
 * stays in the reader. The field readers write their output only after the value has passed all
 * tests, so a default survives a failed or absent optional field.
 */
#include "game/content/track/DataFileReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

namespace qv::game {

using nlohmann::json;

bool ReadDataFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the file";
        return false;
    }
    // An empty file is not an error at this point: it yields empty text, which Parse then rejects
    // as not valid JSON.
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    text = buffer.str();
    return true;
}

bool DataFileReader::Parse(std::string_view text, json& out) {
    // The parser reports errors by throwing; this is the one place that catches it, at the file edge.
    try {
        out = json::parse(text);
    } catch (const json::parse_error& e) {
        return Fail("", std::string("not valid JSON (") + e.what() + ")");
    }
    // The field readers look values up by key, so an array or a bare number at the top is turned
    // away here.
    if (!out.is_object())
        return Fail("", "the top level must be an object");
    return true;
}

bool DataFileReader::Fail(std::string_view where, std::string_view what) {
    // Later failures leave the first message standing, so callers may go on calling Fail without
    // hiding the original cause.
    if (_error.empty()) {
        _error = _source + ": ";
        if (!where.empty())
            _error += std::string(where) + ": ";
        _error += what;
    }
    return false;
}

// "palette" and "fogDensity" give "palette.fogDensity"; an empty `where` gives the key alone.
static std::string Join(std::string_view where, const char* key) {
    return where.empty() ? std::string(key) : std::string(where) + "." + key;
}

bool DataFileReader::Number(const json& obj, const char* key, std::string_view where, float& out,
                            bool optional) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return optional ? true : Fail(Join(where, key), "missing");
    if (!it->is_number())
        return Fail(Join(where, key), "must be a number");
    // The limit is tested in double, before narrowing to float; 1e7 itself passes.
    const double v = it->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 1e7)
        return Fail(Join(where, key), "out of range");
    out = static_cast<float>(v);
    return true;
}

bool DataFileReader::Integer(const json& obj, const char* key, std::string_view where, int& out,
                             bool optional) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return optional ? true : Fail(Join(where, key), "missing");
    // The JSON type decides, not the value: 3 is accepted, 3.0 is stored as a floating-point
    // number and refused.
    if (!it->is_number_integer())
        return Fail(Join(where, key), "must be a whole number");
    // Tested in 64 bits before narrowing, so 1000000000 passes and 1000000001 is reported instead
    // of being cut down to an int.
    const auto v = it->get<int64_t>();
    if (v < -1000000000 || v > 1000000000)
        return Fail(Join(where, key), "out of range");
    out = static_cast<int>(v);
    return true;
}

bool DataFileReader::String(const json& obj, const char* key, std::string_view where, std::string& out,
                            bool optional) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return optional ? true : Fail(Join(where, key), "missing");
    if (!it->is_string())
        return Fail(Join(where, key), "must be a string");
    out = it->get<std::string>();
    return true;
}

bool DataFileReader::Vector3(const json& obj, const char* key, std::string_view where, Vec3& out,
                             bool optional) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return optional ? true : Fail(Join(where, key), "missing");
    if (!it->is_array() || it->size() != 3)
        return Fail(Join(where, key), "must be an array of 3 numbers");
    // Collected in a local first, so a bad third element does not leave `out` half written.
    Vec3 v;
    for (size_t i = 0; i < 3; ++i)
        if (!Element(*it, i, Join(where, key), v[static_cast<int>(i)]))
            return false;
    out = v;
    return true;
}

// `index` must lie inside the array, because the const operator[] does not check it; callers test
// the size beforehand.
bool DataFileReader::Element(const json& array, size_t index, std::string_view where, float& out) {
    const json& e = array[index];
    const std::string at = std::string(where) + "[" + std::to_string(index) + "]";
    if (!e.is_number())
        return Fail(at, "must be a number");
    const double v = e.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 1e7)
        return Fail(at, "out of range");
    out = static_cast<float>(v);
    return true;
}

} // namespace qv::game
