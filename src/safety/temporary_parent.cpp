#include "safety/temporary_parent.h"

#include "platform/file_url.h"
#include "platform/paths.h"

namespace tidvane {

std::optional<std::string> resolvedTemporaryParent(const std::optional<std::string>& parent) {
    if (!parent || parent->empty() || parent->front() != '/') return std::nullopt;
    std::string resolved = platform::resolveSymlinks(*parent);
    if (resolved == "/") return std::nullopt;
    return resolved;
}

std::optional<std::string> resolvedTemporaryParent() {
    return resolvedTemporaryParent(platform::privateTemporaryParent());
}

std::optional<std::string> resolvedPrivateTemporaryRoot(const std::string& root) {
    if (root.empty() || root.front() != '/') return std::nullopt;
    std::string resolved = platform::resolveSymlinks(root);
    if (resolved.empty() || resolved.front() != '/' || resolved == "/") return std::nullopt;
    return resolved;
}

std::optional<std::string> resolvedPrivateTemporaryRoot() {
    try {
        return resolvedPrivateTemporaryRoot(platform::privateTemporaryRoot());
    } catch (const platform::PlatformError&) {
        return std::nullopt;
    }
}

}  // namespace tidvane
