/*
 * Decides whether a prefix may be updated and which paths that involves, without writing to disk.
 * InstalledFiles::read parses a list strictly, and firstChanged compares its entries with the
 * files present. checkInstalledPrefix applies both to the installed prefix and returns its files;
 * planReplacement takes such a list, applies both to the unpacked package and then looks for
 * conflicts at each new path. Either one stops at the first problem with an InstallRefusal.
 */
#include "update/installed_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "update/update_trust.h"

namespace tidvane {
namespace {

// The list of a prefix is a line per installed file; far below this.
constexpr std::size_t kListLimit = 4U << 20;
constexpr std::size_t kDigestLength = 64;

// firstChanged compares digests as plain text, so just one spelling, lower case, is accepted.
bool isDigest(std::string_view text) {
    return text.size() == kDigestLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A relative path whose components are plain names: the install script
// joins it to the prefix and must land exactly there.
bool isPlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '-') return false;
    // The cast matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative and
    // count as a control character.
    if (std::any_of(path.begin(), path.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
    while (true) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // An empty part covers "a//b" and also a trailing slash, since "a/" leaves "" for the last
        // round.
        if (part.empty() || part == "." || part == "..") return false;
        // Such a name could collide with what the script makes of another file: a listed
        // "x.tidvane-new" with the staged copy of "x".
        if (part.ends_with(kStagedSuffix) || part.ends_with(kReplacedSuffix)) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

enum class Kind { missing, folder, file, other };

Kind kindOf(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a link is "other", even one to a folder. An error besides
    // ENOENT gives "other" too, so a path that cannot be examined is not taken for a free one.
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? Kind::missing : Kind::other;
    if (S_ISDIR(status.st_mode)) return Kind::folder;
    if (S_ISREG(status.st_mode)) return Kind::file;
    return Kind::other;
}

// The folders of `path` below `prefix`, outermost first ("a", "a/b" for "a/b/c").
std::vector<std::string> foldersOf(const std::string& path) {
    std::vector<std::string> folders;
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

// True when each existing folder on the way to `path` is a real folder.
bool reachedThroughRealFolders(const std::string& prefix, const std::string& path) {
    for (const std::string& folder : foldersOf(path)) {
        const Kind kind = kindOf(platform::appendPath(prefix, folder));
        // Nothing can exist below a missing folder, so for "a/b/c" without "a" the walk ends at
        // "a".
        if (kind == Kind::missing) return true;
        if (kind != Kind::folder) return false;
    }
    return true;
}

// Renaming inside a folder needs write and search permission on the folder, not on the file.
bool writable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

[[noreturn]] void refuseNotWritable(const std::string& folder) {
    throw InstallRefusal("Este usuário não pode gravar em " + folder +
                         ", onde o Tidvane está instalado; nada foi alterado.");
}

}  // namespace

std::optional<std::vector<InstalledFile>> InstalledFiles::read(const std::string& prefix) {
    const platform::FileRead file =
        platform::readRegularFilePrefix(platform::appendPath(prefix, kListFile), kListLimit, false);
    // A list cut off at the limit would leave out files, so it is refused whole.
    if (!file || file.truncated) return std::nullopt;
    std::vector<InstalledFile> files;
    std::set<std::string_view> seen;
    std::string_view rest = file.content;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // every line ends with a line feed
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        // At least 67 characters: 64 digits, two blanks and one character of path. Testing the
        // length first keeps the substr calls in range.
        if (line.size() < kDigestLength + 3 || line.substr(kDigestLength, 2) != "  ") return std::nullopt;
        const std::string_view digest = line.substr(0, kDigestLength);
        const std::string_view path = line.substr(kDigestLength + 2);
        // The list cannot hold its own digest, and planReplacement adds its path by itself.
        if (!isDigest(digest) || !isPlainRelativePath(path) || path == kListFile) return std::nullopt;
        if (!seen.insert(path).second) return std::nullopt;
        files.push_back({std::string(path), std::string(digest)});
    }
    if (files.empty()) return std::nullopt;
    return files;
}

std::optional<std::string> InstalledFiles::firstChanged(const std::string& prefix,
                                                        const std::vector<InstalledFile>& files) {
    for (const InstalledFile& file : files) {
        const std::string path = platform::appendPath(prefix, file.path);
        // A missing folder passes the first test, but the file is then missing too and the second
        // test reports it.
        if (!reachedThroughRealFolders(prefix, file.path) || kindOf(path) != Kind::file) return file.path;
        try {
            // A file whose digest cannot be computed counts as changed, through the catch below.
            if (UpdateTrust::sha256(path) != file.sha256) return file.path;
        } catch (const std::exception&) {
            return file.path;
        }
    }
    return std::nullopt;
}

std::vector<InstalledFile> checkInstalledPrefix(const std::string& prefix) {
    auto installed = InstalledFiles::read(prefix);
    if (!installed) {
        throw InstallRefusal("A pasta " + prefix +
                             " não tem a lista dos arquivos que o Tidvane instalou; nada foi alterado.");
    }
    if (const auto changed = InstalledFiles::firstChanged(prefix, *installed)) {
        throw InstallRefusal("O arquivo " + platform::appendPath(prefix, *changed) +
                             " não é o que o Tidvane instalou; nada foi alterado.");
    }
    // Replacing a file renames it and its new copy inside its folder.
    std::set<std::string> folders{
        platform::parentPath(platform::appendPath(prefix, InstalledFiles::kListFile))};
    for (const InstalledFile& file : *installed)
        folders.insert(platform::parentPath(platform::appendPath(prefix, file.path)));
    for (const std::string& folder : folders) {
        if (!writable(folder)) refuseNotWritable(folder);
    }
    return std::move(*installed);
}

ReplacementPlan planReplacement(const std::string& prefix, const std::vector<InstalledFile>& installed,
                                const std::string& bundle) {
    const auto incoming = InstalledFiles::read(bundle);
    if (!incoming) {
        throw InstallRefusal("O pacote baixado não traz a lista dos seus arquivos; nada foi instalado.");
    }
    if (const auto changed = InstalledFiles::firstChanged(bundle, *incoming)) {
        throw InstallRefusal("O pacote baixado não confere com a sua lista de arquivos (" + *changed +
                             "); nada foi instalado.");
    }
    // The list file is ours although no list names it; without this entry the conflict test below
    // would refuse an existing one.
    std::set<std::string> ours{InstalledFiles::kListFile};
    for (const InstalledFile& file : installed) ours.insert(file.path);

    ReplacementPlan plan;
    plan.oldPaths.assign(ours.begin(), ours.end());
    // This path is in oldPaths too; the script skips old paths that are also incoming, so the list
    // is replaced, not removed.
    plan.newPaths.push_back(InstalledFiles::kListFile);
    for (const InstalledFile& file : *incoming) plan.newPaths.push_back(file.path);

    for (const std::string& path : plan.newPaths) {
        const std::string target = platform::appendPath(prefix, path);
        if (!reachedThroughRealFolders(prefix, path)) {
            throw InstallRefusal("O caminho " + target +
                                 " passa por um link ou arquivo; nada foi instalado.");
        }
        // A path of both versions is a replacement; one that is new to the installation must be
        // free.
        if (!ours.contains(path) && kindOf(target) != Kind::missing) {
            throw InstallRefusal("O arquivo " + target +
                                 " já existe e não é do Tidvane; nada foi instalado.");
        }
        for (const char* suffix : {kStagedSuffix, kReplacedSuffix}) {
            if (kindOf(target + suffix) != Kind::missing) {
                throw InstallRefusal("O arquivo " + target + suffix +
                                     " ficou de uma atualização anterior; nada foi instalado.");
            }
        }
        // The nearest existing folder must take the new file or its new folders.
        std::string folder = platform::parentPath(target);
        // Climbs to the folder where the first missing one will be made: for a new "share/x/y/f"
        // with only "share" present, "share" is tested. The size test stops the climb at the
        // prefix.
        while (kindOf(folder) == Kind::missing && folder.size() > prefix.size())
            folder = platform::parentPath(folder);
        if (!writable(folder)) refuseNotWritable(folder);
    }
    return plan;
}

}  // namespace tidvane
