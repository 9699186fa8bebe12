// conda's own rule, from `conda clean --packages`: it removes from a writable
// package cache the extracted packages no environment uses, and an
// environment uses a package when its conda-meta/ records it or holds its
// files by hard links; it does not check for packages installed by symbolic
// links back to the cache, so those are checked here too. The environments
// are every one conda knows: each install's base and envs/, the folders of
// the envs_dirs its .condarc files set, and the prefixes
// ~/.conda/environments.txt lists (an environment made with
// `conda create -p <folder>` is found only there). Both the offer and the
// check right before each removal ask user() below.
//
// conda installs in two steps: it downloads and extracts every package into
// the cache, then links them into the environment. Between the two a package
// nothing uses yet is one conda is about to link, so while conda runs, and
// for an hour after a package of the cache changed, cacheBusy() keeps every
// package and archive of that cache.

#include "safety/conda_packages.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "inspection/linux_system_reader.h"
#include "platform/content_times.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/storage_paths.h"
#include "safety/store_reading.h"

namespace tidvane::CondaPackages {
namespace {

// A package's record in conda-meta/, the list of environments and a
// configuration file are small.
constexpr std::size_t kRecordBytes = 16 << 20;
constexpr std::size_t kListBytes = 1 << 20;
constexpr std::array<std::string_view, 5> kInstalls{"miniconda3", "anaconda3", "miniforge3", "mambaforge",
                                                    ".conda"};
// The programs that write a package cache; the standalone conda of the
// installers is _conda (conda.exe in older ones).
constexpr std::array<std::string_view, 4> kCondaPrograms{"conda", "mamba", "micromamba", "_conda"};
// The index cache is read and refreshed by every solve, install or not.
constexpr std::string_view kIndexCache = "cache";

constexpr const char* kProcessesUnknownText =
    "Não foi possível verificar os processos em execução; o conda pode estar instalando pacotes deste cache.";
constexpr const char* kCacheUnreadableText =
    "Não foi possível ler o cache de pacotes do conda; o conda pode estar instalando pacotes nele.";
constexpr const char* kRecentText =
    "Pacotes deste cache mudaram na última hora: o conda pode estar instalando e ainda não ligou o pacote ao "
    "ambiente. Analise de novo mais tarde.";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// A YAML scalar as a .condarc writes a folder: quoted, or plain up to a comment.
std::string scalar(std::string text) {
    text = StoreReading::withoutSurroundingSpace(text);
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        const auto close = text.find(text.front(), 1);
        if (close == std::string::npos) return {};
        const std::string after = StoreReading::withoutSurroundingSpace(text.substr(close + 1));
        return after.empty() || after.starts_with('#') ? text.substr(1, close - 1) : std::string();
    }
    if (text.starts_with('#')) return {};
    if (const auto comment = text.find(" #"); comment != std::string::npos) text.resize(comment);
    return StoreReading::withoutSurroundingSpace(text);
}

// A folder of envs_dirs as conda expands it: ~ and $NAME / ${NAME}. Nothing
// when it is not absolute then.
std::optional<std::string> expanded(const std::string& folder, const std::string& home) {
    std::string path;
    for (std::size_t at = 0; at < folder.size();) {
        if (at == 0 && folder[0] == '~' && (folder.size() == 1 || folder[1] == '/')) {
            path += home;
            ++at;
            continue;
        }
        if (folder[at] == '$') {
            const bool braced = at + 1 < folder.size() && folder[at + 1] == '{';
            std::size_t end = at + (braced ? 2 : 1);
            while (end < folder.size() &&
                   (std::isalnum(static_cast<unsigned char>(folder[end])) || folder[end] == '_'))
                ++end;
            const std::string name = folder.substr(at + (braced ? 2 : 1), end - at - (braced ? 2 : 1));
            if (!name.empty() && (!braced || (end < folder.size() && folder[end] == '}'))) {
                const char* value = std::getenv(name.c_str());
                const std::size_t after = end + (braced ? 1 : 0);
                path += value != nullptr ? std::string(value) : folder.substr(at, after - at);
                at = after;
                continue;
            }
        }
        path += folder[at++];
    }
    if (!path.starts_with('/')) return std::nullopt;
    return platform::standardizePath(path);
}

// The folders the envs_dirs key of a .condarc's `text` lists, as a block
// list or a flow list on one line; nothing when the key is there but its
// value is not understood.
std::optional<std::vector<std::string>> envsDirsOf(const std::string& text, const std::string& home) {
    const auto all = lines(text);
    std::vector<std::string> folders;
    const auto add = [&](const std::string& item) {
        const std::string value = scalar(item);
        if (value.empty()) return false;
        auto path = expanded(value, home);
        if (!path) return false;
        folders.push_back(std::move(*path));
        return true;
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (!line.starts_with("envs_dirs")) continue;
        const std::string afterKey = StoreReading::withoutSurroundingSpace(line.substr(9));
        if (!afterKey.starts_with(':')) continue;
        const std::string rest = StoreReading::withoutSurroundingSpace(afterKey.substr(1));
        if (rest.starts_with('[')) {
            const auto close = rest.find(']');
            if (close == std::string::npos) return std::nullopt;
            const std::string inside = rest.substr(1, close - 1);
            std::size_t start = 0;
            while (start <= inside.size()) {
                const std::size_t end = std::min(inside.find(',', start), inside.size());
                const std::string item = inside.substr(start, end - start);
                if (!StoreReading::withoutSurroundingSpace(item).empty() && !add(item)) return std::nullopt;
                start = end + 1;
            }
            continue;
        }
        if (!rest.empty() && !rest.starts_with('#')) {
            if (!add(rest)) return std::nullopt;
            continue;
        }
        // A block list: its items below the key, indented or not.
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const std::string item = StoreReading::withoutSurroundingSpace(all[j]);
            if (item.empty() || item.starts_with('#')) continue;
            if (!item.starts_with('-')) {
                // The next key ends the list; anything else is not understood.
                if (all[j].starts_with(' ') || all[j].starts_with('\t')) return std::nullopt;
                break;
            }
            if (!add(item.substr(1))) return std::nullopt;
            i = j;
        }
    }
    return folders;
}

