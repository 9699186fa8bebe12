/*
 * Turns the engine's disk-usage reply into a typed inventory of images and build-cache records.
 * The public method fetches and checks the reply, then passes each array entry to a reader that
 * either returns a complete candidate or throws through refuse, so a partial list is never
 * returned. Fields that identify an entry or show its use are mandatory, while dates and shared
 * sizes may be missing.
 */
#include <algorithm>

#include "devtools/docker_maintenance.h"
#include "devtools/docker_replies.h"
#include "platform/date.h"
#include "platform/json_fields.h"

namespace tidvane {
namespace {

using namespace docker_detail;
namespace json_fields = platform::json_fields;
using nlohmann::json;

constexpr std::string_view unreadableImage = "Imagem Docker sem identificação ou uso verificável.";
constexpr std::string_view unreadableCache = "Uso de cache Docker não verificado.";

// The pointer borrows from the parsed reply and must not outlive it. A key holding JSON null still
// gives a non-null pointer, so callers check the type as well.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

DockerImageCandidate imageOf(const json& entry) {
    if (entry.empty()) refuse(unreadableImage);
    const json* id = member(entry, "Id");
    if (id == nullptr || !id->is_string() || !isImageID(id->get<std::string>())) refuse(unreadableImage);
    const json* size = member(entry, "Size");
    const json* containers = member(entry, "Containers");
    const auto sizeValue = size ? json_fields::numberAsInt64(*size) : std::nullopt;
    const auto containerCount = containers ? json_fields::numberAsInt64(*containers) : std::nullopt;
    // A negative container count is kept as it is: -1 passes here, and removeImage later refuses
    // it because it accepts only 0.
    if (!sizeValue || !containerCount) refuse(unreadableImage);

    DockerImageCandidate image{.id = id->get<std::string>(),
                               .names = repositoryTagsOf(entry),
                               .size = *sizeValue,
                               .containers = *containerCount};
    if (const json* created = member(entry, "Created"); created && created->is_number()) {
        image.created = platform::fromUnixSeconds(created->get<double>());
    }
    if (const json* shared = member(entry, "SharedSize")) {
        // Missing precision is tolerated here: -1 or an unreadable number becomes 0.
        image.sharedSize = std::max<std::int64_t>(0, json_fields::numberAsInt64(*shared).value_or(0));
    }
    return image;
}

DockerCacheCandidate cacheOf(const json& entry) {
    const json* id = member(entry, "ID");
    const json* inUse = member(entry, "InUse");
    if (id == nullptr || !id->is_string() || !isCacheID(id->get<std::string>()) || inUse == nullptr ||
        !inUse->is_boolean()) {
        refuse(unreadableCache);
    }
    DockerCacheCandidate cache{.id = id->get<std::string>(), .inUse = inUse->get<bool>()};
    // Engines name it LastUsedAt; LastUsed is read where LastUsedAt is absent.
    const json* lastUsed = member(entry, "LastUsedAt");
    // The fallback depends on the key being absent, so a LastUsedAt that is present but not a
    // string leaves the date unset.
    if (lastUsed == nullptr) lastUsed = member(entry, "LastUsed");
    if (lastUsed && lastUsed->is_string()) {
        const auto text = lastUsed->get<std::string>();
        cache.lastUsed = platform::parseIso8601Fractional(text);
        // If neither parser accepts the text, the record is kept without a date.
        if (!cache.lastUsed) cache.lastUsed = platform::parseIso8601(text);
    }
    if (const json* size = member(entry, "Size")) {
        cache.size = std::max<std::int64_t>(0, json_fields::numberAsInt64(*size).value_or(0));
    }
    return cache;
}

}  // namespace

DockerInventory DockerMaintenance::inventory() const {
    // The socket and engine ID are stored with the lists because confirmSameEngine compares both
    // before a removal or prune.
    DockerInventory inventory{.socket = socket_, .daemonID = daemonID()};

    const auto usage = parseReply(send("GET", "/system/df"));
    if (!usage.is_object()) refuse(incompleteReply);
    const json* images = member(usage, "Images");
    const json* caches = member(usage, "BuildCache");
    if (images == nullptr || caches == nullptr || !isArrayOfObjects(*images) || !isArrayOfObjects(*caches)) {
        refuse("Inventário Docker incompleto.");
    }

    for (const auto& entry : *images) inventory.images.push_back(imageOf(entry));
    for (const auto& entry : *caches) inventory.caches.push_back(cacheOf(entry));
    // Equal sizes keep the engine's order: 5, 9, 5 becomes 9, first 5, second 5.
    std::stable_sort(
        inventory.images.begin(), inventory.images.end(),
        [](const DockerImageCandidate& a, const DockerImageCandidate& b) { return a.size > b.size; });
    return inventory;
}

}  // namespace tidvane
