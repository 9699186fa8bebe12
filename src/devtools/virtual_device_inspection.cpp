/*
 * Finds the folders that may hold Android virtual devices, reads their `.ini` files and grades one
 * device from its configuration and a usage snapshot. readINI fetches the text through a bounded
 * command and hands it to parseINI; a failed read comes back as an empty map. assessAndroid treats
 * an empty map as unverified, so the two must keep the same meaning for it. virtualDeviceHomes
 * stands apart and depends on the process environment.
 */
#include "devtools/virtual_device_inspection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "inspection/inspection_command.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"

namespace tidvane::MobileDevelopmentInspector {
namespace {

constexpr std::string_view kUnverifiedLine = "Configuração ou uso do AVD não verificado.";
constexpr std::string_view kEmulatorLine =
    "Há um emulador ativo; não foi possível atribuí-lo com segurança a este AVD.";
constexpr std::string_view kNoUseLine =
    "Nenhum processo de emulador ou arquivo aberto foi detectado. Isso não prova abandono.";
constexpr std::string_view kDataLine =
    "AVD contém dados de aplicativos e snapshots; não é um cache recriável sem perda.";

// The tab and the Unicode space separators (category Zs) in UTF-8; line
// breaks are not among them.
constexpr std::array<std::string_view, 18> kSpaces = {
    "\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000",
};

// Passes repeat until one removes nothing, because the spaces are tried in a fixed order. For "
// \tx" the first pass finds no tab in front, then drops the space; the second drops the tab, and
// the third changes nothing and ends with "x".
std::string_view trimmed(std::string_view text) {
    for (bool trimmedOne = true; trimmedOne;) {
        trimmedOne = false;
        for (auto space : kSpaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmedOne = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmedOne = true;
            }
        }
    }
    return text;
}

AVDConfiguration parseINI(std::string_view text) {
    AVDConfiguration config;
    while (!text.empty()) {
        // Without a final line break, find gives npos and `end` becomes the text's size; the clamp
        // below then empties the text and ends the loop. For "a=b", `end` is 3 and three
        // characters are removed, not four.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Files saved with Windows line ends still read as their lines.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Only the first '=' splits, so "k=a=b" gives "k" the value "a=b". A line without one is
        // skipped, and a repeated key keeps its last value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        config[std::string(trimmed(line.substr(0, equals)))] = std::string(trimmed(line.substr(equals + 1)));
    }
    return config;
}

// An unset, empty or relative value counts as absent; an empty one fails because its first
// character is the terminator.
std::optional<std::string> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// "Pixel_7.avd" has 11 characters and an extension of 3, so 11 - 3 - 1 keeps the first 7:
// "Pixel_7".
std::string folderTitle(const std::string& path) {
    const std::string name = platform::lastPathComponent(path);
    const std::string extension = platform::pathExtension(name);
    return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
}

}  // namespace

std::vector<std::string> virtualDeviceHomes(const std::string& home) {
    std::vector<std::optional<std::string>> candidates = {platform::appendPath(home, ".android/avd")};
    candidates.push_back(absoluteVariable("ANDROID_AVD_HOME"));
    for (const auto& [variable, relative] :
         {std::pair{"ANDROID_USER_HOME", "avd"}, std::pair{"ANDROID_EMULATOR_HOME", "avd"},
          std::pair{"ANDROID_SDK_HOME", ".android/avd"}}) {
        if (auto base = absoluteVariable(variable))
            candidates.push_back(platform::appendPath(*base, relative));
    }
    std::vector<std::string> homes;
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        std::string standardized = platform::standardizePath(*candidate);
        // Comparing after standardizing makes two spellings of one folder count once, at the place
        // of the first.
        if (std::ranges::find(homes, standardized) == homes.end()) homes.push_back(std::move(standardized));
    }
    return homes;
}

AVDConfiguration readINI(const std::string& path, const ScanControl* control) {
    // "--" keeps a path that begins with "-" from being read as an option.
    const auto result =
        InspectionCommand::run(platform::SystemTools::current().head,
                               {"-c", std::to_string(iniByteLimit), "--", path}, iniSeconds, control);
    // `head` stops at the limit without saying whether more followed, so output of exactly that
    // size is discarded even if the file ends there.
    if (result.exitCode != 0 || result.timedOut || result.output.size() >= iniByteLimit) return {};
    return parseINI(result.output);
}

bool runningEmulatorSeen(const FileUsageSnapshot& usage) {
    // Matches paths such as "/sdk/emulator/qemu-system-x86_64" and "/sdk/emulator/emulator";
    // another tool that merely lies in a folder called emulator does not match.
    return std::ranges::any_of(usage.executablePaths, [](const std::string& executable) {
        return executable.find("qemu-system") != std::string::npos || executable.ends_with("/emulator");
    });
}

DevelopmentResource assessAndroid(const std::string& path, const AVDConfiguration& config,
                                  const FileUsageSnapshot& usage) {
    DevelopmentResource resource;
    resource.kind = DevelopmentResource::Kind::android;
    const auto displayName = config.find("avd.ini.displayname");
    resource.title = displayName != config.end() ? displayName->second : folderTitle(path);
    resource.url = path;
    resource.guidance = std::string(virtualDeviceGuidance);

    using State = DevelopmentResource::State;
    // The order decides the state: an incomplete snapshot outranks a blocker, a blocker outranks
    // an empty configuration, and a device reaches review only after passing all four tests.
    if (!usage.issues.empty()) {
        resource.state = State::unknown;
        resource.evidence.emplace_back(kUnverifiedLine);
    } else if (auto blocker = usage.blockerDetail(path)) {
        resource.state = State::inUse;
        resource.evidence.push_back(blocker->reason);
    } else if (config.empty()) {
        resource.state = State::unknown;
        resource.evidence.emplace_back(kUnverifiedLine);
    } else if (runningEmulatorSeen(usage)) {
        resource.state = State::unknown;
        resource.evidence.emplace_back(kEmulatorLine);
    } else {
        resource.state = State::review;
        resource.evidence.emplace_back(kNoUseLine);
    }
    if (const auto image = config.find("image.sysdir.1"); image != config.end()) {
        resource.evidence.push_back("Imagem de sistema vinculada: " + image->second + ".");
    }
    resource.evidence.emplace_back(kDataLine);
    return resource;
}

}  // namespace tidvane::MobileDevelopmentInspector
