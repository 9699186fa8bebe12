/*
 * Decides whether one piece of a shared download store, a Hugging Face revision or blob, an Ollama
 * blob or an extracted conda package, is still used. Stores are recognised by the shape of the
 * path, then their own records are read: refs and snapshot links, manifests, or conda-meta
 * together with the links in environments. blocker() asks the three rules in turn and returns a
 * message for the user when one objects. Records that are listed but cannot be read or understood
 * count as a reason to keep the piece. Nothing is cached, so each call reads the disk as it is
 * then.
 */
#include "safety/store_pieces.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/content_times.h"
#include "platform/date.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"
#include "safety/storage_paths.h"

namespace tidvane::StorePieces {
namespace {

constexpr std::size_t kRefBytes = 4096;
constexpr std::size_t kManifestBytes = 4 << 20;
// A package's record in conda-meta/, and the list of environments, are small.
constexpr std::size_t kCondaRecordBytes = 16 << 20;
constexpr std::size_t kCondaListBytes = 1 << 20;
// Beyond this many entries a walk proves nothing: what lies past it is unknown.
constexpr std::size_t kWalkEntryLimit = 500'000;

// Each kind ends in the two dashes that separate it from the rest of the name; hubRepositoryName()
// cuts exactly those two characters off for display.
constexpr std::array<std::string_view, 3> kHubKinds{"models--", "datasets--", "spaces--"};
constexpr std::array<std::string_view, 5> kCondaInstalls{"miniconda3", "anaconda3", "miniforge3",
                                                         "mambaforge", ".conda"};

// Walks `folder` without following links, calling `visit` with each entry's
// path relative to `folder` and its lstat. False when a folder of the tree
// could not be listed or the walk met its limit: the visit is then not whole.
bool walk(const std::string& folder,
          const std::function<void(const std::string&, const struct stat&)>& visit) {
    // Counts entries of the whole tree, not of one folder. The 500,000th entry is still visited
    // and the next one ends the walk with false.
    std::size_t seen = 0;
    // The empty text stands for `folder` itself. Folders are taken from the back, so the order of
    // visits is not the order of names and callers must not depend on it.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const auto names =
            platform::directoryNames(relative.empty() ? folder : platform::appendPath(folder, relative));
        if (!names) return false;
        for (const auto& name : *names) {
            if (++seen > kWalkEntryLimit) return false;
            const std::string entry = relative.empty() ? name : relative + "/" + name;
            struct stat info {};
            // An entry that disappears between the listing and this call also makes the walk
            // incomplete. Visits made before that have already happened, so a caller must weigh
            // its collected results against the returned value.
            if (::lstat(platform::appendPath(folder, entry).c_str(), &info) != 0) return false;
            visit(entry, info);
            // The information comes from lstat, so a link to a folder is visited as a link and
            // never entered. That also keeps link cycles from trapping the walk.
            if (S_ISDIR(info.st_mode)) pending.push_back(entry);
        }
    }
    return true;
}

// A link to a folder is not a real folder here, since lstat describes the link itself.
bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Ref files and list lines may end in a newline: "abc123\n" becomes "abc123". Text made only of
// spaces becomes empty.
std::string withoutSurroundingSpace(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool isHubRepositoryName(std::string_view name) {
    return std::any_of(kHubKinds.begin(), kHubKinds.end(),
                       [&](std::string_view kind) { return name.starts_with(kind); });
}

// The commit each ref names, by ref (refs/main, refs/pr/1); nothing when a
// ref cannot be read.
std::optional<std::map<std::string, std::string>> hubRefs(const std::string& repository) {
    const std::string refs = platform::appendPath(repository, "refs");
    std::map<std::string, std::string> commits;
    // A missing refs folder means that no ref exists, which is a valid empty answer and differs
    // from the unreadable case. Every snapshot of such a repository then counts as detached.
    if (!platform::entryExists(refs)) return commits;
    // The visitor cannot stop the walk, so a failed read is noted here and turns the whole answer
    // into nothing afterwards.
    bool readable = true;
    const bool whole = walk(refs, [&](const std::string& relative, const struct stat& info) {
        if (S_ISDIR(info.st_mode)) return;
        const auto text = platform::readRegularFile(platform::appendPath(refs, relative), kRefBytes);
        if (!text) {
            readable = false;
            return;
        }
        // The key is the path below refs, such as "main" or "pr/1", and the value is the commit
        // without its line end.
        commits[relative] = withoutSurroundingSpace(*text);
    });
    if (!whole || !readable) return std::nullopt;
    return commits;
}

// The blobs of `repository` the links of one snapshot reach, by blob name,
// each with the first file of the snapshot that names it; nothing when the
// snapshot cannot be read whole.
std::optional<std::map<std::string, std::string>> snapshotBlobs(const std::string& repository,
                                                                const std::string& snapshot) {
    const std::string blobs = platform::appendPath(repository, "blobs");
    std::map<std::string, std::string> reached;
    bool readable = true;
    const bool whole = walk(snapshot, [&](const std::string& relative, const struct stat& info) {
        // Only links tie a snapshot to its blobs; plain files stored directly in the snapshot
        // reach none and are passed over.
        if (!S_ISLNK(info.st_mode)) return;
        const std::string link = platform::appendPath(snapshot, relative);
        const auto target = platform::readLink(link);
        if (!target) {
            readable = false;
            return;
        }
        // A relative target starts from the link's own folder. For "snapshots/c1/a.json" pointing
        // to "../../blobs/d1", the result is "blobs/d1" inside the repository. This works on text
        // alone, so the blob need not exist.
        const std::string resolved = platform::standardizePath(
            target->starts_with('/') ? *target : platform::appendPath(platform::parentPath(link), *target));
        if (platform::parentPath(resolved) == blobs)
            reached.try_emplace(platform::lastPathComponent(resolved), relative);
    });
    if (!whole || !readable) return std::nullopt;
    return reached;
}

// The blob names the snapshots that refs name reach; nothing when a ref or
// one of those snapshots cannot be read whole.
std::optional<std::set<std::string>> keptBlobs(const std::string& repository,
                                               const std::map<std::string, std::string>& refs) {
    std::set<std::string> kept;
    // A set, so that a commit named by several refs has its snapshot walked once.
    std::set<std::string> commits;
    for (const auto& [ref, commit] : refs) commits.insert(commit);
    for (const auto& commit : commits) {
        const std::string snapshot = platform::appendPath(repository, "snapshots/" + commit);
        // A commit has to name one folder directly in snapshots. An empty one would stand for the
        // snapshots folder itself, and one with "/" for something deeper. A commit whose snapshot
        // is absent reaches no blobs and is passed over.
        if (commit.empty() || commit.find('/') != std::string::npos || !platform::entryExists(snapshot))
            continue;
        const auto reached = snapshotBlobs(repository, snapshot);
        if (!reached) return std::nullopt;
        for (const auto& [blob, file] : *reached) kept.insert(blob);
    }
    return kept;
}

// The path must have the form "<repository>/snapshots/<commit>" or "<repository>/blobs/<name>".
// Nothing is returned both when the path has another form and when the piece is unused, so
// blocker() goes on to the next rule in either case.
std::optional<std::string> hubBlocker(const std::string& path) {
    const std::string parent = platform::parentPath(path);
    const std::string repository = platform::parentPath(parent);
    const std::string folder = platform::lastPathComponent(parent);
    if (!isHubRepositoryName(platform::lastPathComponent(repository))) return std::nullopt;
    if (folder != "snapshots" && folder != "blobs") return std::nullopt;
    const auto refs = hubRefs(repository);
    if (!refs)
        return "Não foi possível ler as referências deste modelo do Hugging Face; nada dele será removido.";
    // For a revision the refs alone decide. A blob needs the links of the snapshots that refs
    // name, because a ref never mentions blobs directly.
    if (folder == "snapshots") {
        const std::string commit = platform::lastPathComponent(path);
        for (const auto& [ref, named] : *refs) {
            if (named == commit) return "A referência " + ref + " do Hugging Face aponta para esta revisão.";
        }
        return std::nullopt;
    }
    const auto kept = keptBlobs(repository, *refs);
    if (!kept)
        return "Não foi possível ler as revisões em uso deste modelo do Hugging Face; nada dele será "
               "removido.";
    // A blob reached only from snapshots that no ref names is not blocked, which matches the blobs
    // detachedRevisions() lists.
    if (kept->contains(platform::lastPathComponent(path)))
        return std::string("Uma revisão em uso do Hugging Face usa este arquivo.");
    return std::nullopt;
}

std::optional<std::string> ollamaBlocker(const std::string& path) {
    const std::string blobs = platform::parentPath(path);
    if (platform::lastPathComponent(blobs) != "blobs") return std::nullopt;
    const std::string models = platform::parentPath(blobs);
    // A folder called "blobs" is common, so the rule applies only when a real "manifests" folder
    // stands beside it.
    if (!isRealFolder(platform::appendPath(models, "manifests"))) return std::nullopt;
    const std::string name = platform::lastPathComponent(path);
    // Partial downloads come first because isOllamaBlobName() rejects their longer names. They are
    // judged by how recently they changed and not looked up in the manifests.
    if (isOllamaPartialName(name)) {
        if (platform::changedRecently(path, platform::now()))
            return std::string("Download do Ollama alterado na última hora; pode estar em andamento.");
        return std::nullopt;
    }
    if (!isOllamaBlobName(name)) return std::nullopt;
    // Each manifest is read again for every blob asked about, so a model added since the last
    // question is seen.
    const auto named = ollamaNamedBlobs(models);
    if (!named)
        return std::string(
            "Não foi possível ler os manifestos do Ollama; nenhum arquivo de modelo será removido.");
    if (named->contains(name)) return std::string("Um modelo do Ollama usa este arquivo.");
    return std::nullopt;
}

std::optional<std::string> condaBlocker(const std::string& path, const std::string& home) {
    const std::string pkgs = platform::parentPath(path);
    if (platform::lastPathComponent(pkgs) != "pkgs" || !isExtractedCondaPackage(path)) return std::nullopt;
    // The install that holds this cache first, wherever it lies.
    const std::string root = platform::parentPath(pkgs);
    // For "/opt/c/pkgs/x-1-0" the install is "/opt/c", which condaEnvironments() would not list
    // unless it is in the user's environment list. The same environment may be gathered twice;
    // condaPackageUser() drops repeats.
    std::vector<std::string> environments{root};
    for (const auto& name :
         platform::directoryNames(platform::appendPath(root, "envs")).value_or(std::vector<std::string>{}))
        environments.push_back(platform::appendPath(root, "envs/" + name));
    for (auto& environment : condaEnvironments(home)) environments.push_back(std::move(environment));
    return condaPackageUser(path, environments, home);
}

// Searches the record's raw text instead of parsing it. The leading quote or "/" and the closing
// quote bound the name, so "b-1-0" is not found in "ab-1-0.conda" or in "b-1-01.conda".
bool recordNames(const std::string& record, const std::string& package) {
    for (const std::string& mention :
         {"pkgs/" + package + "\"", "\"" + package + ".conda\"", "/" + package + ".conda\"",
          "\"" + package + ".tar.bz2\"", "/" + package + ".tar.bz2\""}) {
        if (record.find(mention) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string hubCache(const std::string& home) {
    // HF_HUB_CACHE names the hub folder directly and wins over HF_HOME, which names its parent.
    // The default below the home applies only when neither gives an absolute path.
    if (auto hub = platform::absoluteEnvironmentPath("HF_HUB_CACHE")) return *hub;
    if (auto hfHome = platform::absoluteEnvironmentPath("HF_HOME"))
        return platform::appendPath(*hfHome, "hub");
    return platform::appendPath(home, ".cache/huggingface/hub");
}

std::vector<HubRevision> detachedRevisions(const std::string& hub) {
    std::vector<HubRevision> revisions;
    auto names = platform::directoryNames(hub).value_or(std::vector<std::string>{});
    // Names and snapshots are sorted so that the result has the same order however the disk lists
    // them.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (!isHubRepositoryName(name)) continue;
        const std::string repository = platform::appendPath(hub, name);
        const auto refs = hubRefs(repository);
        // A repository whose refs or kept snapshots cannot be read is left out whole, since none
        // of its revisions can be shown to be unused.
        if (!refs) continue;
        const auto kept = keptBlobs(repository, *refs);
        if (!kept) continue;
        std::set<std::string> named;
        for (const auto& [ref, commit] : *refs) named.insert(commit);
        auto snapshots = platform::directoryNames(platform::appendPath(repository, "snapshots"))
                             .value_or(std::vector<std::string>{});
        std::sort(snapshots.begin(), snapshots.end());
        for (const auto& commit : snapshots) {
            if (named.contains(commit)) continue;
            HubRevision revision{.repository = repository,
                                 .commit = commit,
                                 .snapshot = platform::appendPath(repository, "snapshots/" + commit),
                                 .blobs = {}};
            // A link in the snapshots folder is not offered as a revision.
            if (!isRealFolder(revision.snapshot)) continue;
            const auto reached = snapshotBlobs(repository, revision.snapshot);
            if (!reached) continue;
            // With kept blobs a and b, a revision that reaches b and c lists only c. The list may
            // be empty, and a blob shared by two detached revisions appears under both.
            for (const auto& [blob, file] : *reached) {
                if (!kept->contains(blob))
                    revision.blobs.push_back(platform::appendPath(repository, "blobs/" + blob));
            }
            revisions.push_back(std::move(revision));
        }
    }
    return revisions;
}

// "models--org--name" becomes "org/name", and "datasets--org--data" becomes "datasets · org/data".
// A name of no known kind is returned unchanged.
std::string hubRepositoryName(const std::string& repository) {
    const std::string name = platform::lastPathComponent(repository);
    for (const auto kind : kHubKinds) {
        if (!name.starts_with(kind)) continue;
        std::string rest = name.substr(kind.size());
        for (std::size_t at = rest.find("--"); at != std::string::npos; at = rest.find("--", at + 1))
            rest.replace(at, 2, "/");
        return kind == "models--" ? rest : std::string(kind.substr(0, kind.size() - 2)) + " · " + rest;
    }
    return name;
}

std::string ollamaModels(const std::string& home) {
    return platform::absoluteEnvironmentPath("OLLAMA_MODELS")
        .value_or(platform::appendPath(home, ".ollama/models"));
}

std::optional<std::set<std::string>> ollamaNamedBlobs(const std::string& models) {
    const std::string manifests = platform::appendPath(models, "manifests");
    std::set<std::string> named;
    // One manifest that cannot be read or has another layout spoils the whole answer: its blobs
    // are unknown, so no other blob could be called unused.
    bool understood = true;
    const auto add = [&](const nlohmann::json& entry) {
        if (!entry.is_object() || !entry.contains("digest") || !entry["digest"].is_string()) {
            understood = false;
            return;
        }
        std::string digest = entry["digest"].get<std::string>();
        // A manifest writes a digest as "sha256:…" while the blob's file is called "sha256-…".
        // Only the first colon is replaced, giving the form that ollamaBlocker() looks up.
        if (const auto colon = digest.find(':'); colon != std::string::npos) digest[colon] = '-';
        named.insert(std::move(digest));
    };
    const bool whole = walk(manifests, [&](const std::string& relative, const struct stat& info) {
        if (S_ISDIR(info.st_mode)) return;
        const auto text =
            platform::readRegularFile(platform::appendPath(manifests, relative), kManifestBytes);
        // Parsing without exceptions yields a discarded value for broken text, and an unreadable
        // file gives null. Neither is an object, so the next test catches both.
        const auto json = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        if (!json.is_object() || !json.contains("layers") || !json["layers"].is_array()) {
            understood = false;
            return;
        }
        // The config blob is optional but must be well formed when present, whereas a manifest
        // without a layers array is not understood.
        if (json.contains("config")) add(json["config"]);
        for (const auto& layer : json["layers"]) add(layer);
    });
    if (!whole || !understood) return std::nullopt;
    return named;
}

// The length must be exactly 7 + 64 = 71, with lower-case hexadecimal digits after the prefix;
// upper-case digits are rejected.
bool isOllamaBlobName(const std::string& name) {
    constexpr std::string_view prefix = "sha256-";
    return name.size() == prefix.size() + 64 && name.starts_with(prefix) &&
           std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isOllamaPartialName(const std::string& name) {
    const std::size_t at = name.find("-partial");
    if (at == std::string::npos || !isOllamaBlobName(name.substr(0, at))) return false;
    // The 8 is the length of "-partial". What follows may be empty or a dash with digits:
    // "-partial" and "-partial-12" pass, "-partial-" and "-partial-x" do not.
    const std::string_view rest = std::string_view(name).substr(at + 8);
    return rest.empty() ||
           (rest.size() > 1 && rest[0] == '-' &&
            std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

std::vector<std::string> condaInstalls() { return {kCondaInstalls.begin(), kCondaInstalls.end()}; }

std::vector<std::string> condaEnvironments(const std::string& home) {
    std::vector<std::string> environments;
    for (const auto install : kCondaInstalls) {
        const std::string root = platform::appendPath(home, install);
        // Added without checking that it exists; condaPackageUser() later keeps only environments
        // with a real conda-meta folder.
        environments.push_back(root);
        const std::string envs = platform::appendPath(root, "envs");
        for (const auto& name : platform::directoryNames(envs).value_or(std::vector<std::string>{}))
            environments.push_back(platform::appendPath(envs, name));
    }
    if (const auto listed = platform::readRegularFile(platform::appendPath(home, ".conda/environments.txt"),
                                                      kCondaListBytes)) {
        std::size_t start = 0;
        while (start < listed->size()) {
            // For a last line without a newline, find() gives npos and the minimum turns it into
            // the text's size, so that line is still read and the loop then ends.
            const std::size_t end = std::min(listed->find('\n', start), listed->size());
            const std::string line = withoutSurroundingSpace(listed->substr(start, end - start));
            if (line.starts_with('/')) environments.push_back(platform::standardizePath(line));
            start = end + 1;
        }
    }
    return environments;
}

// The "info" folder sets an extracted package apart from other folders in the cache.
bool isExtractedCondaPackage(const std::string& folder) {
    return isRealFolder(folder) && isRealFolder(platform::appendPath(folder, "info"));
}

std::optional<std::string> condaPackageUser(const std::string& package,
                                            const std::vector<std::string>& environments,
                                            const std::string& home) {
    // Works in two stages: the records of each environment are searched for the package's name,
    // then the package's files are compared with those in the environments. The second stage
    // catches uses that no record mentions.
    const std::string name = platform::lastPathComponent(package);
    // Keeps each environment once, compared as text, and only if it has a real conda-meta folder.
    // The order is kept, so the message names the first environment found.
    std::vector<std::string> present;
    for (const auto& environment : environments) {
        if (std::find(present.begin(), present.end(), environment) == present.end() &&
            isRealFolder(platform::appendPath(environment, "conda-meta")))
            present.push_back(environment);
    }
    const auto shown = [&](const std::string& environment) {
        return platform::homeRelativePath(environment, home);
    };
    for (const auto& environment : present) {
        const std::string meta = platform::appendPath(environment, "conda-meta");
        const auto records = platform::directoryNames(meta);
        if (!records) return "Não foi possível ler o conda-meta de " + shown(environment) + ".";
        for (const auto& record : *records) {
            if (!record.ends_with(".json")) continue;
            // A record named after the package settles the matter without being read. Other
            // records are searched too, as their text may mention it.
            if (record == name + ".json") return "O ambiente " + shown(environment) + " usa este pacote.";
            const auto text =
                platform::readRegularFile(platform::appendPath(meta, record), kCondaRecordBytes);
            if (!text) return "Não foi possível ler o conda-meta de " + shown(environment) + ".";
            if (recordNames(*text, name)) return "O ambiente " + shown(environment) + " usa este pacote.";
        }
    }
    // conda links a package's files into an environment at the same place
    // they have in the package.
    const std::string resolvedPackage = platform::resolveSymlinks(package);
    std::optional<std::string> user;
    bool foreignLinks = false;
    const bool whole = walk(package, [&](const std::string& relative, const struct stat& info) {
        // The walk cannot be stopped from here, so once a user is found the remaining visits
        // return at once. Files below "info/" count neither as matches nor as foreign links.
        if (user || S_ISDIR(info.st_mode) || relative.starts_with("info/")) return;
        for (const auto& environment : present) {
            const std::string there = platform::appendPath(environment, relative);
            struct stat other {};
            if (::lstat(there.c_str(), &other) != 0) continue;
            // The same device and inode mean that both names are one file, that is, a hard link
            // made from the package.
            if (S_ISREG(info.st_mode) && other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
                user = "O ambiente " + shown(environment) + " usa arquivos deste pacote por links físicos.";
                return;
            }
            if (S_ISLNK(other.st_mode) &&
                StoragePaths::contains(resolvedPackage, platform::resolveSymlinks(there))) {
                user =
                    "O ambiente " + shown(environment) + " usa arquivos deste pacote por links simbólicos.";
                return;
            }
        }
        // Reached only when no known environment matched this file. A link count of 2 then means
        // another name exists somewhere unexamined, perhaps in an environment nobody listed.
        foreignLinks = foreignLinks || (S_ISREG(info.st_mode) && info.st_nlink > 1);
    });
    // A found user is certain even if the walk ended early, so it is reported before the
    // incomplete walk and before the vaguer hint of foreign links.
    if (user) return user;
    if (!whole) return "Não foi possível ler o pacote inteiro; pode estar em uso por um ambiente.";
    if (foreignLinks)
        return std::string("Arquivos deste pacote têm outros links físicos; um ambiente pode usá-los.");
    return std::nullopt;
}

// The first objection wins. Nothing means that none of the three rules objects, which is also the
// answer for a path that belongs to no store, so it does not by itself permit a removal.
std::optional<std::string> blocker(const std::string& path, const std::string& home) {
    if (auto hub = hubBlocker(path)) return hub;
    if (auto ollama = ollamaBlocker(path)) return ollama;
    return condaBlocker(path, home);
}

}  // namespace tidvane::StorePieces
