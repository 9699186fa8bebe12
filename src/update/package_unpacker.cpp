#include "update/package_unpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"

namespace tidvane {
namespace {

using platform::UniqueFd;

// Nothing unpacked is writable by group or others, whatever the archive
// says: folders and executables at most rwxr-xr-x, other files rw-r--r--.
constexpr mode_t kFolderAndExecutableBits = 0755;
constexpr mode_t kFileBits = 0644;

mode_t installedFileMode(mode_t mode) {
    return (mode & 0111) != 0 ? mode & kFolderAndExecutableBits : mode & kFileBits;
}

// Counts what unpacking writes against the cap the caller set.
class UnpackedBudget {
public:
    explicit UnpackedBudget(std::uint64_t limit) : left_(limit) {}
    // Takes `bytes` from what is left, or refuses the package.
    void take(std::uint64_t bytes, const std::string& member) {
        if (bytes > left_) {
            throw PackageError(
                "O pacote descompactado fica maior que o limite para o seu tamanho assinado (" + member +
                "); nada foi instalado.");
        }
        left_ -= bytes;
    }

private:
    std::uint64_t left_;
};

// libarchive's description of its last error; it may have none.
std::string errorText(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "erro desconhecido";
}

[[noreturn]] void refuse(const std::string& member, const char* reason) {
    throw PackageError("O pacote contém um item recusado (" + member + ": " + reason +
                       "); nada foi instalado.");
}

[[noreturn]] void failWriting(const std::string& member, int error) {
    throw PackageError("Não foi possível extrair " + member +
                       " do pacote: " + platform::errnoDescription(error) + ".");
}

// The components of a member path below the package root, or nothing when it
// would leave the root. "./" prefixes and empty components are dropped.
std::optional<std::vector<std::string>> componentsInside(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> components;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") components.emplace_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return components;
}

// True when a symbolic link at `linkComponents` with the text `target` stays
// inside the root. The target may climb with leading ".." no higher than the
// root, then only descend: the folders it climbs out of are real ones (a
// member is only ever written below real folders), and whatever it descends
// through is inside by the same rule, so no chain of links can lead out.
bool linkStaysInside(const std::vector<std::string>& linkComponents, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    std::size_t depth = linkComponents.size() - 1;  // folders between the root and the link
    bool climbing = true;
    while (!target.empty()) {
        const auto slash = target.find('/');
        const std::string_view part = target.substr(0, slash);
        if (part == "..") {
            if (!climbing || depth == 0) return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            climbing = false;
        }
        if (slash == std::string_view::npos) break;
        target.remove_prefix(slash + 1);
    }
    return true;
}

// The text of the symbolic link `name` in `folderFd`; nothing when unreadable.
std::optional<std::string> linkTextAt(int folderFd, const std::string& name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folderFd, name.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Opens (making it when missing) each folder of `components` below `rootFd`,
// never following a link; returns the descriptor of the last one.
UniqueFd openFolders(int rootFd, const std::vector<std::string>& components, std::size_t count,
                     const std::string& member) {
    UniqueFd current(::dup(rootFd));
    if (!current) failWriting(member, errno);
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = components[i].c_str();
        if (::mkdirat(current.get(), name, 0700) != 0 && errno != EEXIST) failWriting(member, errno);
        UniqueFd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // ELOOP or ENOTDIR: an earlier member put a link or a file where a folder goes.
        if (!next) {
            if (errno == ELOOP || errno == ENOTDIR) refuse(member, "caminho através de um link ou arquivo");
            failWriting(member, errno);
        }
        current = std::move(next);
    }
    return current;
}

void writeRegularFile(archive* reader, int folderFd, const std::string& name, mode_t mode,
                      const std::string& member, UnpackedBudget& budget) {
    UniqueFd file(
        ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        if (errno == EEXIST) refuse(member, "item repetido");
        failWriting(member, errno);
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    off_t written = 0;
    while (true) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) {
            throw PackageError("O pacote está corrompido (" + member + "): " + errorText(reader) + ".");
        }
        // Sparse members leave holes between blocks; they count as written.
        const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
        if (offset < 0 || end < static_cast<std::uint64_t>(written)) {
            throw PackageError("O pacote está corrompido (" + member + "): blocos fora de ordem.");
        }
        budget.take(end - static_cast<std::uint64_t>(written), member);
        if (offset != written && ::lseek(file.get(), offset, SEEK_SET) < 0) failWriting(member, errno);
        if (!platform::writeAll(file.get(), std::string_view(static_cast<const char*>(block), size))) {
            failWriting(member, errno);
        }
        written = offset + static_cast<off_t>(size);
    }
    if (::ftruncate(file.get(), written) != 0 || ::fchmod(file.get(), installedFileMode(mode)) != 0)
        failWriting(member, errno);
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

}  // namespace

std::uint64_t maxUnpackedBytes(std::int64_t signedSize) {
    constexpr std::uint64_t kFactor = 20;
    return signedSize > 0 ? static_cast<std::uint64_t>(signedSize) * kFactor : 0;
}

PackageKind packageKind(const std::string& assetName) {
    std::string lower = assetName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (lower.ends_with(".tar.gz")) return PackageKind::tarGz;
    if (lower.ends_with(".zip")) return PackageKind::zip;
    return PackageKind::other;
}

void unpackPackage(const std::string& package, PackageKind kind, const std::string& destination,
                   std::uint64_t maxUnpackedBytes) {
    UnpackedBudget budget(maxUnpackedBytes);
    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    if (!reader) throw std::bad_alloc();
    if (kind == PackageKind::tarGz) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    } else if (kind == PackageKind::zip) {
        archive_read_support_format_zip(reader.get());
    } else {
        throw PackageError("O pacote não é um arquivo .tar.gz nem .zip.");
    }
    if (archive_read_open_filename(reader.get(), package.c_str(), 1 << 16) != ARCHIVE_OK) {
        throw PackageError("O pacote não pôde ser aberto: " + errorText(reader.get()) + ".");
    }
    const UniqueFd root = platform::openDirectoryNoFollow(destination);

    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            throw PackageError("O pacote está corrompido: " + errorText(reader.get()) + ".");
        }
        const char* rawPath = archive_entry_pathname(entry);
        const std::string member = rawPath ? rawPath : "";
        const auto components = componentsInside(member);
        if (!components) refuse(member, "caminho absoluto ou com ..");
        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID)) refuse(member, "bit set-user-ID ou set-group-ID");
        if (components->empty()) {
            if (AE_IFDIR == archive_entry_filetype(entry)) continue;  // the root itself, "./"
            refuse(member, "caminho vazio");
        }

        const UniqueFd folder = openFolders(root.get(), *components, components->size() - 1, member);
        const std::string& name = components->back();
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const auto source = componentsInside(hardlink);
            if (!source || source->empty()) refuse(member, "link para fora do pacote");
            const UniqueFd sourceFolder = openFolders(root.get(), *source, source->size() - 1, member);
            // A hard link to a symbolic link is that symbolic link at a new
            // place: its target is judged from there.
            struct stat sourceStatus {};
            if (::fstatat(sourceFolder.get(), source->back().c_str(), &sourceStatus, AT_SYMLINK_NOFOLLOW) ==
                    0 &&
                S_ISLNK(sourceStatus.st_mode)) {
                const std::optional<std::string> target = linkTextAt(sourceFolder.get(), source->back());
                if (!target || !linkStaysInside(*components, *target))
                    refuse(member, "link para fora do pacote");
            }
            if (::linkat(sourceFolder.get(), source->back().c_str(), folder.get(), name.c_str(), 0) != 0) {
                if (errno == EEXIST) refuse(member, "item repetido");
                failWriting(member, errno);
            }
            continue;
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR: {
                const UniqueFd made = openFolders(folder.get(), {name}, 1, member);
                // Owner access stays, so that later members can be written into it.
                if (::fchmod(made.get(), (mode & kFolderAndExecutableBits) | S_IRWXU) != 0)
                    failWriting(member, errno);
                break;
            }
            case AE_IFREG:
                writeRegularFile(reader.get(), folder.get(), name, mode, member, budget);
                break;
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (!target || !linkStaysInside(*components, target))
                    refuse(member, "link para fora do pacote");
                if (::symlinkat(target, folder.get(), name.c_str()) != 0) {
                    if (errno == EEXIST) refuse(member, "item repetido");
                    failWriting(member, errno);
                }
                break;
            }
            default:
                refuse(member, "arquivo de dispositivo, pipe ou socket");
        }
    }
}

}  // namespace tidvane
