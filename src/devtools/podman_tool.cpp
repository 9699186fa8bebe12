#include "devtools/podman_tool.h"

#include <algorithm>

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

std::string folderFromEnvironment(const char* variable, const std::string& home, std::string_view fallback) {
    return platform::absoluteEnvironmentPath(variable).value_or(platform::appendPath(home, fallback));
}

}  // namespace

bool isAvailable() { return platform::isRunnableFile(platform::SystemTools::current().podman); }

std::optional<std::string> configuredGraphRoot(std::string_view storageConf) {
    bool inStorage = false;
    std::optional<std::string> found;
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
        if (trimmed(line.substr(0, equals)) != "graphroot") continue;
        found = quotedValue(trimmed(line.substr(equals + 1)));
    }
    return found;
}

std::string storagePath(const std::string& home) {
    const std::string conf =
        platform::appendPath(folderFromEnvironment("XDG_CONFIG_HOME", home, ".config"), "containers/storage.conf");
    if (const auto text = platform::readRegularFile(conf, storageConfLimit)) {
        if (auto root = configuredGraphRoot(*text)) {
            for (const std::string_view prefix : {"~/", "$HOME/"}) {
                if (root->starts_with(prefix)) *root = platform::appendPath(home, root->substr(prefix.size()));
            }
            // A relative root would depend on where podman was started from.
            if (root->starts_with('/')) return platform::standardizePath(*root);
        }
    }
    return platform::standardizePath(
        platform::appendPath(folderFromEnvironment("XDG_DATA_HOME", home, ".local/share"), "containers/storage"));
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
