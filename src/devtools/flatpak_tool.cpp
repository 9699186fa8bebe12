#include "devtools/flatpak_tool.h"

#include "platform/file_url.h"
#include "platform/system_tools.h"
#include "safety/safety_violation_error.h"

namespace tidvane::FlatpakTool {
namespace {

[[noreturn]] void refuse(std::string sentence) { throw SafetyViolationError::unsafeRemoval(std::move(sentence)); }

std::string_view trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

}  // namespace

std::string errorLine(std::string_view errorOutput) {
    std::string_view last;
    for (std::size_t start = 0; start < errorOutput.size();) {
        const auto end = std::min(errorOutput.find('\n', start), errorOutput.size());
        if (const auto line = trimmed(errorOutput.substr(start, end - start)); !line.empty()) last = line;
        start = end + 1;
    }
    for (const std::string_view prefix : {"error: ", "Error: "}) {
        if (last.starts_with(prefix)) last.remove_prefix(prefix.size());
    }
    return std::string(last);
}

std::string uninstall(const std::string& deployment, const std::string& ref, bool systemInstallation,
                      const FileIdentity& expected, const platform::LinuxAppRoots& roots,
                      const DeviceRemoval::CommandRunner& run) {
    const auto scope = systemInstallation ? platform::FlatpakScope::system : platform::FlatpakScope::user;
    const auto deployed = platform::flatpakAppAt(deployment, roots);
    if (!deployed || deployed->ref != ref || deployed->scope != scope || FileIdentity::read(deployment) != expected) {
        refuse(std::string(changedText));
    }
    const auto result = run(platform::SystemTools::current().flatpak,
                            {"uninstall", "--noninteractive", std::string(platform::installationOption(scope)), "--",
                             ref},
                            uninstallSeconds);
    if (result.timedOut || result.exitCode != 0) {
        std::string reason = errorLine(result.error);
        if (reason.empty()) reason = result.timedOut ? "tempo esgotado." : "código " + std::to_string(result.exitCode) + ".";
        refuse(std::string(failedText) + reason);
    }
    // Flatpak answered success; the deployment it names must be gone.
    if (const auto after = platform::flatpakAppAt(deployment, roots); after && after->ref == ref) {
        refuse(std::string(unconfirmedText));
    }
    return std::string(uninstalledText);
}

}  // namespace tidvane::FlatpakTool
