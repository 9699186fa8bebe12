#include "model/cleanup_records.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/file_url.h"

namespace tidvane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;  // keeps the keys in field order

class RecordDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Dates beyond about 250 years from 2001 do not fit the clock's nanoseconds.
constexpr double kLargestReferenceSeconds = 8.0e9;
// Whole seconds are written as integers ("0", not "0.0") up to where doubles stay exact.
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

// ---- encoding ----

ordered_json encodeDate(platform::Date date) {
    double seconds = platform::toReferenceSeconds(date);
    if (std::trunc(seconds) == seconds && std::fabs(seconds) < kLargestExactInteger) {
        return static_cast<std::int64_t>(seconds);
    }
    return seconds;
}

ordered_json encode(const CleanupResultRow& row) {
    return {{"id", row.id}, {"title", row.title}, {"success", row.success}, {"message", row.message}};
}

ordered_json encode(const CleanupActivity& activity) {
    ordered_json rows = ordered_json::array();
    for (const auto& row : activity.rows) rows.push_back(encode(row));
    ordered_json object{
        {"id", activity.id.text()},        {"date", encodeDate(activity.date)},
        {"title", activity.title},         {"destination", activity.destination},
        {"rows", std::move(rows)},         {"freeBefore", activity.freeBefore},
        {"freeAfter", activity.freeAfter}, {"note", activity.note},
    };
    if (activity.restoredAt) object["restoredAt"] = encodeDate(*activity.restoredAt);
    return object;
}

ordered_json encode(const TrashReceipt& receipt) {
    return {
        {"id", receipt.id.text()},
        {"originalURL", platform::fileUrlFromPath(receipt.originalURL)},
        {"trashURL", platform::fileUrlFromPath(receipt.trashURL)},
        {"date", encodeDate(receipt.date)},
        {"sizeBytes", receipt.sizeBytes},
        {"channelTitle", receipt.channelTitle},
    };
}

ordered_json encode(const CleanupHistoryRecord& record) {
    return {
        {"id", record.id.text()},
        {"date", encodeDate(record.date)},
        {"channelTitle", record.channelTitle},
        {"freedBytes", record.freedBytes},
        {"itemsCount", record.itemsCount},
    };
}

// Compact JSON never holds "/" outside strings, so escaping every one is safe.
std::string withEscapedSlashes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// ---- decoding ----

const json& required(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw RecordDecodingError(std::string("missing key ") + key);
    return *it;
}

void expect(bool condition, const char* key, const char* what) {
    if (!condition) throw RecordDecodingError(std::string(key) + " is not " + what);
}

std::string readString(const json& object, const char* key) {
    const json& value = required(object, key);
    expect(value.is_string(), key, "a string");
    return value.get<std::string>();
}

bool readBool(const json& object, const char* key) {
    const json& value = required(object, key);
    expect(value.is_boolean(), key, "a boolean");
    return value.get<bool>();
}

std::int64_t readInt64(const json& object, const char* key) {
    const json& value = required(object, key);
    expect(value.is_number_integer(), key, "an integer");
    if (value.is_number_unsigned()) {
        expect(value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max(), key,
               "a 64-bit integer");
    }
    return value.get<std::int64_t>();
}

platform::Date decodeDate(const json& value, const char* key) {
    expect(value.is_number(), key, "a number");
    double seconds = value.get<double>();
    expect(std::fabs(seconds) <= kLargestReferenceSeconds, key, "a date in range");
    return platform::fromReferenceSeconds(seconds);
}

platform::Date readDate(const json& object, const char* key) {
    return decodeDate(required(object, key), key);
}

std::optional<platform::Date> readOptionalDate(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return decodeDate(*it, key);
}

platform::Uuid readUuid(const json& object, const char* key) {
    auto uuid = platform::Uuid::parse(readString(object, key));
    expect(uuid.has_value(), key, "a UUID");
    return *uuid;
}

std::string readFileUrl(const json& object, const char* key) {
    auto path = platform::pathFromFileUrl(readString(object, key));
    expect(path.has_value(), key, "a file URL");
    return *path;
}

