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
static_assert(enum_table::inDeclarationOrder(kReadModes));

// A NUL byte ends a path for the system: the file opened would be another
// one than the request names.
void refuseNul(const std::string& path, const char* key) {
    if (path.find('\0') != std::string::npos) {
        throw platform::JsonDecodingError(std::string("Valor inválido para a chave \"") + key +
                                          "\": caminho com caractere nulo.");
    }
}

[[noreturn]] void fail(const char* key, const char* expected) {
    throw platform::JsonDecodingError(std::string("Valor inválido para a chave \"") + key + "\": esperado " +
                                      expected + ".");
}

std::string requirePath(const json& object, const char* key) {
    std::string path = platform::json_fields::requireString(object, key);
    refuseNul(path, key);
    return path;
}

}  // namespace

std::string_view rawValue(ReadMode mode) { return enum_table::rowOf(kReadModes, mode).rawValue; }

ReadMode readModeFromRawValue(std::string_view text) {
    return enum_table::parse(kReadModes, &ReadModeRow::rawValue, text).value_or(ReadMode::plain);
}

ReadRequest withStandardPaths(ReadRequest request) {
    request.root = platform::standardizePath(request.root);
    for (std::string& priority : request.priorities) priority = platform::standardizePath(priority);
    if (request.targets) {
        for (std::string& target : *request.targets) target = platform::standardizePath(target);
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
    if (request.targets) {
        // A name in another encoding cannot be JSON text: such a target is
        // written percent-encoded and its place listed, so it comes back
        // byte for byte and never costs the other targets their run.
        json targets = json::array();
        json encoded = json::array();
        for (const std::string& target : *request.targets) {
            if (json_line::isValidUtf8(target)) {
                targets.push_back(target);
            } else {
                encoded.push_back(targets.size());
                targets.push_back(platform::percentEncodePath(target));
            }
        }
        object["targets"] = std::move(targets);
        if (!encoded.empty()) object["encodedTargets"] = std::move(encoded);
    }
    if (request.rootSeconds) object["rootSeconds"] = *request.rootSeconds;
    if (request.threads) object["threads"] = *request.threads;
    return object;
}

ReadRequest readRequestFromJson(const json& value) {
    using namespace platform::json_fields;
    const json& object = requireObject(value, "pedido de leitura");
    ReadRequest request;
    request.root = requirePath(object, "root");
    request.journal = requirePath(object, "journal");
    request.mode = readModeFromRawValue(requireString(object, "mode"));
    request.seconds = requireNumber(object, "seconds");
    request.maxEntries = requireInt64(object, "maxEntries");
    request.sensitiveNames = requireStringSet(object, "sensitiveNames");
    request.priorities = requireStringList(object, "priorities");
    request.targets = optionalStringList(object, "targets");
    if (request.targets) {
        if (auto found = object.find("encodedTargets"); found != object.end() && !found->is_null()) {
            if (!found->is_array()) fail("encodedTargets", "uma lista de posições");
            for (const json& index : *found) {
                if (!index.is_number_unsigned() || index.get<std::size_t>() >= request.targets->size()) {
                    fail("encodedTargets", "uma lista de posições");
                }
                std::string& target = (*request.targets)[index.get<std::size_t>()];
                auto decoded = platform::percentDecode(target);
                if (!decoded) fail("encodedTargets", "caminhos codificados");
                target = std::move(*decoded);
            }
        }
        for (const std::string& target : *request.targets) refuseNul(target, "targets");
    }
    request.rootSeconds = optionalNumber(object, "rootSeconds");
    request.threads = optionalInt64(object, "threads");
    return request;
}

std::string encodeReadRequest(const ReadRequest& request) { return toJson(request).dump(); }

ReadRequest decodeReadRequest(std::string_view bytes) {
    json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        throw platform::JsonDecodingError("O pedido de leitura não é um JSON válido.");
    }
    return readRequestFromJson(value);
}

}  // namespace tidvane
