/*
 * Turns temporary folder paths into absolute ones with links resolved, or into nothing when they
 * cannot serve. The shorter overloads fill in the default folder or a new resolver and end in the
 * overload that takes both, where the paths are checked.
 */
#include "safety/temporary_parent.h"

#include "platform/file_url.h"
#include "platform/paths.h"

namespace tidvane {

std::optional<std::string> resolvedTemporaryParent(const std::optional<std::string>& parent,
                                                   platform::PathResolver& pass) {
    if (!parent || parent->empty() || parent->front() != '/') return std::nullopt;
    std::string resolved = pass.resolve(*parent);
    // Tested after resolving, because a link with a harmless name can lead to "/".
    if (resolved == "/") return std::nullopt;
    return resolved;
}

std::optional<std::string> resolvedTemporaryParent(const std::optional<std::string>& parent) {
    // This resolver lasts for one call; a caller already in a check pass hands over its own
    // instead.
    platform::PathResolver pass;
    return resolvedTemporaryParent(parent, pass);
}

std::optional<std::string> resolvedTemporaryParent() {
    return resolvedTemporaryParent(platform::privateTemporaryParent());
}

std::optional<std::string> resolvedPrivateTemporaryRoot(const std::string& root,
                                                        platform::PathResolver& pass) {
    if (root.empty() || root.front() != '/') return std::nullopt;
    std::string resolved = pass.resolve(root);
    if (resolved.empty() || resolved.front() != '/' || resolved == "/") return std::nullopt;
    return resolved;
}

std::optional<std::string> resolvedPrivateTemporaryRoot(platform::PathResolver& pass) {
    // A PlatformError becomes nothing, so callers see one kind of failure; other exceptions pass
    // through.
    try {
        return resolvedPrivateTemporaryRoot(platform::privateTemporaryRoot(), pass);
    } catch (const platform::PlatformError&) {
        return std::nullopt;
    }
}

}  // namespace tidvane
