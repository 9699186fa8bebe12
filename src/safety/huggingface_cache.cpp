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

// What one snapshot holds: the blob names its links reach, and what else it
// holds (relative to it); nothing when it cannot be read whole.
struct SnapshotContents {
    std::set<std::string> blobs;
    std::vector<std::string> ownFiles;
};
std::optional<SnapshotContents> readSnapshot(const std::string& repository, const std::string& snapshot) {
    const std::string blobs = platform::appendPath(repository, "blobs");
    SnapshotContents contents;
    bool readable = true;
    const bool whole = StoreReading::walk(snapshot, [&](const std::string& relative,
                                                        const struct stat& info) {
        if (S_ISDIR(info.st_mode)) return;
        // The hub writes nothing but links into blobs/ here: a file saved
        // over a link (by rename, as editors do), moved, copied or hard-linked
        // in, or a link elsewhere, is the user's.
        if (!S_ISLNK(info.st_mode)) {
            contents.ownFiles.push_back(relative);
            return;
        }
        const std::string link = platform::appendPath(snapshot, relative);
        const auto target = platform::readLink(link);
        if (!target) {
            readable = false;
            return;
        }
        const std::string resolved = platform::standardizePath(
            target->starts_with('/') ? *target : platform::appendPath(platform::parentPath(link), *target));
        if (platform::parentPath(resolved) == blobs) {
            contents.blobs.insert(platform::lastPathComponent(resolved));
        } else {
            contents.ownFiles.push_back(relative);
        }
    });
    if (!whole || !readable) return std::nullopt;
    std::sort(contents.ownFiles.begin(), contents.ownFiles.end());
    return contents;
}

// The piece of `repository` ("blobs/<name>", "snapshots/<commit>") that
// `path` (resolved) is or lies in; nothing for any other place.
std::optional<std::string> pieceAt(const std::string& resolvedRepository, const std::string& path) {
    if (!path.starts_with(resolvedRepository + "/")) return std::nullopt;
    const std::string rest = path.substr(resolvedRepository.size() + 1);
    const auto slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string folder = rest.substr(0, slash);
    if (folder != "blobs" && folder != "snapshots") return std::nullopt;
    const auto end = rest.find('/', slash + 1);
    return rest.substr(0, end);
}

// The links to ask about: those given, and every link now beside them (a
// copy made with links gains its files' links in one folder, so one made
// there since the analysis is seen too). Sorted, without repeats.
std::set<std::string> linksBeside(const std::vector<std::string>& links) {
    std::set<std::string> all;
    std::set<std::string> folders;
    for (const auto& link : links) {
        all.insert(platform::standardizePath(link));
        folders.insert(platform::parentPath(platform::standardizePath(link)));
    }
    for (const auto& folder : folders) {
        for (const auto& name : platform::directoryNames(folder).value_or(std::vector<std::string>{})) {
            const std::string path = platform::appendPath(folder, name);
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) all.insert(path);
        }
    }
    return all;
}

// The blobs and snapshots that links outside `repository` reach: by their
// first step (a link to a snapshot's file or folder needs the snapshot) and
// by where they end (a link through a snapshot needs the blob as well).
std::map<std::string, std::string> outsideUses(const std::string& repository,
                                               const std::vector<std::string>& links) {
    std::map<std::string, std::string> uses;
    if (links.empty()) return uses;
    const std::string resolvedRepository = platform::resolveSymlinks(repository);
    for (const auto& standardized : linksBeside(links)) {
        const std::string folder = platform::resolveSymlinks(platform::parentPath(standardized));
        // The repository's own links are what its snapshots are made of.
        if (folder == resolvedRepository || folder.starts_with(resolvedRepository + "/")) continue;
        const auto target = platform::readLink(standardized);
        if (!target) continue;
        const std::string firstStep = platform::standardizePath(
            target->starts_with('/') ? *target : platform::appendPath(folder, *target));
        for (const auto& reached : {platform::resolveSymlinks(firstStep), firstStep}) {
            if (auto piece = pieceAt(resolvedRepository, reached)) uses.emplace(*piece, standardized);
        }
    }
    return uses;
}

