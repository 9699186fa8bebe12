#include "update/install_target.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "update/update_verifier.h"

namespace tidvane {
namespace {

bool holdsOnlyBundleFolders(const std::string& prefix) {
    static constexpr std::array<std::string_view, 4> kBundleFolders{"bin", "lib", "libexec", "share"};
    const std::optional<std::vector<std::string>> names = platform::directoryNames(prefix);
    return names && std::all_of(names->begin(), names->end(), [](const std::string& name) {
               return std::find(kBundleFolders.begin(), kBundleFolders.end(), name) != kBundleFolders.end();
           });
}

}  // namespace

std::optional<std::string> replaceableInstallPrefix(const std::string& executable, const std::string& home) {
    const std::string program = platform::standardizePath(executable);
    if (program.empty() || program.front() != '/') return std::nullopt;
    const std::string bin = platform::parentPath(program);
    if (platform::lastPathComponent(program) != "tidvane" || platform::lastPathComponent(bin) != "bin") {
        return std::nullopt;
    }
    const std::string prefix = platform::parentPath(bin);
    const std::string homeFolder = platform::standardizePath(home);
    if (prefix == "/" || prefix == "/usr" || platform::pathContains(prefix, homeFolder)) return std::nullopt;
    if (!UpdateVerifier::readBundleInfo(prefix) || !holdsOnlyBundleFolders(prefix)) return std::nullopt;
    return prefix;
}

}  // namespace tidvane
