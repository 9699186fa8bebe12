#pragma once

// Small path predicates that every removal rule must answer the same way.
// Paths are absolute "/"-separated texts without a trailing "/" (except "/").

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_url.h"

namespace tidvane {

namespace StoragePaths {

// True when `tested` is `container` or lies below it. Pure text comparison:
// nothing is standardized, lower-cased or resolved, so callers pass
// standardized paths. "/" contains every absolute path; "/a" does not contain "/ab".
bool contains(std::string_view container, std::string_view tested);

// The folder of the version-control working copy that holds `path` (the path
// itself when it holds ".git", ".hg" or ".svn"), or the bare git repository
// that holds it (a folder with HEAD, objects/ and refs/, as git takes one), or
// nothing. "/" is never examined.
std::optional<std::string> repositoryAncestor(std::string_view path);

// repositoryAncestor for many paths that share folders, as one pass of an
// analysis asks it: each folder is examined once and its answer kept, so the
// siblings of a large cache folder cost one walk between them. Answers are
// those of the moment each folder was first examined. One thread at a time.
class RepositoryAncestors {
public:
    std::optional<std::string> of(std::string_view path);

private:
    std::unordered_map<std::string, std::optional<std::string>> folders_;
};

// Whether version-control folders and credential names found inside `path` may
// be tolerated, so that only secrets block its removal: strictly inside Xcode's
// DerivedData, or a folder that a project-artifact rule recognises.
bool allowsNestedRepositories(const std::string& path, const std::string& home);

// Whether the standardized `path` reaches its place without a symbolic link,
// not counting one on the way to the home folder itself (/home -> /var/home):
// that is how the system lays out homes, not a link the item's folder holds.
// The links are read by `pass`, the check pass that judges `path`.
bool reachedWithoutLinks(const std::string& path, const std::string& home, platform::PathResolver& pass);
bool reachedWithoutLinks(const std::string& path, const std::string& home);

// The places the system reaches `path` at, as the safety gate judges a path:
// its standardized text, the same with its links resolved, and where the
// object really lies when that is reached through a mount showing part of a
// file system (a bind mount), followed a few mounts deep. Touches the disk,
// through `pass` when a check pass reads it.
std::vector<std::string> placesOf(std::string_view path, platform::PathResolver& pass);
std::vector<std::string> placesOf(std::string_view path);

// Where `path` meets one of `folders`: it lies at or below the folder, or the
// folder lies strictly inside it (removing the path whole would take the
// folder with it). Every place of the one is compared with every place of the
// others: a never-clean folder added by a link's name, or reached through a
// bind mount, still covers what is really in it and what really holds it.
// The one rule for the never-clean list wherever a removal is chosen or
// re-checked. Touches the disk, all places in one pass (their shared folders
// read once); thread-safe.
struct FolderOverlap {
    std::string folder;     // as listed
    bool pathHoldsFolder;   // the folder lies strictly inside the path
};
std::optional<FolderOverlap> overlappingFolder(const std::vector<std::string>& folders, std::string_view path);

}  // namespace StoragePaths

// Copies that Chrome leaves behind when it re-signs itself, in the per-user
// temporary area.
namespace ChromeClonePolicy {

// The folder the clones live in: "X/com.google.Chrome.code_sign_clone" inside
// the per-user temporary parent `temporaryParent` (see resolvedTemporaryParent).
// Nothing when there is no such parent. The parent's links are read by `pass`.
std::optional<std::string> root(const std::optional<std::string>& temporaryParent,
                                platform::PathResolver& pass);
std::optional<std::string> root(const std::optional<std::string>& temporaryParent);
// The same for this user's parent, platform::privateTemporaryParent().
std::optional<std::string> root();

// Whether `path` is a genuine clone directly inside `root`: named
// "code_sign_clone." and six letters or digits, reached without any link, with a
// bundle whose Info.plist names "com.google.Chrome".
bool isValid(const std::string& path, const std::string& root);

}  // namespace ChromeClonePolicy

}  // namespace tidvane
