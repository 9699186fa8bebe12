// The floor for the journal walk: one thread listing a tree with getdents64
// and fstatat relative to each folder, writing the same JSON lines as the
// worker's journal (begin, entry, listed) in 128 KiB writes, and keeping no
// state at all. bench/journal-bench builds and times it beside the worker.
//
//   journal_probe <root> <output-file>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "readcore/json_line.h"

namespace {

// Walks the tree with an explicit stack of pending folders instead of recursion: main takes a
// folder off the back, reads its raw records, writes a line for each member it can stat and pushes
// the subfolders. The line writers append to one shared buffer and let flushIfFull empty it, so
// the output must be open before the first line and a forced flush must follow the last. This
// struct mirrors the record layout the kernel fills in, so its field order and types must not
// change.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

std::string output;
int outputFd = -1;

void flushIfFull(bool force = false) {
    // Called only after a whole line is appended, so a write never starts in the middle of one. At
    // 131,000 bytes nothing happens; a further 300-byte line brings 131,300, and all of it goes
    // out.
    if (output.size() < (128 << 10) && !(force && !output.empty())) return;
    if (write(outputFd, output.data(), output.size()) != static_cast<ssize_t>(output.size())) std::perror("write");
    output.clear();
}

void folderLine(const char* kind, const std::string& path) {
    output += "{\"kind\":\"";
    output += kind;
    output += "\",\"path\":";
    tidvane::json_line::appendString(output, path);
    output += "}\n";
    flushIfFull();
}

void entryLine(const std::string& path, const struct stat& status) {
    using namespace tidvane::json_line;
    const char* kind = S_ISDIR(status.st_mode) ? "directory" : S_ISREG(status.st_mode) ? "file"
                       : S_ISLNK(status.st_mode)                                          ? "link"
                                                                                         : "other";
    output += "{\"kind\":\"entry\",\"path\":";
    appendString(output, path);
    output += ",\"entry\":{\"path\":";
    appendString(output, path);
    output += ",\"device\":";
    appendInteger(output, static_cast<std::int64_t>(status.st_dev));
    output += ",\"inode\":";
    appendInteger(output, static_cast<std::uint64_t>(status.st_ino));
    output += ",\"allocated\":";
    // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 blocks give
    // 4,096. A sparse file can have less allocated than its logical size.
    appendInteger(output, static_cast<std::int64_t>(status.st_blocks) * 512);
    output += ",\"logical\":";
    appendInteger(output, static_cast<std::int64_t>(status.st_size));
    output += ",\"modified\":";
    // Seconds and nanoseconds become one count of nanoseconds: 2 s and 5 ns give 2,000,000,005.
    // The seconds are widened to 64 bits before multiplying.
    appendInteger(output, std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec);
    output += ",\"changed\":";
    appendInteger(output, std::int64_t{status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec);
    output += ",\"kind\":\"";
    output += kind;
    output += "\",\"sensitive\":false,\"dataless\":false}}\n";
    flushIfFull();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <root> <output-file>\n", argv[0]);
        return 64;
    }
    outputFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outputFd < 0) return 1;
    // The buffer passes the flush threshold by at most one line, so the extra 4,096 bytes spare it
    // from growing unless a line is longer than that.
    output.reserve((128 << 10) + 4096);
    std::vector<char> buffer(1 << 16);
    std::vector<std::string> pending = {argv[1]};
    struct stat status;
    // The root appears in no listing of this walk, so its entry is written here.
    if (fstatat(AT_FDCWD, argv[1], &status, AT_SYMLINK_NOFOLLOW) == 0) entryLine(argv[1], status);
    while (!pending.empty()) {
        // Moved out before pop_back destroys the string. Taking from the back makes the walk
        // depth-first and keeps the stack small.
        std::string folder = std::move(pending.back());
        pending.pop_back();
        folderLine("begin", folder);
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder that cannot be opened keeps its begin line but gets no listed line. A root that
        // is a symbolic link or a plain file also ends here.
        if (fd < 0) continue;
        while (true) {
            long count = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (count <= 0) break;
            for (long offset = 0; offset < count;) {
                auto* member = reinterpret_cast<LinuxDirent64*>(buffer.data() + offset);
                // Records vary in length, so each gives the step to the next. Advancing before the
                // checks below lets them continue without reading the same record again.
                offset += member->d_reclen;
                if (!std::strcmp(member->d_name, ".") || !std::strcmp(member->d_name, "..")) continue;
                if (fstatat(fd, member->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
                std::string path = folder + "/" + member->d_name;
                entryLine(path, status);
                // The status is that of the link itself, so a link to a folder is not walked and
                // cannot cause a loop. The path is moved only after its entry is written.
                if (S_ISDIR(status.st_mode)) pending.push_back(std::move(path));
            }
        }
        close(fd);
        folderLine("listed", folder);
    }
    flushIfFull(true);
    close(outputFd);
    return 0;
}
