#pragma once

// Strict readers of the fields of a decoded JSON object, shared by the
// records that are stored or exchanged as JSON. A required key must be present with a value of its type; an
// optional key may be missing or null. Every failure throws JsonDecodingError
// with a readable Portuguese description naming the key.

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tidvane::platform {

class JsonDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_fields {

// The value must be a JSON object; `what` names the record in the message.
const nlohmann::json& requireObject(const nlohmann::json& value, std::string_view what);

std::string requireString(const nlohmann::json& object, const char* key);
// Any JSON number.
double requireNumber(const nlohmann::json& object, const char* key);
// A whole number within the range of the type; a fractional value fails.
std::int64_t requireInt64(const nlohmann::json& object, const char* key);
std::uint64_t requireUInt64(const nlohmann::json& object, const char* key);
bool requireBool(const nlohmann::json& object, const char* key);
std::vector<std::string> requireStringList(const nlohmann::json& object, const char* key);
std::set<std::string> requireStringSet(const nlohmann::json& object, const char* key);

// Missing or null: absent. Present with another type: JsonDecodingError.
std::optional<std::string> optionalString(const nlohmann::json& object, const char* key);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> optionalInt64(const nlohmann::json& object, const char* key);
std::optional<std::vector<std::string>> optionalStringList(const nlohmann::json& object, const char* key);

// Any JSON number read the lenient way outside tools' replies are read: a
// fraction cut toward zero, a value beyond the range held at its ends.
// Nothing when the value is no number.
std::optional<std::int64_t> numberAsInt64(const nlohmann::json& value);

}  // namespace json_fields
}  // namespace tidvane::platform
