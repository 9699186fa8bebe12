#include <algorithm>
#include <array>

#include "devtools/docker_maintenance.h"
#include "devtools/docker_replies.h"
#include "model/cleanup_plan.h"
#include "model/formatting.h"
#include "platform/json_fields.h"

namespace tidvane {
namespace {

using namespace docker_detail;
namespace json_fields = platform::json_fields;
using nlohmann::json;

constexpr std::string_view imageChanged = "A imagem ou suas tags mudaram; preservada.";
constexpr std::string_view containerHoldsImage =
    "Um container, inclusive parado, referencia esta imagem. Preservada.";
constexpr std::string_view removalNotConfirmed = "A remoção integral não foi confirmada. Atualize a análise.";

// True when a delete reply (an array of objects) names `id` as deleted.
bool reportsDeleted(const json& reply, const std::string& id) {
    if (!isArrayOfObjects(reply)) return false;
    return std::any_of(reply.begin(), reply.end(), [&](const json& entry) {
        const auto deleted = entry.find("Deleted");
        return deleted != entry.end() && deleted->is_string() && deleted->get<std::string>() == id;
    });
}

// The engine refuses a delete by ID without force when the image carries tags
// of more than one repository; untagging each name is what it allows instead,
// and the last untag deletes the image unless a container still uses it.
constexpr std::string_view severalRepositories = "referenced in multiple repositories";

// Refusals whose cause we know, told in the user's words.
struct KnownRefusal {
    std::string_view engineSays;
    std::string_view sentence;
};
constexpr std::array<KnownRefusal, 3> knownRefusals{{
    {"dependent child images",
     "Outras imagens dependem desta imagem; o Docker não a remove sem apagá-las. Preservada."},
    {"being used by", containerHoldsImage},                  // a delete by ID
    {"is using its referenced image", containerHoldsImage},  // the untag of a last name
}};

[[noreturn]] void reportRefusal(const DockerRequestFailure& failure) {
    if (!failure.engineReason()) throw failure;
    const std::string& reason = *failure.engineReason();
    for (const auto& known : knownRefusals) {
        if (reason.find(known.engineSays) != std::string::npos) refuse(known.sentence);
    }
    refuse("Docker recusou a remoção da imagem: " + reason);
}

// A tag as the engine lists it: repository path and tag, with nothing that
// would change which route the request reaches once inside the URL path.
bool isPlainReference(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    const bool plainCharacters = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-' || c == '/' || c == ':';
    });
    if (!plainCharacters) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// The names that led to another image when their turn came, kept as they were.
std::string movedNote(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return (names.size() == 1 ? "O nome " + list + " não indica mais esta imagem e foi mantido."
                              : "Os nomes " + list + " não indicam mais esta imagem e foram mantidos.");
}

}  // namespace

void DockerMaintenance::confirmSameEngine(const DockerInventory& expected) const {
    if (socket_ != expected.socket) refuse(engineChanged);
    if (daemonID() != expected.daemonID) refuse(engineChanged);
}

std::string DockerMaintenance::removeImage(const DockerImageCandidate& image,
                                           const DockerInventory& expected) const {
    if (image.containers != 0 || !isImageID(image.id)) refuse("Imagem em uso ou não verificada.");
    confirmSameEngine(expected);

    const auto current = parseReply(send("GET", "/images/" + image.id + "/json"));
    if (!current.is_object()) refuse(incompleteReply);
    const auto currentID = current.find("Id");
    if (current.empty() || currentID == current.end() || !currentID->is_string() ||
        currentID->get<std::string>() != image.id) {
        refuse(imageChanged);
    }
    auto reviewedTags = image.names;
    std::sort(reviewedTags.begin(), reviewedTags.end());
    if (repositoryTagsOf(current) != reviewedTags) refuse(imageChanged);

    const std::string filters = json{{"ancestor", json::array({image.id})}}.dump();
    const auto containers =
        parseReply(send("GET", route("/containers/json", {{"all", "1"}, {"filters", filters}})));
    if (!isArrayOfObjects(containers) || !containers.empty()) refuse(containerHoldsImage);

    return deleteImage(image);
}

bool DockerMaintenance::stillNames(const std::string& name, const std::string& imageID) const {
    try {
        const auto named = parseReply(send("GET", "/images/" + name + "/json"));
        if (!named.is_object()) return false;
        const auto id = named.find("Id");
        return id != named.end() && id->is_string() && id->get<std::string>() == imageID;
    } catch (const std::exception&) {
        // Gone or unreadable: either way it cannot be shown to be the same.
        return false;
    }
}

