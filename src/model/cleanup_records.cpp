/*
 * Converts cleanup results, activities, trash receipts and history entries to JSON text and back.
 * encodeRecords picks the encode overload for the record type, collects the objects in an array,
 * and writes it compactly with escaped slashes. decodeRecords parses the text and decodes each
 * element separately, so an element that fails with JsonDecodingError is only counted and the
 * others are kept. A key added to an encode overload needs its counterpart in the matching decode.
 * The code also adds up the bytes a set of rows freed and hashes history records.
 */
#include "model/cleanup_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/file_url.h"
#include "platform/json_fields.h"

namespace tidvane {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;  // keeps the keys in field order

// Dates beyond about 250 years from 2001 do not fit the clock's nanoseconds.
constexpr double kLargestReferenceSeconds = 8.0e9;
// Whole seconds are written as integers ("0", not "0.0") up to where doubles stay exact.
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

// ---- encoding ----

ordered_json encodeDate(platform::Date date) {
    double seconds = platform::toReferenceSeconds(date);
    // The range is tested before the cast because converting a double that doesn't fit the integer
    // type is undefined. A date at 12.0 seconds is written as 12, one at 12.5 stays 12.5.
    if (std::trunc(seconds) == seconds && std::fabs(seconds) < kLargestExactInteger) {
        return static_cast<std::int64_t>(seconds);
    }
    return seconds;
}

// Uses the JSON library as the validator: dump, with its default strict error handling, throws
// type_error on a string that is not valid UTF-8.
bool isUtf8(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

ordered_json encode(const CleanupResultRow& row) {
    ordered_json object{
        {"id", row.id}, {"title", row.title}, {"success", row.success}, {"message", row.message}};
    // The id names a file that the undo and the history match byte for byte.
    if (!isUtf8(row.id)) object["idBytes"] = platform::percentEncodePath(row.id);
    if (row.partial)
        object["partial"] = ordered_json{{"entries", row.partial->entries}, {"bytes", row.partial->bytes}};
    // Zero is left out, and decode then leaves the field at its default.
    if (row.freedBytes != 0) object["freedBytes"] = row.freedBytes;
    return object;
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

// Both URL members hold plain paths in memory and become file URLs only in the JSON; readFileUrl
// turns them back into paths.
ordered_json encode(const TrashReceipt& receipt) {
    ordered_json object{
        {"id", receipt.id.text()},
        {"originalURL", platform::fileUrlFromPath(receipt.originalURL)},
        {"trashURL", platform::fileUrlFromPath(receipt.trashURL)},
        {"date", encodeDate(receipt.date)},
        {"sizeBytes", receipt.sizeBytes},
        {"channelTitle", receipt.channelTitle},
    };
    if (receipt.identity) {
        object["identity"] = ordered_json{{"device", receipt.identity->device},
                                          {"inode", receipt.identity->inode},
                                          {"stamp", receipt.identity->stamp}};
    }
    return object;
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
    // The extra eighth is only an estimate; text with more slashes than that still works, at the
    // cost of a reallocation.
    escaped.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // "a/b" becomes "a\/b". JSON defines that escape as a plain slash, so the parser undoes it
        // and decoding needs no step of its own.
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// ---- decoding ----

using platform::json_fields::requireBool;
using platform::json_fields::requireInt64;
using platform::json_fields::requireNumber;
using platform::json_fields::requireObject;
using platform::json_fields::requireString;

// Throws the exception type that decodeRecords catches, so a bad value costs the element it is in
// and not the whole list.
[[noreturn]] void fail(const char* key, const char* what) {
    throw platform::JsonDecodingError(std::string("Valor inválido para a chave \"") + key +
                                      "\": esperava-se " + what + ".");
}

platform::Date dateFromSeconds(double seconds, const char* key) {
    // Written as a negated "within range" so that NaN fails too: every comparison with NaN is
    // false, and a plain "greater than" test would let it through.
    if (!(std::fabs(seconds) <= kLargestReferenceSeconds)) fail(key, "uma data dentro do intervalo");
    return platform::fromReferenceSeconds(seconds);
}

platform::Date readDate(const json& object, const char* key) {
    return dateFromSeconds(requireNumber(object, key), key);
}

// A missing date is fine, but one that is present and out of range still fails the record.
std::optional<platform::Date> readOptionalDate(const json& object, const char* key) {
    auto seconds = platform::json_fields::optionalNumber(object, key);
    if (!seconds) return std::nullopt;
    return dateFromSeconds(*seconds, key);
}

platform::Uuid readUuid(const json& object, const char* key) {
    auto uuid = platform::Uuid::parse(requireString(object, key));
    if (!uuid) fail(key, "um UUID");
    return *uuid;
}

std::string readFileUrl(const json& object, const char* key) {
    auto path = platform::pathFromFileUrl(requireString(object, key));
    if (!path) fail(key, "uma URL de arquivo");
    return *path;
}

// The unused second parameter selects the overload, since functions can't be overloaded on their
// return type alone.
CleanupResultRow decode(const json& value, std::type_identity<CleanupResultRow>) {
    const json& object = requireObject(value, "resultado");
    std::string id = requireString(object, "id");
    // When present, these bytes replace "id", in which the invalid ones were written as U+FFFD and
    // can't be recovered. "id" is still required either way.
    if (auto bytes = platform::json_fields::optionalString(object, "idBytes")) {
        auto decoded = platform::percentDecode(*bytes);
        if (!decoded) fail("idBytes", "um texto codificado");
        id = std::move(*decoded);
    }
    CleanupResultRow row{
        std::move(id),
        requireString(object, "title"),
        requireBool(object, "success"),
        requireString(object, "message"),
    };
    // A null counts as missing, but an object that is present must hold both figures.
    if (auto partial = object.find("partial"); partial != object.end() && !partial->is_null()) {
        const json& fields = requireObject(*partial, "remoção parcial");
        row.partial = PartialRemoval{requireInt64(fields, "entries"), requireInt64(fields, "bytes")};
    }
    if (auto freed = object.find("freedBytes"); freed != object.end() && !freed->is_null())
        row.freedBytes = requireInt64(object, "freedBytes");
    return row;
}

// A single bad row throws out of this loop and fails the activity around it: with five rows and
// one unreadable, the activity counts as one unreadable record and none of its rows are kept.
std::vector<CleanupResultRow> readRows(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) fail(key, "uma lista");
    const json& value = *found;
    std::vector<CleanupResultRow> rows;
    rows.reserve(value.size());
    for (const json& element : value) rows.push_back(decode(element, std::type_identity<CleanupResultRow>{}));
    return rows;
}

CleanupActivity decode(const json& value, std::type_identity<CleanupActivity>) {
    const json& object = requireObject(value, "atividade");
    // The values fill the members by position, so their order must follow the struct's. Swapping
    // two of the same type, such as freeBefore and freeAfter, would still compile.
    return {
        readUuid(object, "id"),
        readDate(object, "date"),
        requireString(object, "title"),
        requireString(object, "destination"),
        readRows(object, "rows"),
        requireInt64(object, "freeBefore"),
        requireInt64(object, "freeAfter"),
        requireString(object, "note"),
        readOptionalDate(object, "restoredAt"),
    };
}

TrashReceipt decode(const json& value, std::type_identity<TrashReceipt>) {
    const json& object = requireObject(value, "recibo da Lixeira");
    TrashReceipt receipt{
        readUuid(object, "id"),   readFileUrl(object, "originalURL"), readFileUrl(object, "trashURL"),
        readDate(object, "date"), requireInt64(object, "sizeBytes"),  requireString(object, "channelTitle"),
    };
    // Receipts without an identity, or with a null one, are accepted and leave it unset; an
    // incomplete identity fails the whole receipt.
    auto identity = object.find("identity");
    if (identity != object.end() && !identity->is_null()) {
        const json& fields = requireObject(*identity, "identidade");
        receipt.identity = platform::FileIdentity{requireInt64(fields, "device"),
                                                  platform::json_fields::requireUInt64(fields, "inode"),
                                                  requireInt64(fields, "stamp")};
    }
    return receipt;
}

CleanupHistoryRecord decode(const json& value, std::type_identity<CleanupHistoryRecord>) {
    const json& object = requireObject(value, "histórico");
    // Every key is required. A field added later should be read as optional, or entries stored
    // without it would all count as unreadable.
    return {
        readUuid(object, "id"),
        readDate(object, "date"),
        requireString(object, "channelTitle"),
        requireInt64(object, "freedBytes"),
        requireInt64(object, "itemsCount"),
    };
}

}  // namespace

std::int64_t freedBytesOf(const std::vector<CleanupResultRow>& rows) {
    std::int64_t freed = 0;
    for (const auto& row : rows) {
        // A refused row freed nothing, whatever it carries; a row removed in
        // part stored before rows carried their figure freed what went of it.
        if (!row.success) continue;
        // The row's own figure wins: 300 with a partial removal of 120 adds 300. With no figure,
        // the partial 120 is added, a negative partial count adds 0, and a row with neither adds
        // 0.
        freed += row.freedBytes > 0 ? row.freedBytes : row.partial ? std::max<std::int64_t>(row.partial->bytes, 0) : 0;
    }
    return freed;
}

template <class Record>
std::string encodeRecords(const std::vector<Record>& records) {
    // Created as an array explicitly because a default JSON value is null: an empty list must be
    // written as "[]", since decodeRecords would report "null" as malformed.
    ordered_json array = ordered_json::array();
    for (const Record& record : records) array.push_back(encode(record));
    // A title taken from a file name may hold bytes that are not UTF-8; they
    // become U+FFFD rather than costing the whole list.
    return withEscapedSlashes(array.dump(-1, ' ', false, json::error_handler_t::replace));
}

template <class Record>
DecodedRecords<Record> decodeRecords(std::string_view text) {
    DecodedRecords<Record> result;
    // With exceptions off, text that doesn't parse gives a discarded value, which is not an array.
    // Broken or empty text and valid JSON with another root therefore all end up as malformed.
    json array = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!array.is_array()) {
        result.malformed = true;
        return result;
    }
    result.records.reserve(array.size());
    for (const json& element : array) {
        // Three elements with a bad second one give two records, in their stored order, and an
        // unreadable count of 1. Exceptions of other types are not caught and leave the function.
        try {
            result.records.push_back(decode(element, std::type_identity<Record>{}));
        } catch (const platform::JsonDecodingError&) {
            ++result.unreadable;
        }
    }
    return result;
}

// The templates are defined in this source file, so other sources can link only to the
// instantiations listed here. A new record type needs an encode and a decode overload plus one
// line in each group.
template std::string encodeRecords(const std::vector<CleanupResultRow>&);
template std::string encodeRecords(const std::vector<CleanupActivity>&);
template std::string encodeRecords(const std::vector<TrashReceipt>&);
template std::string encodeRecords(const std::vector<CleanupHistoryRecord>&);
template DecodedRecords<CleanupResultRow> decodeRecords(std::string_view);
template DecodedRecords<CleanupActivity> decodeRecords(std::string_view);
template DecodedRecords<TrashReceipt> decodeRecords(std::string_view);
template DecodedRecords<CleanupHistoryRecord> decodeRecords(std::string_view);

}  // namespace tidvane

// Equal records must hash alike, so a member may be mixed in only if equality compares it as well.
std::size_t std::hash<tidvane::CleanupHistoryRecord>::operator()(
    const tidvane::CleanupHistoryRecord& record) const noexcept {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) {
        // The shifted copies of the seed make the result depend on the order of the calls, so two
        // records with freedBytes and itemsCount exchanged will generally hash differently.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (std::uint8_t byte : record.id.bytes()) combine(byte);
    // Uses the clock's full tick count, so dates that differ by less than a second are told apart.
    combine(std::hash<std::int64_t>{}(record.date.time_since_epoch().count()));
    combine(std::hash<std::string>{}(record.channelTitle));
    combine(std::hash<std::int64_t>{}(record.freedBytes));
    combine(std::hash<std::int64_t>{}(record.itemsCount));
    return seed;
}
