#include "devtools/podman_tool.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "devtools/flatpak_tool.h"
#include "model/formatting.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/system_tools.h"
#include "safety/safety_violation_error.h"

namespace tidvane::PodmanTool {
namespace {

// storage.conf is a few kilobytes; anything far larger is not one.
constexpr std::size_t storageConfLimit = 256 * 1024;

std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// A TOML basic or literal string on its own ("...", '...'), without escapes
// that change a path; nothing for any other value.
std::optional<std::string> quotedValue(std::string_view value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'')) return std::nullopt;
    const char quote = value.front();
    const auto end = value.find(quote, 1);
    if (end == std::string_view::npos) return std::nullopt;
    const auto rest = trimmed(value.substr(end + 1));
    if (!rest.empty() && rest.front() != '#') return std::nullopt;
    const std::string_view text = value.substr(1, end - 1);
    if (quote == '"' && text.find('\\') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

// The store's listings are rewritten whole by Podman; a few megabytes with
// thousands of images.
constexpr std::size_t listingLimit = 64 * 1024 * 1024;

// The storage drivers Podman keeps the user's layers with, each with the
// folder below the store that holds one folder per layer.
struct LayerDriver {
    std::string_view name;
    std::string_view layers;
};
constexpr LayerDriver layerDrivers[] = {{"overlay", "overlay"}, {"vfs", "vfs/dir"}};

// A listing of the store as JSON: an array of objects. Nothing when the file
// is there but unreadable or not such an array; an empty array when absent
// and `absentIsEmpty` (no container has been made yet).
std::optional<nlohmann::json> listing(const std::string& path, bool absentIsEmpty) {
    const auto text = platform::readRegularFile(path, listingLimit);
    if (!text) {
        if (absentIsEmpty && !platform::entryExists(path)) return nlohmann::json::array();
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    return parsed;
}

std::string textField(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A layer id names a folder of the store: letters and digits only.
bool isLayerID(const std::string& id) {
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string folderFromEnvironment(const char* variable, const std::string& home, std::string_view fallback) {
    return platform::absoluteEnvironmentPath(variable).value_or(platform::appendPath(home, fallback));
}

}  // namespace

bool isAvailable() { return platform::isRunnableFile(platform::SystemTools::current().podman); }

namespace {

struct ConfiguredStore {
    std::optional<std::string> graphRoot;
    std::optional<std::string> rootlessPath;
};

ConfiguredStore configuredStore(std::string_view storageConf) {
    bool inStorage = false;
    ConfiguredStore store;
    for (std::size_t start = 0; start < storageConf.size();) {
        const auto end = std::min(storageConf.find('\n', start), storageConf.size());
        const auto line = trimmed(storageConf.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inStorage = trimmed(line.substr(0, line.find(']') + 1)) == "[storage]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inStorage || equals == std::string_view::npos) continue;
        const auto key = trimmed(line.substr(0, equals));
        if (key == "graphroot") store.graphRoot = quotedValue(trimmed(line.substr(equals + 1)));
        if (key == "rootless_storage_path") store.rootlessPath = quotedValue(trimmed(line.substr(equals + 1)));
    }
    return store;
}

// An absolute store, or one starting with "~/" or "$HOME/"; nothing else.
std::optional<std::string> storeFolder(std::optional<std::string> root, const std::string& home) {
    if (!root) return std::nullopt;
    for (const std::string_view prefix : {"~/", "$HOME/"}) {
        if (root->starts_with(prefix)) *root = platform::appendPath(home, root->substr(prefix.size()));
    }
    // A relative root would depend on where podman was started from.
    if (!root->starts_with('/')) return std::nullopt;
    return platform::standardizePath(*root);
}

}  // namespace

std::optional<std::string> configuredGraphRoot(std::string_view storageConf) {
    auto store = configuredStore(storageConf);
    // Podman takes the rootless path only where the file sets no graphroot.
    return store.graphRoot ? store.graphRoot : store.rootlessPath;
}

std::string storageConfPath(const std::string& home) {
    // Podman reads the file the variable names instead of the user's own.
    if (auto named = platform::absoluteEnvironmentPath("CONTAINERS_STORAGE_CONF")) return *named;
    return platform::appendPath(folderFromEnvironment("XDG_CONFIG_HOME", home, ".config"),
                                "containers/storage.conf");
}

std::string storagePath(const std::string& home) {
    const bool named = platform::absoluteEnvironmentPath("CONTAINERS_STORAGE_CONF").has_value();
    if (const auto text = platform::readRegularFile(storageConfPath(home), storageConfLimit)) {
        const ConfiguredStore store = configuredStore(*text);
        // A file the variable names speaks for every user, as the system's
        // own does: its graphroot is root's store, a user's is its
        // rootless_storage_path. The user's own file sets the user's store.
        const auto root = named ? storeFolder(store.rootlessPath, home)
                                : storeFolder(configuredGraphRoot(*text), home);
        if (root) return *root;
    }
    return platform::standardizePath(
        platform::appendPath(folderFromEnvironment("XDG_DATA_HOME", home, ".local/share"), "containers/storage"));
}

std::optional<std::vector<std::string>> prunableParts(const std::string& storage) {
    for (const auto& driver : layerDrivers) {
        const std::string prefix = platform::appendPath(storage, std::string(driver.name));
        if (!platform::entryExists(prefix + "-images/images.json")) continue;
        const auto images = listing(prefix + "-images/images.json", false);
        const auto layers = listing(prefix + "-layers/layers.json", false);
        const auto containers = listing(prefix + "-containers/containers.json", true);
        if (!images || !layers || !containers) return std::nullopt;

        std::map<std::string, std::string> parentOf;
        for (const auto& layer : *layers) {
            const std::string id = textField(layer, "id");
            if (!isLayerID(id)) return std::nullopt;
            parentOf[id] = textField(layer, "parent");
        }
        // The layers an image stands on, its own top layer first.
        const auto chain = [&](const std::string& top) {
            std::vector<std::string> found;
            for (std::string id = top; !id.empty() && found.size() <= parentOf.size();) {
                const auto layer = parentOf.find(id);
                if (layer == parentOf.end()) break;
                found.push_back(id);
                id = layer->second;
            }
            return found;
        };
        std::set<std::string> usedImages;
        for (const auto& container : *containers) usedImages.insert(textField(container, "image"));
        std::map<std::string, std::size_t> standingOn;  // layer -> images whose chain holds it
        for (const auto& image : *images) {
            for (const auto& id : chain(textField(image, "layer"))) ++standingOn[id];
        }
        std::set<std::string> kept;
        std::set<std::string> pruned;
        std::vector<std::string> parts;
        const auto add = [&](std::string path) {
            if (platform::entryExists(path)) parts.push_back(std::move(path));
        };
        for (const auto& image : *images) {
            const std::string top = textField(image, "layer");
            const auto names = image.is_object() ? image.find("names") : image.end();
            const bool named =
                image.is_object() && names != image.end() && names->is_array() && !names->empty();
            // An image another one is built on holds that one's layers.
            const bool hasChild = !top.empty() && standingOn[top] > 1;
            const std::string id = textField(image, "id");
            const bool dangling = !named && !hasChild && !usedImages.contains(id);
            for (const auto& layer : chain(top)) (dangling ? pruned : kept).insert(layer);
            if (!dangling) continue;
            if (!isLayerID(id)) return std::nullopt;
            // Its manifest, configuration and signatures.
            add(prefix + "-images/" + id);
        }
        for (const auto& id : pruned) {
            if (kept.contains(id)) continue;
            add(platform::appendPath(platform::appendPath(storage, std::string(driver.layers)), id));
            // What the layer's tarball held beyond its files, kept to export it again.
            add(prefix + "-layers/" + id + ".tar-split.gz");
        }
        return parts;
    }
    return std::nullopt;
}

DeviceRemoval::ToolRemoval pruneImages(const std::string& reviewedStorage, const std::string& home,
                                       const DeviceRemoval::StorageMeasure& measure,
                                       const DeviceRemoval::CommandRunner& run) {
    const std::string storage = storagePath(home);
    if (storage != platform::standardizePath(reviewedStorage))
        throw SafetyViolationError::unsafeRemoval(std::string(storageMovedText));
    const std::int64_t bytesBefore = measure(storage);
    const auto result = run(platform::SystemTools::current().podman, {"image", "prune", "-f"}, pruneSeconds);
    if (result.timedOut || result.exitCode != 0) {
        throw SafetyViolationError::unsafeRemoval(std::string(failedText) +
                                                  FlatpakTool::failureReason(result));
    }
    const std::int64_t freed = bytesBefore - measure(storage);
    if (freed <= 0) throw SafetyViolationError::unsafeRemoval(std::string(nothingFreedText));
    return {.message = "Imagens sem uso removidas pelo Podman: " + ByteFormatter::string(freed) +
                       " liberados; não passam pela Lixeira.",
            .freedBytes = freed};
}

}  // namespace tidvane::PodmanTool
