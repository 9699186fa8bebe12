/*
 * Answers where a path really lies and what it overlaps, so that removal rules can compare more
 * than its spelling. One group of functions walks up from a path to the repository that holds it,
 * with a variant that remembers answers between calls. Another expands a path into its
 * standardized, link-resolved and behind-the-mount forms and compares those with listed folders. A
 * PathResolver is handed through the calls of one check, so they share it. The last group
 * recognises Chrome's leftover code-signing copies by position, name and bundle contents.
 */
#include "safety/storage_paths.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "model/project_artifact_rules.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "safety/file_checks.h"
#include "safety/temporary_parent.h"

namespace tidvane {
namespace {

constexpr std::string_view kDerivedData = "Library/Developer/Xcode/DerivedData";
constexpr std::string_view kCloneRoot = "X/com.google.Chrome.code_sign_clone";
constexpr std::string_view kClonePrefix = "code_sign_clone.";
constexpr std::size_t kCloneSuffixLength = 6;
constexpr std::string_view kCloneBundle = "Google Chrome.app.bundle";
constexpr std::string_view kCloneInfoPlist = "Contents/Info.plist";
// Far above a real Info.plist; a larger file names no browser.
constexpr std::size_t kInfoPlistByteLimit = 4 * 1024 * 1024;
constexpr std::string_view kChromeIdentifier = "com.google.Chrome";

// As many mounts as the safety gate follows before it gives up.
constexpr int kMountFollowLimit = 8;

// What git takes for a repository without a working copy ("git clone --bare",
// "--mirror"): HEAD beside the objects and refs folders. Such a folder is the
// .git of no working copy; it is preserved like one.
bool isBareRepository(const std::string& folder) {
    // HEAD is examined with lstat, so a link counts even when its target is missing. The two
    // folders are examined with stat, so links to folders count as folders.
    struct stat info {};
    if (::lstat(platform::appendPath(folder, "HEAD").c_str(), &info) != 0 ||
        !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        return false;
    for (const char* inner : {"objects", "refs"}) {
        if (::stat(platform::appendPath(folder, inner).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

// The errno test reads what fileExists() has just left behind, so no call may come between the
// two. It ends the search early for a plain file, which can hold neither a version-control folder
// nor a bare repository.
bool isRepositoryFolder(const std::string& folder) {
    for (auto name : versionControlFolderNames) {
        if (fileExists(platform::appendPath(folder, name))) return true;
        // What is no folder holds nothing: the item itself when it is a file.
        if (errno == ENOTDIR) return false;
    }
    return isBareRepository(folder);
}

// Plain ranges keep the answer independent of the locale and valid for negative char values, which
// std::isalnum does not accept.
bool isAsciiAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The prefix has 16 characters, so only names of exactly 22 pass: "code_sign_clone.Ab12Zz" does,
// one with a seventh suffix character or a "-" in it does not.
bool isCloneName(std::string_view name) {
    if (name.size() != kClonePrefix.size() + kCloneSuffixLength || !name.starts_with(kClonePrefix))
        return false;
    for (char c : name.substr(kClonePrefix.size())) {
        if (!isAsciiAlphanumeric(c)) return false;
    }
    return true;
}

bool namesChrome(const std::string& propertyList) {
    // Parsed within the property-list bounds: a crafted list is unreadable, never a crash.
    const auto list = platform::PropertyList::parse(propertyList);
    if (!list || !list->root().isDictionary() || list->root().size() == 0) return false;
    const auto identifier = list->root().string("CFBundleIdentifier");
    return identifier && identifier->c_str() == kChromeIdentifier;
}

}  // namespace

namespace StoragePaths {

bool contains(std::string_view container, std::string_view tested) {
    return platform::pathContains(container, tested);
}

std::optional<std::string> repositoryAncestor(std::string_view path) {
    std::string current = platform::standardizePath(path);
    // Only absolute paths have a walk that ends at "/".
    if (current.empty() || current.front() != '/') return std::nullopt;
    while (current != "/") {
        // The name must be tested before the folder's contents. A ".git" folder itself holds HEAD,
        // objects and refs, so isRepositoryFolder() would take it for a bare repository and return
        // "/p/.git" instead of the working copy "/p".
        if (isVersionControlFolderName(platform::lastPathComponent(current)))
            return platform::parentPath(current);
        if (isRepositoryFolder(current)) return current;
        current = platform::parentPath(current);
    }
    return std::nullopt;
}

std::optional<std::string> RepositoryAncestors::of(std::string_view path) {
    std::string current = platform::standardizePath(path);
    if (current.empty() || current.front() != '/') return std::nullopt;
    // The same walk as repositoryAncestor, stopping at the first folder whose
    // answer is known; every folder passed on the way shares that answer.
    std::vector<std::string> walked;
    // Stays empty when the walk reaches "/". That negative answer is stored too, so siblings
    // outside any repository do not repeat the walk.
    std::optional<std::string> answer;
    while (current != "/") {
        if (const auto known = folders_.find(current); known != folders_.end()) {
            answer = known->second;
            break;
        }
        walked.push_back(current);
        if (isVersionControlFolderName(platform::lastPathComponent(current))) {
            answer = platform::parentPath(current);
            break;
        }
        if (isRepositoryFolder(current)) {
            answer = current;
            break;
        }
        current = platform::parentPath(current);
    }
    // After a first call for "/p/a/x" finds the repository "/p", the entries "/p/a/x", "/p/a" and
    // "/p" all hold "/p". A later call for "/p/a/y" examines only "y" and stops at "/p/a".
    for (auto& folder : walked) folders_.emplace(std::move(folder), answer);
    return answer;
}

bool allowsNestedRepositories(const std::string& path, const std::string& home) {
    const std::string derivedData = platform::appendPath(home, kDerivedData);
    const std::string standardized = platform::standardizePath(path);
    // DerivedData itself does not pass here, only what lies below it; the folder as a whole still
    // has to satisfy a project-artifact rule.
    if (standardized != derivedData && contains(derivedData, standardized)) return true;
    return ProjectArtifactPolicy::rule(path) != nullptr;
}

bool reachedWithoutLinks(const std::string& path, const std::string& home, platform::PathResolver& pass) {
    const std::string resolved = pass.resolve(path);
    if (resolved == path) return true;
    // Below this line the rest of the path is cut at home.size(), which needs a home without a
    // trailing "/" and a path strictly below it. A home of "/" would lose the separator in the
    // cut.
    if (home.empty() || home == "/" || path == home || !contains(home, path)) return false;
    // With /home linked to /var/home, "/home/a/x" must resolve to "/var/home/a" plus "/x". A link
    // at "x" or between it and the home gives another text and fails.
    return resolved == pass.resolve(home) + path.substr(home.size());
}

bool reachedWithoutLinks(const std::string& path, const std::string& home) {
    platform::PathResolver pass;
    return reachedWithoutLinks(path, home, pass);
}

std::vector<std::string> placesOf(std::string_view path, platform::PathResolver& pass) {
    std::vector<std::string> places{platform::standardizePath(std::string(path))};
    // Returns false for a place already listed. The mount loop below uses that to stop when mounts
    // lead back to a place it has seen.
    const auto add = [&places](std::string place) {
        if (std::find(places.begin(), places.end(), place) != places.end()) return false;
        places.push_back(std::move(place));
        return true;
    };
    std::string resolved = pass.resolve(places.front());
    add(resolved);
    // Without a mount table the text and link-resolved places are still returned, so callers get
    // at least one place.
    const auto table = platform::currentMountTable();
    if (!table) return places;
    for (int followed = 0; followed < kMountFollowLimit; ++followed) {
        auto behind = platform::placeBehindMount(*table, resolved);
        if (!behind || !add(*behind)) break;
        resolved = std::move(*behind);
    }
    return places;
}

std::vector<std::string> placesOf(std::string_view path) {
    platform::PathResolver pass;
    return placesOf(path, pass);
}

std::optional<FolderOverlap> overlappingFolder(const std::vector<std::string>& folders, std::string_view path) {
    if (folders.empty()) return std::nullopt;
    platform::PathResolver pass;
    const std::vector<std::string> itemPlaces = placesOf(path, pass);
    // Remembers the first listed folder that lies inside the path, but keeps looking, because
    // lying inside a listed folder takes precedence. For the path "/a/b" and the list "/a/b/c",
    // "/a", the result is "/a" with pathHoldsFolder false.
    std::optional<FolderOverlap> holds;
    for (const auto& folder : folders) {
        for (const auto& folderPlace : placesOf(folder, pass)) {
            for (const auto& itemPlace : itemPlaces) {
                if (contains(folderPlace, itemPlace)) return FolderOverlap{folder, false};
                if (!holds && contains(itemPlace, folderPlace)) holds = FolderOverlap{folder, true};
            }
        }
    }
    return holds;
}

}  // namespace StoragePaths

namespace ChromeClonePolicy {

std::optional<std::string> root(const std::optional<std::string>& temporaryParent,
                                platform::PathResolver& pass) {
    auto parent = resolvedTemporaryParent(temporaryParent, pass);
    if (!parent) return std::nullopt;
    return platform::appendPath(*parent, kCloneRoot);
}

std::optional<std::string> root(const std::optional<std::string>& temporaryParent) {
    platform::PathResolver pass;
    return root(temporaryParent, pass);
}

std::optional<std::string> root() { return root(platform::privateTemporaryParent()); }

bool isValid(const std::string& path, const std::string& root) {
    const std::string standardized = platform::standardizePath(path);
    // Only a direct child of `root` can be a clone. The next test also fails when `root` itself is
    // spelled through a link, so it should come from root(), which builds on the resolved parent.
    if (platform::parentPath(standardized) != platform::standardizePath(root)) return false;
    if (platform::resolveSymlinks(standardized) != standardized) return false;
    if (!isCloneName(platform::lastPathComponent(standardized))) return false;
    // The bundle is checked for links separately, since a real clone folder could still hold a
    // bundle that is a link to somewhere else.
    const std::string bundle = platform::appendPath(standardized, kCloneBundle);
    if (platform::resolveSymlinks(bundle) != bundle) return false;
    auto propertyList = platform::readRegularFile(platform::appendPath(bundle, kCloneInfoPlist), kInfoPlistByteLimit);
    return propertyList && namesChrome(*propertyList);
}

}  // namespace ChromeClonePolicy

}  // namespace tidvane
