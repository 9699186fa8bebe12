/*
 * Decides whether a file is a vendor's JDK archive by matching its name and then peeking at its
 * first entries. isInstaller runs the cheap name match first and opens the file only when that
 * succeeds. layout gives libarchive three callbacks that share one Source, so reads, seeks and
 * skips all move the same descriptor and the bytes read count against one budget. Entry headers
 * are examined in order until one settles the answer or a limit ends the look.
 */
#include "analysis/jdk_archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <regex>

#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane::JdkArchives {
namespace {

// The vendors' own names; an architecture or a variant none of them uses
// leaves a name to the user.
const std::regex& vendorNames() {
    // Built once, on the first call, since compiling the pattern is costly. Case is ignored, so
    // "OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz" matches the lowercase alternative.
    static const std::regex names(
        // Oracle
        "jdk-[0-9][0-9a-z.+]*[-_]linux-(x64|aarch64|arm64|i586|arm32-vfp-hflt)(_bin)?\\.(tar\\.gz|zip)"
        // Adoptium Temurin
        "|openjdk[0-9]+u?-(jdk|jre)_(x64|aarch64|arm|ppc64le|s390x|riscv64|x86-32)_(alpine-)?linux_"
        "(hotspot|openj9)_[0-9][0-9a-z._+-]*\\.(tar\\.gz|zip)"
        // Amazon Corretto
        "|amazon-corretto-[0-9][0-9.]*-(alpine-)?linux-(x64|aarch64|arm|x86)\\.tar\\.gz"
        "|amazon-corretto-[0-9]+-(x64|aarch64|arm|x86)-(alpine-)?linux-(jdk|jre)\\.tar\\.gz"
        // Azul Zulu
        "|zulu[0-9][0-9.]*-ca-(fx-|crac-)?(jdk|jre)[0-9][0-9.]*-linux_(musl_)?(x64|amd64|aarch64|arm64|i686|"
        "arm32hf|ppc64)\\.(tar\\.gz|zip)",
        std::regex::icase | std::regex::optimize);
    return names;
}

// Past these the look gives up and the layout is unknown: a JDK's archive
// shows its top folder's bin/ or release among the first entries far sooner,
// and a zip's entries are listed together at its end.
constexpr std::int64_t kReadByteLimit = 8 << 20;
constexpr int kEntryLimit = 4096;
constexpr std::size_t kBlockSize = 1 << 16;

// The file, read through its descriptor up to kReadByteLimit bytes in all.
struct Source {
    // Borrowed from layout's UniqueFd, which closes it; Source itself must not.
    int fd = -1;
    std::int64_t read = 0;
    bool limitReached = false;
    char block[kBlockSize];
};

// Returns the bytes read, 0 at the end of the file, or -1 after setting the reader's error. The
// last block shrinks to what is left of the budget: with 8 MiB allowed and 64 KiB blocks, 128 full
// reads use it up and the next call fails.
la_ssize_t readBlock(archive* reader, void* data, const void** buffer) {
    auto* source = static_cast<Source*>(data);
    if (source->read >= kReadByteLimit) {
        source->limitReached = true;
        archive_set_error(reader, EFBIG, "read limit");
        return -1;
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(kBlockSize, kReadByteLimit - source->read));
    ssize_t got = 0;
    do {
        got = ::read(source->fd, source->block, wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        archive_set_error(reader, errno, "read");
        return -1;
    }
    source->read += got;
    *buffer = source->block;
    return got;
}

la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
    return ::lseek(static_cast<Source*>(data)->fd, offset, whence);
}

// Skipped bytes are not charged to the read budget. Returning 0 tells libarchive that nothing was
// skipped, and it then reads through those bytes instead.
la_int64_t skipOver(archive*, void* data, la_int64_t request) {
    const auto* source = static_cast<Source*>(data);
    const off_t from = ::lseek(source->fd, 0, SEEK_CUR);
    if (from < 0 || ::lseek(source->fd, request, SEEK_CUR) < 0) return 0;
    return request;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// "jdk-21.0.2+13/bin/java" → the top folder and the rest; "./" taken off.
std::pair<std::string_view, std::string_view> splitTop(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    // Both views point into the caller's string. "jdk-21/" gives "jdk-21" and an empty rest, just
    // as "jdk-21" does, so the caller needs the entry's type to tell a folder from a file.
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return {path, {}};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

bool hasVendorName(std::string_view name) {
    return std::regex_match(name.begin(), name.end(), vendorNames());
}

Layout layout(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can rule it out. A link fails
    // to open here and ends as unknown.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) return Layout::unknown;
    if (!S_ISREG(info.st_mode)) return Layout::other;

    // On the heap because of its 64 KiB block. The reader is declared after it and after fd, so it
    // is freed first, while what its callbacks use still exists.
    auto source = std::make_unique<Source>();
    source->fd = fd.get();
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return Layout::unknown;
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_set_read_callback(reader.get(), readBlock);
    archive_read_set_seek_callback(reader.get(), seekTo);
    archive_read_set_skip_callback(reader.get(), skipOver);
    archive_read_set_callback_data(reader.get(), source.get());
    if (archive_read_open1(reader.get()) != ARCHIVE_OK) return Layout::unknown;

    std::string top;
    archive_entry* entry = nullptr;
    for (int count = 0; count < kEntryLimit; ++count) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) return Layout::other;
        // A warning still leaves a usable header. Errors, the spent read budget among them, prove
        // nothing about the content, hence unknown rather than other.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Layout::unknown;
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr) return Layout::unknown;
        const auto [folder, rest] = splitTop(name);
        if (folder.empty()) continue;                                                         // "./" itself
        if (rest.empty() && archive_entry_filetype(entry) != AE_IFDIR) return Layout::other;  // a file on top
        // Copied, because folder points into the entry, which the next header overwrites.
        if (top.empty()) top = folder;
        if (folder != top) return Layout::other;
        // The first hit decides, and entries after it are not looked at. The match is exact:
        // "jdk8/jre/bin/java" leaves "jre/bin/java" and does not count.
        if (rest == "bin/java" || rest == "release") return Layout::jdk;
    }
    return Layout::unknown;
}

// An unknown layout leaves the decision to the name; only a layout that shows other content
// overrules it.
bool isInstaller(const std::string& path) {
    return hasVendorName(platform::lastPathComponent(path)) && layout(path) != Layout::other;
}

}  // namespace tidvane::JdkArchives