// Only a walk of the whole home sees every link into the hub: a quick
// analysis reads the known caches alone, and a deep one may stop at its
// budget or at a folder it cannot read.
std::string uncheckedLinks(const std::string& what) {
    return "Links de outros lugares da pasta pessoal para " + what +
           " não foram conferidos: só uma análise profunda que leia a pasta pessoal inteira os confere.";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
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

std::optional<Repository> readRepository(const std::string& path, const OutsideLinks& outsideLinks) {
    auto refs = readRefs(path);
    if (!refs) return std::nullopt;
    Repository repository{.path = path, .refs = std::move(*refs), .snapshots = {}};
    if (outsideLinks) {
        repository.linkedFromOutside = outsideUses(path, *outsideLinks);
    } else {
        repository.outsideLinksKnown = false;
    }
    const std::string snapshots = platform::appendPath(path, "snapshots");
    if (!platform::entryExists(snapshots)) return repository;
    const auto commits = platform::directoryNames(snapshots);
    if (!commits) return std::nullopt;
    for (const auto& commit : *commits) {
        const std::string snapshot = platform::appendPath(snapshots, commit);
        // Only folders are revisions; a stray file links nothing.
        if (!StoreReading::isRealFolder(snapshot)) continue;
        auto contents = readSnapshot(path, snapshot);
        if (!contents) return std::nullopt;
        for (const auto& blob : contents->blobs) {
            struct stat info {};
            const std::string blobPath = platform::appendPath(path, "blobs/" + blob);
            if (::lstat(blobPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1)
                repository.hardLinked.insert(blob);
        }
        repository.snapshots.emplace(commit, std::move(contents->blobs));
        if (!contents->ownFiles.empty()) repository.ownFiles.emplace(commit, std::move(contents->ownFiles));
    }
    return repository;
}

std::optional<std::string> keeps(const Repository& repository, const std::string& piece,
                                 const std::set<std::string>& leaving) {
    const std::string folder = platform::lastPathComponent(platform::parentPath(piece));
    const std::string name = platform::lastPathComponent(piece);
    if (platform::parentPath(platform::parentPath(piece)) != repository.path) return std::nullopt;
    if (folder != "snapshots" && folder != "blobs") return std::nullopt;
    const auto outside = repository.linkedFromOutside.find(folder + "/" + name);
    if (folder == "snapshots") {
        for (const auto& [ref, commit] : repository.refs) {
            if (commit == name) return "A referência " + ref + " do Hugging Face aponta para esta revisão.";
        }
        if (const auto own = repository.ownFiles.find(name); own != repository.ownFiles.end())
            return "Esta revisão guarda arquivos que não vieram do Hugging Face, que ficam: " +
                   joined(own->second) + ".";
        if (outside != repository.linkedFromOutside.end())
            return "O link " + outside->second + ", fora do cache do Hugging Face, aponta para esta revisão.";
        if (!repository.outsideLinksKnown) return uncheckedLinks("esta revisão");
        return std::nullopt;
    }
    if (outside != repository.linkedFromOutside.end())
        return "O link " + outside->second + ", fora do cache do Hugging Face, aponta para este arquivo.";
    if (repository.hardLinked.contains(name))
        return std::string("Este arquivo tem outro nome fora do cache do Hugging Face (um link físico).");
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
    if (!detached && !repository.outsideLinksKnown) return uncheckedLinks("este arquivo");
    return detached;
}

std::vector<Revision> detachedRevisions(const std::string& hub, const OutsideLinks& outsideLinks) {
    std::vector<Revision> revisions;
    auto names = platform::directoryNames(hub).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (!isRepositoryName(name)) continue;
        const auto repository = readRepository(platform::appendPath(hub, name), outsideLinks);
        if (!repository) continue;
        const std::size_t first = revisions.size();
        std::set<std::string> detached;
        for (const auto& [commit, blobs] : repository->snapshots) {
            const std::string snapshot = platform::appendPath(repository->path, "snapshots/" + commit);
            if (namedByRef(*repository, commit)) continue;
            if (auto stays = keeps(*repository, snapshot)) {
                revisions.push_back({.repository = repository->path,
                                     .commit = commit,
                                     .snapshot = snapshot,
                                     .blobs = {},
                                     .stays = std::move(stays)});
            } else {
                detached.insert(commit);
            }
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
        std::sort(revisions.begin() + static_cast<std::ptrdiff_t>(first), revisions.end(),
                  [](const Revision& a, const Revision& b) { return a.commit < b.commit; });
    }
    return revisions;
}

std::optional<std::string> blocker(const std::string& path, const std::vector<std::string>& leaving,
                                   const OutsideLinks& outsideLinks) {
    const std::string repositoryPath = platform::parentPath(platform::parentPath(path));
    const std::string folder = platform::lastPathComponent(platform::parentPath(path));
    if (!isRepositoryName(platform::lastPathComponent(repositoryPath))) return std::nullopt;
    if (folder != "snapshots" && folder != "blobs") return std::nullopt;
    const auto repository = readRepository(repositoryPath, outsideLinks);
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