// The .condarc files conda reads, in its search order, for `roots` (the installs).
std::vector<std::string> configurationFiles(const std::string& home, const std::vector<std::string>& roots) {
    std::vector<std::string> folders{"/etc/conda", "/var/lib/conda"};
    folders.insert(folders.end(), roots.begin(), roots.end());
    if (auto config = platform::absoluteEnvironmentPath("XDG_CONFIG_HOME"))
        folders.push_back(platform::appendPath(*config, "conda"));
    folders.push_back(platform::appendPath(home, ".config/conda"));
    folders.push_back(platform::appendPath(home, ".conda"));
    if (auto prefix = platform::absoluteEnvironmentPath("CONDA_PREFIX")) folders.push_back(*prefix);
    std::vector<std::string> files;
    for (const auto& folder : folders) {
        for (const char* name : {".condarc", "condarc", ".mambarc"})
            files.push_back(platform::appendPath(folder, name));
        const std::string drop = platform::appendPath(folder, "condarc.d");
        auto names = platform::directoryNames(drop).value_or(std::vector<std::string>{});
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (name.ends_with(".yml") || name.ends_with(".yaml"))
                files.push_back(platform::appendPath(drop, name));
        }
    }
    for (const char* name : {".condarc", ".mambarc"}) files.push_back(platform::appendPath(home, name));
    for (const char* variable : {"CONDARC", "MAMBARC"}) {
        if (auto file = platform::absoluteEnvironmentPath(variable)) files.push_back(*file);
    }
    return files;
}

void addChildren(const std::string& folder, std::vector<std::string>& environments) {
    for (const auto& name : platform::directoryNames(folder).value_or(std::vector<std::string>{}))
        environments.push_back(platform::appendPath(folder, name));
}

bool recordNames(const std::string& record, const std::string& package) {
    for (const std::string& mention :
         {"pkgs/" + package + "\"", "\"" + package + ".conda\"", "/" + package + ".conda\"",
          "\"" + package + ".tar.bz2\"", "/" + package + ".tar.bz2\""}) {
        if (record.find(mention) != std::string::npos) return true;
    }
    return false;
}

// The name of a program or script when it is conda's: conda, mamba,
// micromamba, the installers' _conda, or a conda-* tool.
std::optional<std::string> condaName(std::string_view path) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(".exe")) name.remove_suffix(4);
    if (name.starts_with("conda-") ||
        std::find(kCondaPrograms.begin(), kCondaPrograms.end(), name) != kCondaPrograms.end())
        return std::string(name);
    return std::nullopt;
}

std::optional<std::string> condaModule(std::string_view module) {
    const std::string_view top = module.substr(0, module.find('.'));
    if (top == "conda" || top == "mamba" || top.starts_with("conda_")) return std::string(top);
    return std::nullopt;
}

