#pragma once

// The Hugging Face hub cache: <hub>/<kind>--<org>--<name>/ holds blobs/
// (files named by their hash), refs/ (a file per branch, tag or pull request
// holding a commit) and snapshots/<commit>/ (the revision's files as
// relative links into blobs/). A revision no ref names is what `hf cache`
// calls detached: the hub still serves it to whoever asks for that commit.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tidvane::HuggingFaceCache {

// $HF_HUB_CACHE, else $HF_HOME/hub, else ~/.cache/huggingface/hub.
std::string hubCache(const std::string& home);
// The repository's display name ("org/name", "datasets · org/name").
std::string repositoryName(const std::string& repository);

// One repository as read: the commit each ref names, by ref (refs/main,
// refs/pr/1), and the blob names each snapshot's links reach, by commit.
struct Repository {
    std::string path;
    std::map<std::string, std::string> refs;
    std::map<std::string, std::set<std::string>> snapshots;
    // What a snapshot holds besides links into this repository's blobs/ (a
    // file an editor saved over its link, a link of the user's), relative to
    // the snapshot, by commit: the hub never wrote it, so it cannot come back.
    std::map<std::string, std::vector<std::string>> ownFiles{};
    // Blobs with another name (a hard link), and blobs or snapshots
    // ("snapshots/<commit>") that a link outside the repository reaches, with
    // that link: a copy of a model made with links into the cache (older
    // clients' local_dir) loses its content when they go.
    std::set<std::string> hardLinked{};
    std::map<std::string, std::string> linkedFromOutside{};
    // False when the links elsewhere in the home were not all seen: any of
    // them might reach a piece, so none may go.
    bool outsideLinksKnown = true;
};

// The links elsewhere in the home that may point into the hub, as a walk of
// the whole home noted them (every folder outside the hub read); nothing
// when no such walk was made or it did not read everything.
using OutsideLinks = std::optional<std::vector<std::string>>;

// Nothing when a ref or a snapshot cannot be read whole: what the revisions
// that stay use is then unknown. `outsideLinks`: each is read now, and one
// that no longer reaches the repository counts for nothing. Blocks on the
// file system; thread-safe.
std::optional<Repository> readRepository(const std::string& repository, const OutsideLinks& outsideLinks);

// The rule, asked when a revision is offered and again right before each of
// its pieces goes: why `piece` (snapshots/<commit> or blobs/<name> of
// `repository`) stays when the revisions `leaving` (commits) go. A snapshot
// stays while a ref names it, while it holds files of its own and while a
// link outside reaches it; a blob while any revision that stays links it,
// detached or not, while it has another name and while a link outside
// reaches it; either while the links outside are not known. Nothing: it may
// go.
std::optional<std::string> keeps(const Repository& repository, const std::string& piece,
                                 const std::set<std::string>& leaving = {});

// A blob a detached revision links and no ref's revision does, with the
// detached revisions that link it: it goes only with the last of them.
struct RevisionBlob {
    std::string path;
    std::uint32_t holders = 1;
    bool operator==(const RevisionBlob&) const = default;
};

// A detached revision and the blobs that leave the cache with it, or with
// it and the other detached revisions that link them too.
struct Revision {
    std::string repository;  // the repository's folder
    std::string commit;
    std::string snapshot;  // snapshots/<commit>
    std::vector<RevisionBlob> blobs;
    // Why it stays although no ref names it (files of its own, a link from
    // outside, links outside not known); it then takes no blob with it.
    std::optional<std::string> stays{};
};

// The detached revisions of every repository of `hub`, repository by
// repository, with the links of `outsideLinks` that reach them read now. A
// repository that cannot be read whole offers nothing.
std::vector<Revision> detachedRevisions(const std::string& hub, const OutsideLinks& outsideLinks);

// Why `path` (standardized) must stay when it is a snapshot or a blob of a
// repository of a hub cache, once the snapshots among `leaving` are gone;
// nothing for every other path.
// `outsideLinks` as for readRepository.
std::optional<std::string> blocker(const std::string& path, const std::vector<std::string>& leaving,
                                   const OutsideLinks& outsideLinks);

}  // namespace tidvane::HuggingFaceCache
