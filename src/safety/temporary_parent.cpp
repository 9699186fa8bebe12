#include "safety/temporary_parent.h"

#include "platform/file_url.h"
#include "platform/paths.h"

namespace tidvane {

std::optional<std::string> resolvedTemporaryParent() {
    const auto& parent = platform::privateTemporaryParent();
    if (!parent || parent->empty() || parent->front() != '/') return std::nullopt;
    std::string resolved = platform::resolveSymlinks(*parent);
    if (resolved == "/") return std::nullopt;
    return resolved;
}

std::optional<std::string> resolvedPrivateTemporaryRoot() {
    try {
        std::string resolved = platform::resolveSymlinks(platform::privateTemporaryRoot());
        if (resolved.empty() || resolved.front() != '/' || resolved == "/") return std::nullopt;
        return resolved;
    } catch (const platform::PlatformError&) {
        return std::nullopt;
    }
}

}  // namespace tidvane
