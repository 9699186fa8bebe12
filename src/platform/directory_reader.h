#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"

// The one way to list a folder. getdents64 hands over the names, types and
// file numbers of many members per call; a directory stream would allocate a
// buffer of its own, and spend an fstat and two fcntl calls, for every folder.
// Nothing here follows a link or stats a member: callers that need more than
// the type call fstatat on the folder's descriptor themselves.
namespace tidvane::platform {

// One member of a folder as the kernel listed it. Valid until the reader that
// produced it reads again.
class DirectoryEntry {
public:
    // What the kernel's listing says; `unknown` on file systems that do not
    // say, where the caller stats the member.
    enum class Type { unknown, folder, file, link, other };

    DirectoryEntry(const char* name, std::uint64_t inode, Type type) : name_(name), inode_(inode), type_(type) {}

    // The member's name, NUL-terminated for the *at calls.
    const char* name() const { return name_; }
    std::string_view nameView() const { return name_; }
    std::uint64_t inode() const { return inode_; }
    Type type() const { return type_; }

private:
    const char* name_;
    std::uint64_t inode_;
    Type type_;
};

// A buffer for the members of one folder at a time, reused for every folder a
// walk lists; the folder's descriptor stays the caller's. Not thread-safe: one
// reader per thread.
class DirectoryReader {
public:
    static constexpr std::size_t defaultBufferBytes = 64 * 1024;

    // The buffer is allocated and touched once, here.
    explicit DirectoryReader(std::size_t bufferBytes = defaultBufferBytes);

    // Reads the next members of the open folder `fd`, from where its offset
    // stands: their byte count, 0 at the end of the folder, -1 on a failure
    // (errno set). The members are then those of batch().
    long fill(int fd);

    // The members of the last fill, "." and ".." left out, in listing order.
    class Batch {
    public:
        class Iterator {
        public:
            DirectoryEntry operator*() const {
                const auto* raw = record();
                return DirectoryEntry(raw->d_name, raw->d_ino, typeOf(raw->d_type));
            }
            Iterator& operator++() {
                offset_ += recordLength();
                skipDots();
                return *this;
            }
            bool operator==(const Iterator& other) const { return offset_ == other.offset_; }

        private:
            friend class Batch;
            Iterator(const char* bytes, std::size_t offset, std::size_t end) : bytes_(bytes), offset_(offset), end_(end) {
                skipDots();
            }
            const struct dirent64* record() const { return reinterpret_cast<const struct dirent64*>(bytes_ + offset_); }
            std::size_t recordLength() const { return record()->d_reclen; }
            void skipDots() {
                while (offset_ < end_) {
                    const char* name = record()->d_name;
                    if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) return;
                    offset_ += recordLength();
                }
            }
            static DirectoryEntry::Type typeOf(unsigned char type) {
                switch (type) {
                    case DT_UNKNOWN: return DirectoryEntry::Type::unknown;
                    case DT_DIR: return DirectoryEntry::Type::folder;
                    case DT_REG: return DirectoryEntry::Type::file;
                    case DT_LNK: return DirectoryEntry::Type::link;
                    default: return DirectoryEntry::Type::other;
                }
            }

            const char* bytes_;
            std::size_t offset_;
            std::size_t end_;
        };
        Iterator begin() const { return Iterator(bytes_, 0, end_); }
        Iterator end() const { return Iterator(bytes_, end_, end_); }

    private:
        friend class DirectoryReader;
        Batch(const char* bytes, std::size_t end) : bytes_(bytes), end_(end) {}
        const char* bytes_;
        std::size_t end_;
    };
    Batch batch() const { return Batch(bytes_.get(), filled_); }

    // Calls `visit(const DirectoryEntry&)` with every member of the open
    // folder `fd` from where its offset stands, until the end of the folder
    // or until `visit` returns false. Returns 0, or the errno of a failed read.
    template <typename Visit>
    int forEach(int fd, Visit&& visit) {
        for (;;) {
            const long count = fill(fd);
            if (count < 0) return errno;
            if (count == 0) return 0;
            for (const DirectoryEntry entry : batch()) {
                if (!visit(entry)) return 0;
            }
        }
    }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
    std::size_t filled_ = 0;
};

// A folder read one member at a time, for walks that keep several folders
// open and come back to each: it owns the folder's descriptor and its own
// smaller buffer.
class DirectoryStream {
public:
    static constexpr std::size_t bufferBytes = 32 * 1024;

    explicit DirectoryStream(UniqueFd folder) : folder_(std::move(folder)), reader_(bufferBytes) {}

    int fd() const { return folder_.get(); }
    // The next member, or nothing at the end of the folder and on a failure
    // (error() holds its errno then, 0 at the end).
    std::optional<DirectoryEntry> next();
    int error() const { return error_; }
    // Reads the folder again from its first member.
    bool rewind();

private:
    UniqueFd folder_;
    DirectoryReader reader_;
    DirectoryReader::Batch::Iterator position_{reader_.batch().end()};
    DirectoryReader::Batch::Iterator end_{reader_.batch().end()};
    int error_ = 0;
};

// The names in the open folder `fd` (its offset is left at the end), "." and
// ".." left out, in listing order; nothing when it cannot be read.
std::optional<std::vector<std::string>> directoryNamesAt(int fd);

// The names in the folder at `path` (a last link followed, as opendir does);
// nothing when it cannot be opened or read.
std::optional<std::vector<std::string>> directoryNames(const std::string& path);

}  // namespace tidvane::platform
