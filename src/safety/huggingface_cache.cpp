// The hub's own rule, from huggingface_hub's cache management
// (`HFCacheInfo.delete_revisions`, used by `hf cache delete`): deleting a
// revision deletes its snapshot folder, and a blob only when no remaining
// revision links it, detached or not; a revision a ref names is not deleted
// while the ref stays. A blob two chosen revisions share goes once, with the
// last of them. Both the offer and the check right before each removal ask
// keeps() below.

#include "safety/huggingface_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "safety/store_reading.h"

namespace tidvane::HuggingFaceCache {
namespace {

constexpr std::size_t kRefBytes = 4096;
constexpr std::size_t kShortCommit = 7;
constexpr std::array<std::string_view, 3> kKinds{"models--", "datasets--", "spaces--"};

bool isRepositoryName(std::string_view name) {
    return std::any_of(kKinds.begin(), kKinds.end(),
                       [&](std::string_view kind) { return name.starts_with(kind); });
}

// The commit each ref names; nothing when a ref cannot be read.
std::optional<std::map<std::string, std::string>> readRefs(const std::string& repository) {
    const std::string refs = platform::appendPath(repository, "refs");
    std::map<std::string, std::string> commits;
    if (!platform::entryExists(refs)) return commits;
    bool readable = true;
    const bool whole = StoreReading::walk(refs, [&](const std::string& relative, const struct stat& info) {
        if (S_ISDIR(info.st_mode)) return;
        const auto text = platform::readRegularFile(platform::appendPath(refs, relative), kRefBytes);
        if (!text) {
            readable = false;
            return;
        }
        commits[relative] = StoreReading::withoutSurroundingSpace(*text);
    });
    if (!whole || !readable) return std::nullopt;
    return commits;
}

// The blob names the links of one snapshot reach; nothing when the
// snapshot cannot be read whole.
std::optional<std::set<std::string>> snapshotBlobs(const std::string& repository,
                                                   const std::string& snapshot) {
    const std::string blobs = platform::appendPath(repository, "blobs");
    std::set<std::string> reached;
    bool readable = true;
    const bool whole = StoreReading::walk(snapshot, [&](const std::string& relative,
                                                        const struct stat& info) {
        if (!S_ISLNK(info.st_mode)) return;
        const std::string link = platform::appendPath(snapshot, relative);
        const auto target = platform::readLink(link);
        if (!target) {
            readable = false;
            return;
        }
        const std::string resolved = platform::standardizePath(
            target->starts_with('/') ? *target : platform::appendPath(platform::parentPath(link), *target));
        if (platform::parentPath(resolved) == blobs) reached.insert(platform::lastPathComponent(resolved));
    });
    if (!whole || !readable) return std::nullopt;
    return reached;
}

bool namedByRef(const Repository& repository, const std::string& commit) {
    return std::any_of(repository.refs.begin(), repository.refs.end(),
                       [&](const auto& ref) { return ref.second == commit; });
}

}  // namespace

std::string hubCache(const std::string& home) {
    if (auto hub = platform::absoluteEnvironmentPath("HF_HUB_CACHE")) return *hub;
    if (auto hfHome = platform::absoluteEnvironmentPath("HF_HOME"))
        return platform::appendPath(*hfHome, "hub");
    return platform::appendPath(home, ".cache/huggingface/hub");
}

std::string repositoryName(const std::string& repository) {
    const std::string name = platform::lastPathComponent(repository);
    for (const auto kind : kKinds) {
        if (!name.starts_with(kind)) continue;
        std::string rest = name.substr(kind.size());
        for (std::size_t at = rest.find("--"); at != std::string::npos; at = rest.find("--", at + 1))
            rest.replace(at, 2, "/");
        return kind == "models--" ? rest : std::string(kind.substr(0, kind.size() - 2)) + " · " + rest;
    }
    return name;
}

std::optional<Repository> readRepository(const std::string& path) {
    auto refs = readRefs(path);
    if (!refs) return std::nullopt;
    Repository repository{.path = path, .refs = std::move(*refs), .snapshots = {}};
    const std::string snapshots = platform::appendPath(path, "snapshots");
    if (!platform::entryExists(snapshots)) return repository;
    const auto commits = platform::directoryNames(snapshots);
    if (!commits) return std::nullopt;
    for (const auto& commit : *commits) {
        const std::string snapshot = platform::appendPath(snapshots, commit);
        // Only folders are revisions; a stray file links nothing.
        if (!StoreReading::isRealFolder(snapshot)) continue;
        auto blobs = snapshotBlobs(path, snapshot);
        if (!blobs) return std::nullopt;
        repository.snapshots.emplace(commit, std::move(*blobs));
    }
    return repository;
}

std::optional<std::string> keeps(const Repository& repository, const std::string& piece,
                                 const std::set<std::string>& leaving) {
    const std::string folder = platform::lastPathComponent(platform::parentPath(piece));
    const std::string name = platform::lastPathComponent(piece);
    if (platform::parentPath(platform::parentPath(piece)) != repository.path) return std::nullopt;
    if (folder == "snapshots") {
        for (const auto& [ref, commit] : repository.refs) {
            if (commit == name) return "A referência " + ref + " do Hugging Face aponta para esta revisão.";
        }
        return std::nullopt;
    }
    if (folder != "blobs") return std::nullopt;
    std::optional<std::string> detached;
    for (const auto& [commit, blobs] : repository.snapshots) {
        if (!blobs.contains(name)) continue;
        // A revision a ref names stays whatever was chosen.
        if (namedByRef(repository, commit))
            return std::string("Uma revisão em uso do Hugging Face usa este arquivo.");
        if (!leaving.contains(commit) && !detached)
            detached = "A revisão " + commit.substr(0, kShortCommit) +
                       " do Hugging Face, que fica no cache, usa este arquivo.";
    }
    return detached;
}

std::vector<Revision> detachedRevisions(const std::string& hub) {
    std::vector<Revision> revisions;
    auto names = platform::directoryNames(hub).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (!isRepositoryName(name)) continue;
        const auto repository = readRepository(platform::appendPath(hub, name));
        if (!repository) continue;
        std::set<std::string> detached;
        for (const auto& [commit, blobs] : repository->snapshots) {
            if (!keeps(*repository, platform::appendPath(repository->path, "snapshots/" + commit)))
                detached.insert(commit);
        }
        for (const auto& commit : detached) {
            Revision revision{.repository = repository->path,
                              .commit = commit,
                              .snapshot = platform::appendPath(repository->path, "snapshots/" + commit),
                              .blobs = {}};
            for (const auto& blob : repository->snapshots.at(commit)) {
                const std::string path = platform::appendPath(repository->path, "blobs/" + blob);
                if (!keeps(*repository, path, {commit})) {
                    revision.blobs.push_back({.path = path, .holders = 1});
                } else if (!keeps(*repository, path, detached)) {
                    const auto holders = std::count_if(
                        detached.begin(), detached.end(),
                        [&](const auto& other) { return repository->snapshots.at(other).contains(blob); });
                    revision.blobs.push_back({.path = path, .holders = static_cast<std::uint32_t>(holders)});
                }
            }
            revisions.push_back(std::move(revision));
        }
    }
    return revisions;
}

std::optional<std::string> blocker(const std::string& path, const std::vector<std::string>& leaving) {
    const std::string repositoryPath = platform::parentPath(platform::parentPath(path));
    const std::string folder = platform::lastPathComponent(platform::parentPath(path));
    if (!isRepositoryName(platform::lastPathComponent(repositoryPath))) return std::nullopt;
    if (folder != "snapshots" && folder != "blobs") return std::nullopt;
    const auto repository = readRepository(repositoryPath);
    if (!repository)
        return std::string(
            "Não foi possível ler as referências e revisões deste modelo do Hugging Face; nada dele será "
            "removido.");
    std::set<std::string> commits;
    for (const auto& gone : leaving) {
        const std::string standardized = platform::standardizePath(gone);
        if (platform::parentPath(standardized) == platform::appendPath(repositoryPath, "snapshots"))
            commits.insert(platform::lastPathComponent(standardized));
    }
    return keeps(*repository, path, commits);
}

}  // namespace tidvane::HuggingFaceCache