// Python runs conda as `python <prefix>/bin/conda ...` (the script's #! line)
// or `python -m conda ...`; its own options come first.
std::optional<std::string> condaRunByPython(const std::vector<std::string>& arguments) {
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (argument == "--") return at + 1 < arguments.size() ? condaName(arguments[at + 1]) : std::nullopt;
        if (!argument.starts_with('-') || argument == "-") return condaName(argument);
        if (argument.starts_with("--")) continue;
        for (std::size_t letter = 1; letter < argument.size(); ++letter) {
            const char option = argument[letter];
            if (option == 'c') return std::nullopt;
            if (option != 'm' && option != 'W' && option != 'X') continue;
            std::string_view value = argument.substr(letter + 1);
            if (value.empty() && at + 1 < arguments.size()) value = arguments[++at];
            if (option == 'm') return condaModule(value);
            break;
        }
    }
    return std::nullopt;
}

// Which conda program a process started with `arguments` runs, if any.
std::optional<std::string> condaProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view program = std::string_view(arguments.front()).substr(arguments.front().rfind('/') + 1);
    if (auto name = condaName(program)) return name;
    if (program.starts_with("python")) return condaRunByPython(arguments);
    return std::nullopt;
}

bool isInstallCache(const std::string& pkgs, const std::string& home) {
    return std::any_of(kInstalls.begin(), kInstalls.end(), [&](std::string_view install) {
        return platform::standardizePath(platform::appendPath(platform::appendPath(home, install), "pkgs")) == pkgs;
    });
}

}  // namespace

std::vector<std::string> installs() { return {kInstalls.begin(), kInstalls.end()}; }

std::optional<std::vector<std::string>> knownEnvironments(const std::string& home) {
    std::vector<std::string> environments;
    std::vector<std::string> roots;
    for (const auto install : kInstalls) {
        const std::string root = platform::appendPath(home, install);
        roots.push_back(root);
        environments.push_back(root);
        addChildren(platform::appendPath(root, "envs"), environments);
    }
    for (const auto& file : configurationFiles(home, roots)) {
        if (!platform::entryExists(file)) continue;
        const auto text = platform::readRegularFile(file, kListBytes);
        if (!text) return std::nullopt;
        const auto folders = envsDirsOf(*text, home);
        if (!folders) return std::nullopt;
        for (const auto& folder : *folders) addChildren(folder, environments);
    }
    for (const char* variable : {"CONDA_ENVS_PATH", "CONDA_ENVS_DIRS"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        const std::string list = value;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (auto folder = expanded(list.substr(start, end - start), home))
                addChildren(*folder, environments);
            start = end + 1;
        }
    }
    const std::string listed = platform::appendPath(home, ".conda/environments.txt");
    if (platform::entryExists(listed)) {
        const auto text = platform::readRegularFile(listed, kListBytes);
        if (!text) return std::nullopt;
        for (const auto& line : lines(*text)) {
            const std::string prefix = StoreReading::withoutSurroundingSpace(line);
            if (prefix.starts_with('/')) environments.push_back(platform::standardizePath(prefix));
        }
    }
    return environments;
}

bool isExtractedPackage(const std::string& folder) {
    return StoreReading::isRealFolder(folder) &&
           StoreReading::isRealFolder(platform::appendPath(folder, "info"));
}