void expectObject(const json& value) {
    if (!value.is_object()) throw RecordDecodingError("record is not an object");
}

CleanupResultRow decode(const json& object, std::type_identity<CleanupResultRow>) {
    expectObject(object);
    return {
        readString(object, "id"),
        readString(object, "title"),
        readBool(object, "success"),
        readString(object, "message"),
    };
}

std::vector<CleanupResultRow> readRows(const json& object, const char* key) {
    const json& value = required(object, key);
    expect(value.is_array(), key, "an array");
    std::vector<CleanupResultRow> rows;
    rows.reserve(value.size());
    for (const json& element : value) rows.push_back(decode(element, std::type_identity<CleanupResultRow>{}));
    return rows;
}

CleanupActivity decode(const json& object, std::type_identity<CleanupActivity>) {
    expectObject(object);
    return {
        readUuid(object, "id"),
        readDate(object, "date"),
        readString(object, "title"),
        readString(object, "destination"),
        readRows(object, "rows"),
        readInt64(object, "freeBefore"),
        readInt64(object, "freeAfter"),
        readString(object, "note"),
        readOptionalDate(object, "restoredAt"),
    };
}

TrashReceipt decode(const json& object, std::type_identity<TrashReceipt>) {
    expectObject(object);
    return {
        readUuid(object, "id"),   readFileUrl(object, "originalURL"), readFileUrl(object, "trashURL"),
        readDate(object, "date"), readInt64(object, "sizeBytes"),     readString(object, "channelTitle"),
    };
}

CleanupHistoryRecord decode(const json& object, std::type_identity<CleanupHistoryRecord>) {
    expectObject(object);
    return {
        readUuid(object, "id"),          readDate(object, "date"),        readString(object, "channelTitle"),
        readInt64(object, "freedBytes"), readInt64(object, "itemsCount"),
    };
}

}  // namespace

template <class Record>
std::string encodeRecords(const std::vector<Record>& records) {
    ordered_json array = ordered_json::array();
    for (const Record& record : records) array.push_back(encode(record));
    // A title taken from a file name may hold bytes that are not UTF-8; they
    // become U+FFFD rather than costing the whole list.
    return withEscapedSlashes(array.dump(-1, ' ', false, json::error_handler_t::replace));
}

template <class Record>
DecodedRecords<Record> decodeRecords(std::string_view text) {
    DecodedRecords<Record> result;
    json array = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!array.is_array()) {
        result.malformed = true;
        return result;
    }
    result.records.reserve(array.size());
    for (const json& element : array) {
        try {
            result.records.push_back(decode(element, std::type_identity<Record>{}));
        } catch (const RecordDecodingError&) {
            ++result.unreadable;
        }
    }
    return result;
}

template std::string encodeRecords(const std::vector<CleanupResultRow>&);
template std::string encodeRecords(const std::vector<CleanupActivity>&);
template std::string encodeRecords(const std::vector<TrashReceipt>&);
template std::string encodeRecords(const std::vector<CleanupHistoryRecord>&);
template DecodedRecords<CleanupResultRow> decodeRecords(std::string_view);
template DecodedRecords<CleanupActivity> decodeRecords(std::string_view);
template DecodedRecords<TrashReceipt> decodeRecords(std::string_view);
template DecodedRecords<CleanupHistoryRecord> decodeRecords(std::string_view);

}  // namespace tidvane

std::size_t std::hash<tidvane::CleanupHistoryRecord>::operator()(
    const tidvane::CleanupHistoryRecord& record) const noexcept {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (std::uint8_t byte : record.id.bytes()) combine(byte);
    combine(std::hash<std::int64_t>{}(record.date.time_since_epoch().count()));
    combine(std::hash<std::string>{}(record.channelTitle));
    combine(std::hash<std::int64_t>{}(record.freedBytes));
    combine(std::hash<std::int64_t>{}(record.itemsCount));
    return seed;
}
