/*
 * Turns a read request into JSON text and back, and puts its paths in standard form. Encoding
 * builds one JSON object and dumps it; decoding parses the bytes, then converts key by key and
 * throws at the first value that does not fit. The two directions share nothing but the key names,
 * written out on both sides, so a key must change in both at once. Path lists may carry names that
 * are not UTF-8, by way of a second list of positions that the reader uses to undo the encoding.
 * Standardizing is a step of its own, which neither encoding nor decoding performs.
 */
#include "readcore/read_request.h"

#include <array>

#include <nlohmann/json.hpp>

#include "model/enum_table.h"
#include "platform/file_url.h"
#include "platform/json_fields.h"
#include "readcore/json_line.h"

namespace tidvane {

using nlohmann::json;

namespace {

struct ReadModeRow {
    ReadMode value;
    std::string_view rawValue;
};

constexpr std::array<ReadModeRow, 8> kReadModes{{
    {ReadMode::plain, "plain"},
    {ReadMode::list, "list"},
    {ReadMode::repositories, "repositories"},
    {ReadMode::artifacts, "artifacts"},
    {ReadMode::duplicates, "duplicates"},
    {ReadMode::largeFiles, "largeFiles"},
    {ReadMode::hash, "hash"},
    {ReadMode::summary, "summary"},
}};
// Stops the build when the rows stray from the enum's order, so a new mode needs its row at the
// matching place.
static_assert(enum_table::inDeclarationOrder(kReadModes));

// A NUL byte ends a path for the system: the file opened would be another
// one than the request names.
void refuseNul(const std::string& path, const char* key) {
    if (path.find('\0') != std::string::npos) {
        throw platform::JsonDecodingError(std::string("Valor inválido para a chave \"") + key +
                                          "\": caminho com caractere nulo.");
    }
}

// `expected` is set into a Portuguese sentence after "esperado", so callers pass a Portuguese noun
// phrase.
[[noreturn]] void fail(const char* key, const char* expected) {
    throw platform::JsonDecodingError(std::string("Valor inválido para a chave \"") + key + "\": esperado " +
                                      expected + ".");
}

std::string requirePath(const json& object, const char* key) {
    std::string path = platform::json_fields::requireString(object, key);
    refuseNul(path, key);
    return path;
}

// A name in another encoding cannot be JSON text: such a path is written
// percent-encoded and its place listed under `encodedKey`, so it comes back
// byte for byte and never costs the other paths their run.
void putPathList(json& object, const char* key, const char* encodedKey, const std::vector<std::string>& paths) {
    json texts = json::array();
    json encoded = json::array();
    for (const std::string& path : paths) {
        if (json_line::isValidUtf8(path)) {
            // Written as it stands, even when it holds a "%": its position is not listed, so the
            // reader will not decode it.
            texts.push_back(path);
        } else {
            // Taken before the push, so the size is the index this path is about to get: with only
            // the second of three paths not UTF-8, the list becomes [1].
            encoded.push_back(texts.size());
            texts.push_back(platform::percentEncodePath(path));
        }
    }
    object[key] = std::move(texts);
    // Left out when every path was UTF-8; the reader takes a missing or null list as nothing to
    // decode.
    if (!encoded.empty()) object[encodedKey] = std::move(encoded);
}

std::optional<std::vector<std::string>> optionalPathList(const json& object, const char* key,
                                                         const char* encodedKey) {
    std::optional<std::vector<std::string>> paths = platform::json_fields::optionalStringList(object, key);
    // Without the path list the positions are not looked at, whatever they hold.
    if (!paths) return paths;
    if (auto found = object.find(encodedKey); found != object.end() && !found->is_null()) {
        if (!found->is_array()) fail(encodedKey, "uma lista de posições");
        for (const json& index : *found) {
            // The type is tested before the conversion, so -1, 1.5 or "1" is refused instead of
            // being turned into some index. With three paths, 0 to 2 pass and 3 fails.
            if (!index.is_number_unsigned() || index.get<std::size_t>() >= paths->size()) {
                fail(encodedKey, "uma lista de posições");
            }
            std::string& path = (*paths)[index.get<std::size_t>()];
            auto decoded = platform::percentDecode(path);
            if (!decoded) fail(encodedKey, "caminhos codificados");
            path = std::move(*decoded);
        }
    }
    // Checked only after decoding, since an encoded path can hide a NUL as "%00" that its JSON
    // text does not show.
    for (const std::string& path : *paths) refuseNul(path, key);
    return paths;
}

}  // namespace

std::string_view rawValue(ReadMode mode) { return enum_table::rowOf(kReadModes, mode).rawValue; }

ReadMode readModeFromRawValue(std::string_view text) {
    return enum_table::parse(kReadModes, &ReadModeRow::rawValue, text).value_or(ReadMode::plain);
}

// Works on its own copy and leaves `journal` as given.
ReadRequest withStandardPaths(ReadRequest request) {
    request.root = platform::standardizePath(request.root);
    for (std::string& priority : request.priorities) priority = platform::standardizePath(priority);
    if (request.targets) {
        for (std::string& target : *request.targets) target = platform::standardizePath(target);
    }
    if (request.roots) {
        for (std::string& root : *request.roots) root = platform::standardizePath(root);
    }
    return request;
}

json toJson(const ReadRequest& request) {
    json object = {
        {"root", request.root},
        {"journal", request.journal},
        {"mode", rawValue(request.mode)},
        {"seconds", request.seconds},
        {"maxEntries", request.maxEntries},
        {"sensitiveNames", request.sensitiveNames},
        {"priorities", request.priorities},
    };
    // The optional keys are written only when set, so absence survives the trip; a list that is
    // present but empty is still written, as [].
    if (request.targets) putPathList(object, "targets", "encodedTargets", *request.targets);
    if (request.rootSeconds) object["rootSeconds"] = *request.rootSeconds;
    if (request.threads) object["threads"] = *request.threads;
    if (request.roots) putPathList(object, "roots", "encodedRoots", *request.roots);
    return object;
}

ReadRequest readRequestFromJson(const json& value) {
    using namespace platform::json_fields;
    const json& object = requireObject(value, "pedido de leitura");
    ReadRequest request;
    request.root = requirePath(object, "root");
    request.journal = requirePath(object, "journal");
    // An unknown mode name does not fail the request, it reads as `plain`.
    request.mode = readModeFromRawValue(requireString(object, "mode"));
    request.seconds = requireNumber(object, "seconds");
    request.maxEntries = requireInt64(object, "maxEntries");
    request.sensitiveNames = requireStringSet(object, "sensitiveNames");
    request.priorities = requireStringList(object, "priorities");
    request.targets = optionalPathList(object, "targets", "encodedTargets");
    request.rootSeconds = optionalNumber(object, "rootSeconds");
    request.threads = optionalInt64(object, "threads");
    request.roots = optionalPathList(object, "roots", "encodedRoots");
    return request;
}

std::string encodeReadRequest(const ReadRequest& request) { return toJson(request).dump(); }

ReadRequest decodeReadRequest(std::string_view bytes) {
    // With exceptions off, a syntax error gives a discarded value, so callers see
    // JsonDecodingError here too and not the library's own parse error.
    json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        throw platform::JsonDecodingError("O pedido de leitura não é um JSON válido.");
    }
    return readRequestFromJson(value);
}

}  // namespace tidvane
