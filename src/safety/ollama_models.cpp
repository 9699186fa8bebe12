// Ollama's own rule, from its server (`ollama pull` and the prune that
// `ollama serve` runs at its start and after `ollama rm`): a pull writes each
// layer as <digest>-partial, with its progress in <digest>-partial-<n>, renames
// it to the blob once its digest is verified, and writes the model's manifest
// last, after every layer is in; the prune removes the blobs no manifest names.
// So a blob no manifest names may be a finished layer of a pull still under
// way: while a pull may be writing, or an Ollama runs, nothing unnamed goes.
// Both the offer and the check right before each removal ask keeps() below.

#include "safety/ollama_models.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "inspection/linux_system_reader.h"
#include "platform/content_times.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/store_reading.h"

namespace tidvane::OllamaModels {
namespace {

constexpr std::size_t kManifestBytes = 4 << 20;
constexpr std::string_view kPartial = "-partial";

std::optional<std::set<std::string>> namedBlobs(const std::string& models) {
    const std::string manifests = platform::appendPath(models, "manifests");
    std::set<std::string> named;
    bool understood = true;
    const auto add = [&](const nlohmann::json& entry) {
        if (!entry.is_object() || !entry.contains("digest") || !entry["digest"].is_string()) {
            understood = false;
            return;
        }
        std::string digest = entry["digest"].get<std::string>();
        if (const auto colon = digest.find(':'); colon != std::string::npos) digest[colon] = '-';
        named.insert(std::move(digest));
    };
    const bool whole =
        StoreReading::walk(manifests, [&](const std::string& relative, const struct stat& info) {
            if (S_ISDIR(info.st_mode)) return;
            const auto text =
                platform::readRegularFile(platform::appendPath(manifests, relative), kManifestBytes);
            const auto json = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
            if (!json.is_object() || !json.contains("layers") || !json["layers"].is_array()) {
                understood = false;
                return;
            }
            if (json.contains("config")) add(json["config"]);
            for (const auto& layer : json["layers"]) add(layer);
        });
    if (!whole || !understood) return std::nullopt;
    return named;
}

platform::Date timeOf(const struct timespec& stamp) {
    return platform::Date(std::chrono::duration_cast<platform::Date::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

// Whether a -partial of `blobs` changed within the hour before `now` (or
// claims a later time). A -partial-<n> is judged by its -partial's times,
// which the download writes as it goes, when that file is there.
bool pullMayBeUnderWay(const std::string& blobs, platform::Date now) {
    const auto names = platform::directoryNames(blobs);
    if (!names) return true;
    const std::set<std::string> present(names->begin(), names->end());
    for (const auto& name : *names) {
        if (!isPartialName(name)) continue;
        const std::string partial = name.substr(0, name.find(kPartial) + kPartial.size());
        if (partial != name && present.contains(partial)) continue;
        struct stat info {};
        if (::lstat(platform::appendPath(blobs, name).c_str(), &info) != 0) return true;
        const platform::Date changed = std::max(timeOf(info.st_mtim), timeOf(info.st_ctim));
        if (changed > now - platform::recentChangeWindow) return true;
    }
    return false;
}

bool ollamaRuns(const std::string& systemRoot) {
    const auto programs = LinuxSystemReader(systemRoot).runningExecutables();
    if (!programs) return true;
    return std::any_of(programs->begin(), programs->end(), [](const std::string& program) {
        return platform::lastPathComponent(program) == "ollama";
    });
}

}  // namespace

std::string modelsFolder(const std::string& home) {
    return platform::absoluteEnvironmentPath("OLLAMA_MODELS")
        .value_or(platform::appendPath(home, ".ollama/models"));
}

bool isBlobName(const std::string& name) {
    constexpr std::string_view prefix = "sha256-";
    return name.size() == prefix.size() + 64 && name.starts_with(prefix) &&
           std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isPartialName(const std::string& name) {
    const std::size_t at = name.find(kPartial);
    if (at == std::string::npos || !isBlobName(name.substr(0, at))) return false;
    const std::string_view rest = std::string_view(name).substr(at + kPartial.size());
    return rest.empty() ||
           (rest.size() > 1 && rest[0] == '-' &&
            std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

Store readStore(const std::string& models, platform::Date now, const std::string& systemRoot) {
    return {.named = namedBlobs(models),
            .pulling = pullMayBeUnderWay(platform::appendPath(models, "blobs"), now),
            .serving = ollamaRuns(systemRoot)};
}

bool isUnnamedBlob(const Store& store, const std::string& name) {
    return isBlobName(name) && store.named && !store.named->contains(name);
}

std::optional<std::string> keeps(const Store& store, const std::string& name) {
    const bool partial = isPartialName(name);
    if (!partial && !isBlobName(name)) return std::nullopt;
    if (!partial) {
        if (!store.named)
            return std::string(
                "Não foi possível ler os manifestos do Ollama; nenhum arquivo de modelo será removido.");
        if (store.named->contains(name)) return std::string("Um modelo do Ollama usa este arquivo.");
    }
    if (store.pulling) return std::string(pullingText);
    if (store.serving) return std::string("O Ollama está em execução e pode estar baixando um modelo.");
    return std::nullopt;
}

std::optional<std::string> blocker(const std::string& path, platform::Date now,
                                   const std::string& systemRoot) {
    const std::string blobs = platform::parentPath(path);
    if (platform::lastPathComponent(blobs) != "blobs") return std::nullopt;
    const std::string models = platform::parentPath(blobs);
    if (!StoreReading::isRealFolder(platform::appendPath(models, "manifests"))) return std::nullopt;
    const std::string name = platform::lastPathComponent(path);
    if (!isPartialName(name) && !isBlobName(name)) return std::nullopt;
    return keeps(readStore(models, now, systemRoot), name);
}

}  // namespace tidvane::OllamaModels
