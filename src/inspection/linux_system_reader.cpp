#include "inspection/linux_system_reader.h"

#include <algorithm>
#include <cerrno>

#include "platform/file_url.h"
#include "platform/directory_reader.h"
#include "platform/proc_files.h"

namespace tidvane {
namespace {

using platform::directoryNames;
using platform::FileRead;
using platform::readLink;
using platform::readWholeFile;
using platform::withoutDeletedSuffix;
using platform::withoutTrailingNewline;

bool isOctalEscape(std::string_view text, std::size_t index) {
    return text[index] == '\\' && index + 3 < text.size() &&
           text.substr(index + 1, 3).find_first_not_of("01234567") == std::string_view::npos;
}

// Mount points in mountinfo write space, tab, line feed and backslash as \ooo.
std::string decodeOctalEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isOctalEscape(text, i)) {
            decoded += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto end = line.find(' ');
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
    }
    return fields;
}

struct Mount {
    std::string device;  // "major:minor"
    std::string source;
    std::string mountPoint;
};

// "id parent major:minor root mount-point options [optional...] - type source super-options"
std::optional<Mount> parseMountLine(std::string_view line) {
    const auto fields = splitFields(line);
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 2 >= fields.size()) return std::nullopt;
    return Mount{.device = std::string(fields[2]),
                 .source = decodeOctalEscapes(fields[separator + 2]),
                 .mountPoint = decodeOctalEscapes(fields[4])};
}

struct LoopDevice {
    std::string backingFile;
    std::vector<std::string> names;    // "loop0", "loop0p1", ...
    std::vector<std::string> devices;  // their "major:minor"
};

}  // namespace

LinuxSystemReader::LinuxSystemReader(std::string root) : root_(std::move(root)) {}

std::string LinuxSystemReader::at(const std::string& relative) const { return platform::appendPath(root_, relative); }

std::optional<std::vector<std::string>> LinuxSystemReader::executablePaths(const std::vector<int>& pids) const {
    std::vector<std::string> executables;
    executables.reserve(pids.size());
    for (const int pid : pids) {
        const std::string folder = "proc/" + std::to_string(pid);
        if (auto target = readLink(at(folder + "/exe"))) {
            executables.emplace_back(withoutDeletedSuffix(*target));
            continue;
        }
        // Not ours to inspect, or no program file: the command line still names it.
        const FileRead commandLine = readWholeFile(at(folder + "/cmdline"));
        if (commandLine.error == ENOENT || commandLine.error == ESRCH) continue;  // ended meanwhile
        if (commandLine.error != 0) return std::nullopt;
        const std::string_view program = std::string_view(commandLine.content).substr(0, commandLine.content.find('\0'));
        if (!program.empty()) executables.emplace_back(program);  // kernel threads have none
    }
    return executables;
}

std::optional<std::vector<MountedImage>> LinuxSystemReader::mountedImages() const {
    const auto blockNames = directoryNames(at("sys/block"));
    if (!blockNames) return std::nullopt;

    std::vector<LoopDevice> loops;
    for (const auto& name : *blockNames) {
        if (!name.starts_with("loop")) continue;
        const std::string folder = "sys/block/" + name;
        const FileRead backing = readWholeFile(at(folder + "/loop/backing_file"));
        if (backing.error == ENOENT) continue;  // nothing attached
        if (backing.error != 0) return std::nullopt;

        LoopDevice loop{.backingFile = std::string(withoutDeletedSuffix(withoutTrailingNewline(backing.content))),
                        .names = {name},
                        .devices = {}};
        for (const auto& child : directoryNames(at(folder)).value_or(std::vector<std::string>{})) {
            if (child.starts_with(name + "p")) loop.names.push_back(child);
        }
        for (const auto& deviceName : loop.names) {
            const std::string devFile = deviceName == name ? folder + "/dev" : folder + "/" + deviceName + "/dev";
            const FileRead device = readWholeFile(at(devFile));
            if (device.error == 0) loop.devices.emplace_back(withoutTrailingNewline(device.content));
        }
        loops.push_back(std::move(loop));
    }

    const FileRead mountInfo = readWholeFile(at("proc/self/mountinfo"));
    if (mountInfo.error != 0) return std::nullopt;
    std::vector<Mount> mounts;
    std::string_view lines = mountInfo.content;
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        const auto line = lines.substr(0, end);
        if (!line.empty()) {
            auto mount = parseMountLine(line);
            if (!mount) return std::nullopt;
            mounts.push_back(std::move(*mount));
        }
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }

    std::vector<MountedImage> images;
    images.reserve(loops.size());
    for (const auto& loop : loops) {
        MountedImage image{.imagePath = loop.backingFile, .mountPoints = {}};
        for (const auto& mount : mounts) {
            const bool sameDevice = std::find(loop.devices.begin(), loop.devices.end(), mount.device) != loop.devices.end();
            const bool sameSource = mount.source.starts_with("/dev/") &&
                                    std::find(loop.names.begin(), loop.names.end(), mount.source.substr(5)) != loop.names.end();
            if (sameDevice || sameSource) image.mountPoints.push_back(mount.mountPoint);
        }
        images.push_back(std::move(image));
    }
    return images;
}

}  // namespace tidvane
