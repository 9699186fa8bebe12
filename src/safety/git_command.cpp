#include "safety/git_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/system_tools.h"

namespace tidvane::GitCommand {
namespace {

// What git reads instead of the user's ignore file: an empty file.
constexpr const char* kNoExcludesFile = "/dev/null";
// How long the user's configuration may take to name its ignore file.
constexpr double kExcludesReadSeconds = 4;

std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
    // Given on the command line, these win over every configuration file, and
    // git hands them on to the git it starts in a submodule.
    std::vector<std::string> line{"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null",
                                  "-c", "protocol.allow=never"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

const platform::Environment& environment() {
    // Read only: git takes /dev/null as an empty global configuration.
    static const platform::Environment variables{{"GIT_CONFIG_NOSYSTEM", "1"},
                                                 {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    return variables;
}

// The one value `git config --null --get` printed: the text before its
// closing NUL. Nothing when the output is not that, or when a byte of it was
// not UTF-8 and so no longer names the same file.
std::optional<std::string> singleValue(const std::string& output) {
    if (output.empty() || output.back() != '\0') return std::nullopt;
    std::string value = output.substr(0, output.size() - 1);
    if (value.find('\0') != std::string::npos || value.find("\xEF\xBF\xBD") != std::string::npos)
        return std::nullopt;
    return value;
}

// --- the repositories' own configuration -----------------------------------

// A configuration file larger than this is not examined: doubt, so no git.
constexpr std::size_t kConfigurationByteLimit = 1 << 20;
// An index larger than this is not read: doubt.
constexpr std::size_t kIndexByteLimit = 64 << 20;
// Repositories nest (submodules of submodules); past this depth the answer is doubt.
constexpr int kNestingLimit = 8;

std::optional<std::string> readSmallFile(const std::string& path, bool& unreadable) {
    platform::FileRead file = platform::readRegularFilePrefix(path, kConfigurationByteLimit);
    if (!file) {
        if (file.error != ENOENT && platform::entryExists(path)) unreadable = true;
        return std::nullopt;
    }
    if (file.truncated) {
        unreadable = true;
        return std::nullopt;
    }
    return std::move(file.content);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool isFalse(const std::string& value) {
    const auto v = lowered(value);
    return v == "false" || v == "no" || v == "off" || v == "0";
}

// Calls `visit(section, key, value)` for each setting of one configuration
// file, in order. False when a line cannot be read as git writes it.
template <typename Visit>
bool forEachSetting(std::string_view text, Visit visit) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // git skips a byte-order mark
    std::string section;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string rest = trimmed(line);
        // git reads a header anywhere a key could begin, several on one line too.
        while (!rest.empty() && rest[0] == '[') {
            const auto close = rest.find(']');
            if (close == std::string::npos) return false;
            const std::string header = rest.substr(1, close - 1);
            const auto nameEnd = header.find_first_of(" \t.\"");
            section = lowered(trimmed(header.substr(0, nameEnd)));
            rest = trimmed(rest.substr(close + 1));
        }
        if (rest.empty() || rest[0] == '#' || rest[0] == ';') continue;
        const auto keyEnd = rest.find_first_of(" \t=");
        const std::string key = lowered(rest.substr(0, keyEnd));
        std::string value;
        if (const auto equals = rest.find('='); equals != std::string::npos)
            value = trimmed(rest.substr(equals + 1));
        visit(section, key, value);
    }
    return true;
}

// What one configuration file tells these rules.
struct Configuration {
    bool runsPrograms = false;
    // Every line read as git writes it, and an object format this reader knows.
    bool understood = true;
    std::size_t hashSize = 20;  // bytes of an object name: SHA-1, or SHA-256
    // Where the work tree is: core.worktree as written (moved), core.bare
    // (none at all), or an included file that could say either.
    std::optional<std::string> movedWorkTree;
    bool bare = false;
    bool includes = false;
};

// Whether one configuration file names a program git could start, or makes
// git read another file that might, how long its object names are and where
// it puts the work tree. A line this reader does not understand counts as
// naming a program.
Configuration readConfiguration(std::string_view text) {
    Configuration configuration;
    const bool readable = forEachSetting(
        text, [&](const std::string& section, const std::string& key, const std::string& value) {
            if (section == "filter" || key == "textconv" ||
                (section == "core" && key == "fsmonitor" && !isFalse(value)) ||
                // protocol.allow, protocol.<name>.allow: a transport allowed again.
                (section == "protocol" && key == "allow")) {
                configuration.runsPrograms = true;
            }
            if (section == "include" || section == "includeif") {
                configuration.runsPrograms = true;
                configuration.includes = true;
            }
            if (section == "core" && key == "worktree") configuration.movedWorkTree = value;
            if (section == "core" && key == "bare") configuration.bare = !isFalse(value);
            if (section == "extensions" && key == "objectformat") {
                const auto format = lowered(value);
                if (format == "sha256") {
                    configuration.hashSize = 32;
                } else if (format != "sha1") {
                    configuration.runsPrograms = true;
                    configuration.understood = false;
                }
            }
        });
    if (!readable) {
        configuration.runsPrograms = true;
        configuration.understood = false;
    }
    return configuration;
}

std::string resolvedAgainst(const std::string& folder, std::string path) {
    path = trimmed(path);
    if (path.empty()) return {};
    return platform::standardizePath(path.front() == '/' ? path : platform::appendPath(folder, path));
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool runsPrograms(const std::string& worktree, int depth);

// The submodules' repositories kept inside a repository's own folder.
bool submodulesRunPrograms(const std::string& modules, int depth) {
    if (!isDirectory(modules)) return false;
    if (depth > kNestingLimit) return true;
    std::error_code error;
    for (std::filesystem::directory_iterator it(modules, error), end; !error && it != end;
         it.increment(error)) {
        const std::string child = it->path().string();
        if (!isDirectory(child)) continue;
        bool unreadable = false;
        const auto config = readSmallFile(platform::appendPath(child, "config"), unreadable);
        if (unreadable || (config && readConfiguration(*config).runsPrograms)) return true;
        if (submodulesRunPrograms(platform::appendPath(child, "modules"), depth + 1)) return true;
        // A submodule's folder can also hold further submodules' folders by path.
        if (!platform::entryExists(platform::appendPath(child, "HEAD")) && submodulesRunPrograms(child, depth + 1))
            return true;
    }
    return static_cast<bool>(error);
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// One path the index records, and its mode.
struct IndexEntry {
    std::string name;
    std::uint32_t mode = 0;
};

// The entries the index at `path` records, in its order. Nothing when the
// index is not one git writes as this reader knows it (versions 2 to 4), or
// when its entries lie in a shared index elsewhere. A missing index records
// nothing.
std::optional<std::vector<IndexEntry>> indexEntries(const std::string& path, std::size_t hashSize) {
    const platform::FileRead file = platform::readRegularFilePrefix(path, kIndexByteLimit);
    if (!file) return file.error == ENOENT ? std::optional(std::vector<IndexEntry>{}) : std::nullopt;
    const std::string_view data = file.content;
    if (file.truncated || data.size() < 12 + hashSize || !data.starts_with("DIRC")) return std::nullopt;
    const std::uint32_t version = bigEndian(data, 4, 4);
    if (version < 2 || version > 4) return std::nullopt;
    const std::uint32_t count = bigEndian(data, 8, 4);
    const std::size_t end = data.size() - hashSize;  // the index's own checksum follows
    const std::size_t fixed = 40 + hashSize + 2;     // times, ids, mode, sizes, object name, flags

    std::vector<IndexEntry> entries;
    entries.reserve(std::min<std::size_t>(count, data.size() / fixed));
    std::string name;
    std::size_t at = 12;
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        if (end - at < fixed) return std::nullopt;
        const std::uint32_t mode = bigEndian(data, at + 24, 4);
        const std::uint32_t flags = bigEndian(data, at + 40 + hashSize, 2);
        std::size_t nameAt = at + fixed;
        if (flags & 0x4000) {  // extended flags follow
            if (version < 3 || end - nameAt < 2) return std::nullopt;
            nameAt += 2;
        }
        if (version == 4) {
            // The length to cut from the previous name, then what follows it.
            std::size_t strip = 0;
            unsigned char c = 0;
            do {
                if (nameAt >= end) return std::nullopt;
                c = static_cast<unsigned char>(data[nameAt++]);
                if (strip > (std::size_t{1} << 48)) return std::nullopt;
                strip = (strip << 7) | (c & 0x7f);
                if (c & 0x80) ++strip;
            } while (c & 0x80);
            const std::size_t nul = data.find('\0', nameAt);
            if (strip > name.size() || nul == std::string_view::npos || nul >= end) return std::nullopt;
            name.resize(name.size() - strip);
            name.append(data.substr(nameAt, nul - nameAt));
            at = nul + 1;
        } else {
            std::size_t length = flags & 0xfff;
            if (length == 0xfff) {
                const std::size_t nul = data.find('\0', nameAt);
                if (nul == std::string_view::npos) return std::nullopt;
                length = nul - nameAt;
            }
            const std::size_t size = (nameAt - at + length + 8) & ~std::size_t{7};
            if (end - at < size) return std::nullopt;
            name.assign(data.substr(nameAt, length));
            at += size;
        }
        entries.push_back({name, mode});
    }
    while (at < end) {
        if (end - at < 8) return std::nullopt;
        if (data.substr(at, 4) == "link") return std::nullopt;  // a split index
        const std::size_t size = bigEndian(data, at + 4, 4);
        if (end - at - 8 < size) return std::nullopt;
        at += 8 + size;
    }
    return entries;
}

bool isGitlink(const IndexEntry& entry) { return (entry.mode & 0170000) == 0160000; }

// A path an index may record: relative, and never leaving the worktree.
bool staysInside(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view component = relative.substr(0, slash);
        if (component.empty() || component == "." || component == "..") return false;
        relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    }
    return true;
}

// Where git keeps what it knows of a worktree: the worktree's own git folder
// (its index, its configuration) and the folder its repository shares with
// other worktrees (the main configuration, the submodules).
struct GitFolders {
    std::string own;
    std::string common;
};

// Nothing when the worktree's git folder cannot be found or read as git
// writes it.
std::optional<GitFolders> gitFolders(const std::string& worktree) {
    const std::string dotGit = platform::appendPath(worktree, ".git");
    GitFolders folders;
    bool unreadable = false;
    if (isDirectory(dotGit)) {
        folders.own = dotGit;
    } else if (!platform::entryExists(dotGit) && platform::entryExists(platform::appendPath(worktree, "HEAD"))) {
        folders.own = worktree;  // a bare repository, listed as its own main worktree
    } else {
        const auto pointer = readSmallFile(dotGit, unreadable);
        if (!pointer || !pointer->starts_with("gitdir:")) return std::nullopt;
        folders.own = resolvedAgainst(worktree, pointer->substr(pointer->find(':') + 1));
        if (folders.own.empty() || !isDirectory(folders.own)) return std::nullopt;
    }
    folders.common = folders.own;
    if (const auto pointer = readSmallFile(platform::appendPath(folders.own, "commondir"), unreadable)) {
        folders.common = resolvedAgainst(folders.own, *pointer);
        if (folders.common.empty() || !isDirectory(folders.common)) return std::nullopt;
    }
    if (unreadable) return std::nullopt;
    return folders;
}

// What the configuration files git reads for a worktree tell these rules:
// the repository's own and the worktree's (config.worktree, read here whether
// or not the repository turned it on, so that nothing it could say is missed).
struct RepositorySettings {
    bool unreadable = false;
    bool runsPrograms = false;
    bool understood = true;
    std::size_t hashSize = 20;
    std::vector<std::string> movedWorkTrees;
    bool bare = false;
    bool includes = false;
};

RepositorySettings repositorySettings(const GitFolders& folders) {
    RepositorySettings settings;
    for (const auto& file : {platform::appendPath(folders.common, "config"),
                             platform::appendPath(folders.own, "config.worktree")}) {
        const auto text = readSmallFile(file, settings.unreadable);
        if (!text) continue;
        const auto configuration = readConfiguration(*text);
        settings.runsPrograms = settings.runsPrograms || configuration.runsPrograms;
        settings.understood = settings.understood && configuration.understood;
        if (file.ends_with("/config")) settings.hashSize = configuration.hashSize;
        if (configuration.movedWorkTree) settings.movedWorkTrees.push_back(*configuration.movedWorkTree);
        settings.bare = settings.bare || configuration.bare;
        settings.includes = settings.includes || configuration.includes;
    }
    return settings;
}

// Which folder git takes as the work tree when it enters the repository from
// `worktree`: that folder, the one holding .git, when no configuration names
// one; or a folder core.worktree names (relative to the git folder), which
// may be that same folder or another; or none (core.bare). Elsewhere as well
// when a configuration could say more than this reader sees (an included
// file, a value with quotes or escapes): doubt.
enum class WorkTreePlace { holdingGit, namedHere, elsewhere };

WorkTreePlace workTreePlace(const RepositorySettings& settings, const GitFolders& folders,
                            const std::string& worktree) {
    if (settings.unreadable || !settings.understood || settings.includes || settings.bare)
        return WorkTreePlace::elsewhere;
    if (settings.movedWorkTrees.empty()) return WorkTreePlace::holdingGit;
    const std::string here = platform::resolveSymlinks(worktree);
    const std::string gitFolder = platform::resolveSymlinks(folders.own);
    for (const auto& value : settings.movedWorkTrees) {
        if (value.empty() || value.find_first_of("\"\\#;") != std::string::npos)
            return WorkTreePlace::elsewhere;
        const std::string named =
            platform::resolveSymlinks(value.front() == '/' ? value : platform::appendPath(gitFolder, value));
        if (named != here) return WorkTreePlace::elsewhere;
    }
    return WorkTreePlace::namedHere;
}

bool runsPrograms(const std::string& worktree, int depth) {
    if (depth > kNestingLimit) return true;
    const auto folders = gitFolders(worktree);
    if (!folders) return true;
    const RepositorySettings settings = repositorySettings(*folders);
    if (settings.unreadable || settings.runsPrograms ||
        submodulesRunPrograms(platform::appendPath(folders->common, "modules"), depth))
        return true;

    if (folders->own == worktree) return false;  // a bare repository has no working files to look at
    // The index names its gitlinks relative to the work tree git takes, which
    // must be this folder for them to be found below.
    if (workTreePlace(settings, *folders, worktree) == WorkTreePlace::elsewhere) return true;
    // The gitlinks: where git status would start another git, in a submodule
    // or in a repository added whole.
    const auto entries = indexEntries(platform::appendPath(folders->own, "index"), settings.hashSize);
    if (!entries) return true;
    for (const auto& entry : *entries) {
        if (!isGitlink(entry)) continue;
        if (!staysInside(entry.name)) return true;
        const std::string nested = platform::appendPath(worktree, entry.name);
        // git enters only a gitlink that is checked out with a repository of its own.
        if (!platform::entryExists(platform::appendPath(nested, ".git"))) continue;
        if (runsPrograms(nested, depth + 1)) return true;
    }
    return false;
}

}  // namespace

UserExcludes UserExcludes::none() { return {kNoExcludesFile}; }

InspectionCommandResult run(const std::vector<std::string>& arguments, double timeoutSeconds,
                            const ScanControl* control, const UserExcludes& excludes) {
    std::vector<std::string> line;
    if (excludes.file) line = {"-c", "core.excludesFile=" + *excludes.file};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // The runner sets GIT_OPTIONAL_LOCKS=0 again after the GIT_* variables are dropped.
    return InspectionCommand::run(platform::SystemTools::current().git, commandLine(line), timeoutSeconds,
                                  control, "GIT_", environment());
}

UserExcludes userExcludes(const std::string& worktree, const ScanControl* control) {
    // git reads the configuration as the user's git does, in this worktree
    // (where includeIf "gitdir:" applies), and asked for one key by `git
    // config` it only parses: no filter, hook or monitor is started, and no
    // pager with its output going to a file. Parsing here instead would have
    // to follow git's quoting, continued lines and every kind of include, and
    // any slip would tell another file than the user's git reads.
    const auto answer = InspectionCommand::run(
        platform::SystemTools::current().git,
        commandLine({"--no-pager", "--no-optional-locks", "-C", worktree, "config", "--includes", "--null",
                     "--path", "--get", "core.excludesFile"}),
        kExcludesReadSeconds, control, "GIT_");
    if (answer.timedOut) return UserExcludes::none();
    if (answer.exitCode == 1 && answer.output.empty()) return {std::nullopt};  // not set: git's default
    if (answer.exitCode != 0) return UserExcludes::none();
    const auto value = singleValue(answer.output);
    return value ? UserExcludes{*value} : UserExcludes::none();
}

bool configurationRunsPrograms(const std::string& worktree) { return runsPrograms(worktree, 0); }

std::optional<std::vector<std::string>> versionedPaths(const std::string& worktree) {
    const auto folders = gitFolders(worktree);
    if (!folders || folders->own == worktree) return std::nullopt;
    const RepositorySettings settings = repositorySettings(*folders);
    // The index names paths relative to the work tree git takes: where a
    // configuration names one, even this same folder, git answers, as it
    // would for a work tree kept apart from its repository.
    if (workTreePlace(settings, *folders, worktree) != WorkTreePlace::holdingGit) return std::nullopt;
    auto entries = indexEntries(platform::appendPath(folders->own, "index"), settings.hashSize);
    if (!entries) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(entries->size());
    for (auto& entry : *entries) {
        // A sparse index keeps a folder git has not checked out as one entry
        // (a tree); git lists the files inside it, which this reader cannot.
        if ((entry.mode & 0170000) == 0040000) return std::nullopt;
        paths.push_back(std::move(entry.name));
    }
    return paths;
}

}  // namespace tidvane::GitCommand
