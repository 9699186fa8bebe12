/*
 * Lists folders through getdents64, many members per call, into a buffer reused by each read.
 * DirectoryStream hands out one member at a time and refills when its batch runs out, while the
 * name functions gather a whole folder. Entries point into the buffer, so a refill invalidates
 * them; names that must last are copied.
 */
#include "platform/directory_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tidvane::platform {

DirectoryReader::DirectoryReader(std::size_t bufferBytes)
    : size_(bufferBytes), bytes_(std::make_unique<char[]>(bufferBytes)) {}

long DirectoryReader::fill(int fd) {
    ssize_t count;
    do {
        count = ::getdents64(fd, bytes_.get(), size_);
    } while (count < 0 && errno == EINTR);
    // Zero at the end or on a failure makes batch() empty instead of showing the previous records
    // again.
    filled_ = count > 0 ? static_cast<std::size_t>(count) : 0;
    return static_cast<long>(count);
}

std::optional<DirectoryEntry> DirectoryStream::next() {
    // A loop, because a fill may hold only "." and "..", which the iterators skip, leaving nothing
    // to return.
    while (position_ == end_) {
        const long count = reader_.fill(folder_.get());
        if (count <= 0) {
            error_ = count < 0 ? errno : 0;
            return std::nullopt;
        }
        const DirectoryReader::Batch batch = reader_.batch();
        position_ = batch.begin();
        end_ = batch.end();
    }
    const DirectoryEntry entry = *position_;
    ++position_;
    return entry;
}

bool DirectoryStream::rewind() {
    if (::lseek(folder_.get(), 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    // Equal positions force a fresh fill; otherwise next() would first return what was left of the
    // old batch.
    position_ = end_ = reader_.batch().end();
    error_ = 0;
    return true;
}

std::optional<std::vector<std::string>> directoryNamesAt(int fd) {
    // Folders listed by name are small: a small buffer will do.
    DirectoryReader reader(DirectoryStream::bufferBytes);
    std::vector<std::string> names;
    const int error = reader.forEach(fd, [&](const DirectoryEntry& entry) {
        names.emplace_back(entry.nameView());
        return true;
    });
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

std::optional<std::vector<std::string>> directoryNames(const std::string& path) {
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    return directoryNamesAt(folder.get());
}

}  // namespace tidvane::platform
