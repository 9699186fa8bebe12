/*
 * Turns manifest text into an UpdateManifest: it parses the JSON, then copies fields out through
 * the shared field helpers. Only presence and JSON types are checked here; versions, addresses,
 * digests and signatures are judged later by UpdateTrust::evaluate.
 */
#include "update/update_manifest.h"

#include <nlohmann/json.hpp>

#include "platform/json_fields.h"

namespace tidvane {
namespace {

namespace fields = platform::json_fields;
using nlohmann::json;

UpdateManifest::Asset decodeAsset(const json& value) {
    const json& object = fields::requireObject(value, "pacote da atualização");
    return UpdateManifest::Asset{
        .name = fields::requireString(object, "name"),
        .platform = fields::requireString(object, "platform"),
        .size = fields::requireInt64(object, "size"),
        .sha256 = fields::requireString(object, "sha256"),
        .url = fields::requireString(object, "url"),
        .signature = fields::requireString(object, "signature"),
    };
}

}  // namespace

UpdateManifest UpdateManifest::decode(std::string_view text) {
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions turned off, the parser reports bad text as a discarded value. It has to be
    // caught before a field is read, so that the caller gets a JsonDecodingError.
    if (document.is_discarded()) {
        throw platform::JsonDecodingError("O manifesto de atualização não é um JSON válido.");
    }
    const json& object = fields::requireObject(document, "manifesto de atualização");
    UpdateManifest manifest;
    manifest.schema = fields::requireInt64(object, "schema");
    manifest.app = fields::requireString(object, "app");
    manifest.version = fields::requireString(object, "version");
    manifest.tagName = fields::optionalString(object, "tag_name");
    manifest.publishedAt = fields::optionalString(object, "published_at");
    manifest.notes = fields::optionalString(object, "notes");
    manifest.pageURL = fields::optionalString(object, "page_url");
    auto assets = object.find("assets");
    if (assets == object.end() || !assets->is_array()) {
        throw platform::JsonDecodingError("A chave \"assets\" está ausente ou não é uma lista.");
    }
    // One asset that fails to decode ends the whole decoding. An empty list is accepted and leaves
    // no candidate for evaluate.
    for (const json& asset : *assets) manifest.assets.push_back(decodeAsset(asset));
    return manifest;
}

}  // namespace tidvane