std::optional<std::string> user(const std::string& package,
                                const std::optional<std::vector<std::string>>& environments,
                                const std::string& home) {
    if (!environments)
        return std::string(
            "Não foi possível ler a configuração do conda (.condarc ou environments.txt); um ambiente pode "
            "usar "
            "este pacote.");
    const std::string name = platform::lastPathComponent(package);
    // The install that holds this cache first, wherever it lies.
    const std::string root = platform::parentPath(platform::parentPath(package));
    std::vector<std::string> candidates{root};
    addChildren(platform::appendPath(root, "envs"), candidates);
    candidates.insert(candidates.end(), environments->begin(), environments->end());
    std::vector<std::string> present;
    for (const auto& environment : candidates) {
        if (std::find(present.begin(), present.end(), environment) == present.end() &&
            StoreReading::isRealFolder(platform::appendPath(environment, "conda-meta")))
            present.push_back(environment);
    }
    const auto shown = [&](const std::string& environment) {
        return platform::homeRelativePath(environment, home);
    };
    for (const auto& environment : present) {
        const std::string meta = platform::appendPath(environment, "conda-meta");
        const auto records = platform::directoryNames(meta);
        if (!records) return "Não foi possível ler o conda-meta de " + shown(environment) + ".";
        for (const auto& record : *records) {
            if (!record.ends_with(".json")) continue;
            if (record == name + ".json") return "O ambiente " + shown(environment) + " usa este pacote.";
            const auto text = platform::readRegularFile(platform::appendPath(meta, record), kRecordBytes);
            if (!text) return "Não foi possível ler o conda-meta de " + shown(environment) + ".";
            if (recordNames(*text, name)) return "O ambiente " + shown(environment) + " usa este pacote.";
        }
    }
    // conda links a package's files into an environment at the same place
    // they have in the package.
    const std::string resolvedPackage = platform::resolveSymlinks(package);
    std::optional<std::string> used;
    bool foreignLinks = false;
    const bool whole = StoreReading::walk(package, [&](const std::string& relative, const struct stat& info) {
        if (used || S_ISDIR(info.st_mode) || relative.starts_with("info/")) return;
        for (const auto& environment : present) {
            const std::string there = platform::appendPath(environment, relative);
            struct stat other {};
            if (::lstat(there.c_str(), &other) != 0) continue;
            if (S_ISREG(info.st_mode) && other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
                used = "O ambiente " + shown(environment) + " usa arquivos deste pacote por links físicos.";
                return;
            }
            if (S_ISLNK(other.st_mode) &&
                StoragePaths::contains(resolvedPackage, platform::resolveSymlinks(there))) {
                used =
                    "O ambiente " + shown(environment) + " usa arquivos deste pacote por links simbólicos.";
                return;
            }
        }
        foreignLinks = foreignLinks || (S_ISREG(info.st_mode) && info.st_nlink > 1);
    });
    if (used) return used;
    if (!whole)
        return std::string("Não foi possível ler o pacote inteiro; pode estar em uso por um ambiente.");
    if (foreignLinks)
        return std::string("Arquivos deste pacote têm outros links físicos; um ambiente pode usá-los.");
    return std::nullopt;
}

bool isArchiveName(std::string_view name) { return name.ends_with(".conda") || name.ends_with(".tar.bz2"); }

std::optional<CommandLines> runningCommandLines(const std::string& root) {
    const LinuxSystemReader system(root);
    if (!system.hasProcessTable()) return std::nullopt;
    const auto table = system.processTable();
    if (!table) return std::nullopt;
    CommandLines commandLines;
    for (const auto& process : *table) commandLines.emplace(process.pid, process.arguments);
    return commandLines;
}

bool isCondaProcess(const std::vector<std::string>& arguments) { return condaProgram(arguments).has_value(); }

std::optional<std::string> cacheBusy(const std::string& pkgs, const std::optional<CommandLines>& processes,
                                     platform::Date now) {
    if (!processes) return std::string(kProcessesUnknownText);
    for (const auto& [pid, arguments] : *processes) {
        if (const auto program = condaProgram(arguments)) {
            return "O conda está em execução (" + *program + ", processo " + std::to_string(pid) +
                   ") e pode estar instalando pacotes deste cache; analise de novo quando ele terminar.";
        }
    }
    const auto names = platform::directoryNames(pkgs);
    if (!names) return std::string(kCacheUnreadableText);
    const platform::Date since = now - platform::recentChangeWindow;
    const auto recent = [&](const std::string& path) {
        const auto changed = platform::lastChangeOf(path);
        return changed && *changed > since;
    };
    for (const auto& name : *names) {
        if (name == kIndexCache) continue;
        const std::string entry = platform::appendPath(pkgs, name);
        struct stat info {};
        if (::lstat(entry.c_str(), &info) != 0) continue;  // gone meanwhile
        // conda writes a package's info/ last (its repodata_record.json).
        if (S_ISDIR(info.st_mode) ? recent(entry) || recent(platform::appendPath(entry, "info"))
                                  : isArchiveName(name) && recent(entry))
            return std::string(kRecentText);
    }
    return std::nullopt;
}

std::optional<std::string> blocker(const std::string& path, const std::string& home, platform::Date now,
                                   const std::string& systemRoot) {
    const std::string pkgs = platform::parentPath(path);
    if (platform::lastPathComponent(pkgs) != "pkgs") return std::nullopt;
    if (isExtractedPackage(path)) {
        if (auto used = user(path, knownEnvironments(home), home)) return used;
    } else if (!isArchiveName(platform::lastPathComponent(path)) || !isInstallCache(pkgs, home)) {
        return std::nullopt;
    }
    return cacheBusy(pkgs, runningCommandLines(systemRoot), now);
}

}  // namespace tidvane::CondaPackages