std::string DockerMaintenance::deleteImage(const DockerImageCandidate& image) const {
    static const std::map<std::string, std::string> neverForce{{"force", "false"}, {"noprune", "true"}};
    constexpr std::string_view removed = "Imagem removida pelo Docker. Pode exigir novo download ou build.";
    try {
        if (reportsDeleted(parseReply(send("DELETE", route("/images/" + image.id, neverForce))), image.id)) {
            return std::string(removed);
        }
        refuse(removalNotConfirmed);
    } catch (const DockerRequestFailure& failure) {
        const bool taggedInSeveralRepositories =
            failure.engineReason() && failure.engineReason()->find(severalRepositories) != std::string::npos;
        // Without names to untag (the repositories are digests only) the
        // engine's reason is all there is to tell.
        const bool canUntag =
            !image.names.empty() && std::all_of(image.names.begin(), image.names.end(), isPlainReference);
        if (!taggedInSeveralRepositories || !canUntag) reportRefusal(failure);
    }

    // The names were checked against the engine a moment ago; untag them one
    // by one, still without force, and look for the engine's word that the
    // image itself went with the last one. The engine refuses that last untag
    // while any container, even a stopped one, uses the image. A name can move
    // to another image at any time (a build or a pull that reuses it): right
    // before each untag the name must still lead to the reviewed image, or it
    // is left alone, since untagging it would strip an image nobody reviewed.
    bool deleted = false;
    std::vector<std::string> moved;
    for (const auto& name : image.names) {
        if (!stillNames(name, image.id)) {
            moved.push_back(name);
            continue;
        }
        try {
            deleted =
                reportsDeleted(parseReply(send("DELETE", route("/images/" + name, neverForce))), image.id) ||
                deleted;
        } catch (const DockerRequestFailure& failure) {
            reportRefusal(failure);
        }
    }
    if (!deleted) {
        if (!moved.empty()) refuse(std::string(removalNotConfirmed) + " " + movedNote(moved));
        refuse(removalNotConfirmed);
    }
    if (!moved.empty()) return std::string(removed) + " " + movedNote(moved);
    return std::string(removed);
}

std::vector<DockerMaintenance::CachePrune> DockerMaintenance::pruneCache(
    const DockerInventory& expected, const std::set<std::string>& reviewedCaches) const {
    confirmSameEngine(expected);
    const DockerInventory fresh = inventory();

    // Only what the review showed: ids of the reviewed inventory that the user
    // saw as old, and still old and unused now.
    std::vector<CachePrune> outcomes;
    for (const auto& cache : oldCaches(fresh)) {
        const bool reviewed =
            reviewedCaches.contains(cache.id) &&
            std::any_of(expected.caches.begin(), expected.caches.end(),
                        [&](const DockerCacheCandidate& seen) { return seen.id == cache.id; });
        if (reviewed) outcomes.push_back({.cacheID = cache.id, .success = false, .message = {}});
    }
    // The engine takes a single id per prune request; each record is asked
    // for on its own and answers for itself, a failure never stopping the next.
    for (auto& outcome : outcomes) {
        try {
            outcome.message = pruneOne(outcome.cacheID);
            outcome.success = true;
        } catch (const std::exception& error) {
            outcome.message = error.what();
        }
    }
    return outcomes;
}

std::string DockerMaintenance::pruneOne(const std::string& cacheID) const {
    // The engine matches the id as a pattern, so it is anchored to match this
    // record alone. No "inuse" filter: the engine only ever prunes records
    // nothing uses, and it matches that filter against no record at all.
    const std::string filters =
        json{{"id", json::array({"^" + cacheID + "$"})}, {"until", json::array({"24h"})}}.dump();
    const auto reply =
        parseReply(send("POST", route("/build/prune", {{"all", "false"}, {"filters", filters}})));
    if (!reply.is_object()) refuse(incompleteReply);
    const auto reclaimed = reply.find("SpaceReclaimed");
    const auto bytes = reclaimed == reply.end() ? std::nullopt : json_fields::numberAsInt64(*reclaimed);
    if (!bytes) refuse("Docker não confirmou o resultado da limpeza.");
    return "Docker informou " + ByteFormatter::string(*bytes) +
           " recuperados internamente. O espaço livre do computador pode variar de forma diferente.";
}

}  // namespace tidvane
