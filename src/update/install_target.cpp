/*
 * Derives the install prefix from the program's path and returns nothing at the first test that
 * fails.
 */
#include "update/install_target.h"

#include "platform/file_url.h"
#include "update/update_verifier.h"

namespace tidvane {

std::optional<std::string> replaceableInstallPrefix(const std::string& executable, const std::string& home) {
    const std::string program = platform::standardizePath(executable);
    if (program.empty() || program.front() != '/') return std::nullopt;
    const std::string bin = platform::parentPath(program);
    if (platform::lastPathComponent(program) != "tidvane" || platform::lastPathComponent(bin) != "bin") {
        return std::nullopt;
    }
    const std::string prefix = platform::parentPath(bin);
    const std::string homeFolder = platform::standardizePath(home);
    // The home folder may lie neither at nor below the prefix: with home /home/u, both /home and
    // /home/u are refused, while /home/u/.local goes on.
    if (prefix == "/" || prefix == "/usr" || platform::pathContains(prefix, homeFolder)) return std::nullopt;
    if (!UpdateVerifier::readBundleInfo(prefix)) return std::nullopt;
    return prefix;
}

}  // namespace tidvane
