/*
 * Turns environment variables, the password database and user-dirs.dirs into the folders the
 * program uses, and creates the private ones. Environment paths pass through
 * absoluteEnvironmentPath(), so a relative value counts as unset, and the home folder is looked up
 * only when a variable gives no usable path. The private temporary root goes through three steps
 * in order: choose, create, secure. Its result is kept in one mutex-guarded state, which the root
 * and parent accessors share and which is not rewritten once ready. Failures to find the home or
 * to prepare a folder surface as PlatformError.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/proc_files.h"

namespace tidvane::platform {
namespace {

// Compared against all of 07777, so a set-user-ID, set-group-ID or sticky bit on a folder also
// counts as a wrong mode.
constexpr mode_t kPrivateMode = 0700;

// homeDirectory() is asked only when the variable holds no absolute path, so a process without a
// home still gets an answer while the variable is set.
std::string xdgFolder(const char* variable, const char* homeRelative) {
    if (auto path = absoluteEnvironmentPath(variable)) return *path;
    return appendPath(homeDirectory(), homeRelative);
}

// One text field of this user's entry in the password database; nothing
// when there is no entry or the field is empty.
std::optional<std::string> ownPasswordEntryField(char* passwd::*field) {
    // sysconf gives -1 when the system names no limit; the value is a starting size, not a
    // maximum.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 4096 bytes the buffer doubles up to 1 MiB; if
        // that is still too small, the error falls through to the "nothing" answer below, so the
        // loop always ends.
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->*field == nullptr || (found->*field)[0] == '\0')
            return std::nullopt;
        // The field points into `buffer`, so it must be copied before the buffer goes away.
        return std::string(found->*field);
    }
}

std::optional<std::string> passwordDatabaseHome() {
    auto home = ownPasswordEntryField(&passwd::pw_dir);
    if (!home || !home->starts_with('/')) return std::nullopt;
    return standardizePath(*home);
}

// Keeps a name directly inside its root: a slash, "." or ".." would make the joined path mean some
// other folder.
bool isSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// True when `path` is a real folder (not a link) owned by us with mode 0700 exactly.
bool isPrivateFolderOfOurs(const std::string& path) {
    struct stat info {};
    // lstat describes a link itself, so a link to a folder fails S_ISDIR even when its target
    // would pass.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == kPrivateMode;
}

// Makes sure `path` is a real folder of ours with no permission for anyone
// else, fixing the mode when we own it. Works on an opened descriptor so a
// link swapped in between the check and the fix cannot redirect the chmod.
void securePrivateFolder(const std::string& path) {
    // O_NOFOLLOW refuses a link only as the last component; links in earlier components are still
    // followed. O_DIRECTORY refuses anything that is not a folder.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        throw PlatformError("Não foi possível abrir a pasta temporária privada " + path + ": " +
                            errnoDescription(errno));
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        throw PlatformError("Não foi possível verificar a pasta temporária privada " + path + ": " +
                            errnoDescription(errno));
    }
    // Must come before the fchmod: a process running as root could otherwise change the mode of
    // another user's folder.
    if (info.st_uid != geteuid()) {
        throw PlatformError("A pasta temporária privada pertence a outro usuário: " + path);
    }
    // A folder with mode 0755 is set to 0700 here; one already at 0700 is not touched.
    if ((info.st_mode & 07777) != kPrivateMode && fchmod(fd.get(), kPrivateMode) != 0) {
        throw PlatformError("Não foi possível proteger a pasta temporária privada " + path + ": " +
                            errnoDescription(errno));
    }
}

// `choice` has meaning only once `ready` is true. After that nothing writes it, so references to
// its members stay valid after the mutex is released.
struct PrivateRootState {
    std::mutex mutex;
    bool ready = false;
    PrivateRootChoice choice;
};

PrivateRootState& privateRootState() {
    static PrivateRootState state;
    return state;
}

}  // namespace

std::optional<std::string> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails this test too, since its first character is the terminating null.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return standardizePath(value);
}

std::string homeDirectory() {
    if (auto home = absoluteEnvironmentPath("HOME")) return *home;
    if (auto home = passwordDatabaseHome()) return *home;
    throw PlatformError("Não foi possível determinar a pasta pessoal do usuário.");
}

std::string userName() {
    if (auto name = ownPasswordEntryField(&passwd::pw_name)) return *name;
    return std::to_string(getuid());
}

std::string configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

namespace {

// The absolute entries of the search-path variable `variable`, standardized
// and without repeats, after `first` (when given); `defaults` when it names none.
std::vector<std::string> xdgSearchPath(std::optional<std::string> first, const char* variable,
                                       std::initializer_list<const char*> defaults) {
    std::vector<std::string> folders;
    if (first) folders.push_back(std::move(*first));
    const auto addOnce = [&](std::string folder) {
        // The first occurrence keeps its place, so a folder listed twice has the priority of its
        // earlier mention.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    const char* shared = std::getenv(variable);
    std::string_view entries = shared != nullptr ? shared : "";
    // Records that an absolute entry was seen, not that one was added: an entry equal to `first`
    // adds nothing yet still keeps the defaults out.
    bool namedOne = false;
    while (!entries.empty()) {
        // Empty and relative entries are skipped: "/a::b:/c" gives /a and /c. Without a further
        // colon, `end` is npos and substr takes all that is left.
        const auto end = entries.find(':');
        const auto entry = entries.substr(0, end);
        if (entry.starts_with('/')) {
            addOnce(standardizePath(entry));
            namedOne = true;
        }
        if (end == std::string_view::npos) break;
        entries.remove_prefix(end + 1);
    }
    if (!namedOne) {
        for (const char* folder : defaults) addOnce(folder);
    }
    return folders;
}

}  // namespace

std::vector<std::string> dataDirectories() {
    return xdgSearchPath(dataHome(), "XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
}

std::vector<std::string> configDirectories() { return xdgSearchPath(std::nullopt, "XDG_CONFIG_DIRS", {"/etc/xdg"}); }

std::optional<std::string> xdgUserDirectory(std::string_view key, const std::string& home) {
    // The result has one slot per key, so front() exists even when the file names no such folder.
    return xdgUserDirectories({key}, home).front();
}

std::vector<std::optional<std::string>> xdgUserDirectories(const std::vector<std::string_view>& keys,
                                                           const std::string& home) {
    // A small file of the user's: a larger one is read as absent.
    constexpr std::size_t userDirsByteLimit = 1024 * 1024;
    // A file that cannot be read becomes empty text, which leaves every slot at nothing.
    const std::string text =
        readRegularFile(appendPath(configHome(), "user-dirs.dirs"), userDirsByteLimit).value_or(std::string());
    std::vector<std::optional<std::string>> folders(keys.size());
    forEachLine(text, [&](std::string_view line) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') return;
        const std::string_view assignment = line.substr(start);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string_view key = keys[k];
            std::string_view rest = assignment;
            // The two characters right after the key must be the equals sign and the opening
            // quote, so a key that is only the beginning of a longer one does not match, nor does
            // a line with spaces around the sign.
            if (!rest.starts_with(key) || rest.substr(key.size(), 2) != "=\"") continue;
            rest.remove_prefix(key.size() + 2);
            // A quoted shell value: "\" escapes the next character; the closing quote ends it.
            std::string value;
            bool closed = false;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                // The escaped character is taken as it is, so \" adds a quote to the value instead
                // of ending it.
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    value += rest[++i];
                } else if (rest[i] == '"') {
                    closed = true;
                    break;
                } else {
                    value += rest[i];
                }
            }
            // An unterminated value is ignored and leaves an earlier assignment of the same key
            // standing.
            if (!closed) continue;
            // The last assignment counts, as in the shell.
            if (value == "$HOME" || value.starts_with("$HOME/")) {
                // substr(5) drops the five characters of "$HOME": with home /home/u, "$HOME/Docs"
                // becomes /home/u/Docs, and "$HOME" alone becomes /home/u.
                folders[k] = standardizePath(home + value.substr(5));
            } else if (value.starts_with('/')) {
                folders[k] = standardizePath(value);
            } else {
                // A relative value clears what an earlier line gave, because the later assignment
                // wins even when it names no usable folder.
                folders[k] = std::nullopt;
            }
        }
    });
    return folders;
}

std::vector<std::string> xdgUserDirectoriesOrDefaults(std::span<const UserDirectoryDefault> folders,
                                                      const std::string& home) {
    // The keys are views into the caller's entries and share their order, so index i means the
    // same folder in `folders`, `named` and `paths`.
    std::vector<std::string_view> keys;
    for (const auto& folder : folders) keys.push_back(folder.key);
    auto named = xdgUserDirectories(keys, home);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        paths.push_back(named[i] ? std::move(*named[i])
                                 : standardizePath(appendPath(home, folders[i].fallback)));
    }
    return paths;
}

std::string applicationSupportDirectory() { return appendPath(dataHome(), "Tidvane"); }

void createFolderTree(const std::string& absolutePath) {
    std::string path = standardizePath(absolutePath);
    if (path.empty() || path.front() != '/') {
        throw PlatformError("Caminho de pasta não absoluto: " + absolutePath);
    }
    // Starts after the leading slash and makes one longer prefix per turn: "/a/b" tries "/a", then
    // "/a/b".
    std::size_t next = 1;
    while (next <= path.size()) {
        std::size_t slash = path.find('/', next);
        if (slash == std::string::npos) slash = path.size();
        std::string prefix = path.substr(0, slash);
        // EEXIST says only that something has this name. A plain file midway makes the next mkdir
        // fail; one at the end is caught by the stat below.
        if (mkdir(prefix.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
            throw PlatformError("Não foi possível criar a pasta " + prefix + ": " + errnoDescription(errno));
        }
        next = slash + 1;
    }
    struct stat info {};
    // stat follows links, so a link to a folder is accepted here.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw PlatformError("Não foi possível criar a pasta " + path + ": " + errnoDescription(ENOTDIR));
    }
}

PrivateRootChoice choosePrivateTemporaryRoot() {
    auto runtime = absoluteEnvironmentPath("XDG_RUNTIME_DIR");
    if (runtime && isPrivateFolderOfOurs(*runtime)) return {appendPath(*runtime, "tidvane"), runtime};
    return {appendPath(appendPath(cacheHome(), "tidvane"), "tmp"), std::nullopt};
}

// The folder has to exist before it can be opened and checked. The second step is the stricter
// one: it refuses a link in the last place, which createFolderTree() lets through.
void preparePrivateFolder(const std::string& root) {
    createFolderTree(root);
    securePrivateFolder(root);
}

const std::string& privateTemporaryRoot() {
    auto& state = privateRootState();
    // Held through choosing and preparing, so threads that arrive during first use wait and then
    // get the same root.
    std::lock_guard lock(state.mutex);
    if (!state.ready) {
        PrivateRootChoice choice = choosePrivateTemporaryRoot();
        preparePrivateFolder(choice.root);
        // Stored only after preparation succeeded. If that throws, `ready` stays false and the
        // next call chooses again from the environment of that moment.
        state.choice = std::move(choice);
        state.ready = true;
    }
    return state.choice.root;
}

const std::optional<std::string>& privateTemporaryParent() {
    static const std::optional<std::string> none;
    try {
        // Called for its effect of filling the shared state; a root that cannot be prepared is
        // reported as having no parent instead of throwing.
        privateTemporaryRoot();
    } catch (const PlatformError&) {
        return none;
    }
    return privateRootState().choice.parent;
}

std::string makePrivateFolder(const std::string& root, const std::string& prefix) {
    if (prefix.find('/') != std::string::npos) {
        throw PlatformError("Prefixo de pasta temporária inválido: " + prefix);
    }
    std::string path = appendPath(root, prefix + "XXXXXX");
    // mkdtemp replaces the six X's inside `path` itself, so the string holds the real name
    // afterwards.
    if (mkdtemp(path.data()) == nullptr) {
        throw PlatformError("Não foi possível criar a pasta temporária " + path + ": " +
                            errnoDescription(errno));
    }
    return path;
}

std::string makePrivateFolderNamed(const std::string& root, const std::string& name) {
    if (!isSingleComponent(name)) throw PlatformError("Nome de pasta temporária inválido: " + name);
    std::string path = appendPath(root, name);
    // mkdir fails on an existing name, so a returned path is always a folder this call has just
    // made.
    if (mkdir(path.c_str(), kPrivateMode) != 0) {
        throw PlatformError("Não foi possível criar a pasta temporária " + path + ": " +
                            errnoDescription(errno));
    }
    return path;
}

std::string makePrivateFolder(const std::string& prefix) { return makePrivateFolder(privateTemporaryRoot(), prefix); }

std::string makePrivateFolderNamed(const std::string& name) {
    return makePrivateFolderNamed(privateTemporaryRoot(), name);
}

std::string errnoDescription(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in `buffer`.
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace tidvane::platform
