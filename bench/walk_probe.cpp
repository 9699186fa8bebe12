// The bare walk: how fast this machine can measure a tree at all.
//
//   walk_probe <folder> [threads]
//
// Threads share nothing but a count of folders still to do: each lists folders
// from its own queue (getdents64 into its own 192 KiB buffer, one fstatat per
// regular file), pushes the sub-folders it finds onto that queue, and steals
// from the others' queues when its own runs dry. It stays on the folder's file
// system and counts a hard-linked file once, so its byte total is du's minus
// the blocks of symbolic links. Prints entries, folders, allocated bytes and
// the wall time of the walk.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t bufferSize = 196'608;

struct Totals {
    std::int64_t entries = 0;
    std::int64_t folders = 0;
    std::int64_t allocated = 0;
    std::unordered_map<std::uint64_t, std::int64_t> linked;  // inode → bytes; one device, so the inode is enough
};

class Queue {
public:
    void push(std::string path) {
        std::lock_guard lock(mutex_);
        paths_.push_back(std::move(path));
    }
    // The owner takes the newest folder, a thief the oldest.
    bool popNewest(std::string& path) { return take(path, false); }
    bool stealOldest(std::string& path) { return take(path, true); }

private:
    bool take(std::string& path, bool oldest) {
        std::lock_guard lock(mutex_);
        if (paths_.empty()) return false;
        if (oldest) {
            path = std::move(paths_.front());
            paths_.pop_front();
        } else {
            path = std::move(paths_.back());
            paths_.pop_back();
        }
        return true;
    }

    std::mutex mutex_;
    std::deque<std::string> paths_;
};

struct Walk {
    dev_t device = 0;
    std::vector<Queue> queues;
    std::atomic<std::int64_t> unfinished{0};  // folders queued or being listed
};

void listFolder(Walk& walk, Queue& own, const std::string& path, char* buffer, Totals& totals) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_dev != walk.device) {
        ::close(fd);
        return;
    }
    ++totals.folders;
    totals.allocated += status.st_blocks * 512;
    for (;;) {
        ssize_t filled = ::getdents64(fd, buffer, bufferSize);
        if (filled <= 0) break;
        for (ssize_t offset = 0; offset < filled;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            ++totals.entries;
            if (entry->d_type == DT_DIR) {
                walk.unfinished.fetch_add(1, std::memory_order_relaxed);
                own.push(path + "/" + name);
            } else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) {
                struct stat file {};
                if (::fstatat(fd, name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)) continue;
                if (file.st_nlink < 2) {
                    totals.allocated += file.st_blocks * 512;
                } else {
                    totals.linked.emplace(file.st_ino, file.st_blocks * 512);
                }
            }
        }
    }
    ::close(fd);
}

void work(Walk& walk, std::size_t self, Totals& totals) {
    auto buffer = std::make_unique<char[]>(bufferSize);
    Queue& own = walk.queues[self];
    std::string path;
    while (walk.unfinished.load(std::memory_order_acquire) > 0) {
        bool found = own.popNewest(path);
        for (std::size_t i = 1; !found && i < walk.queues.size(); ++i) {
            found = walk.queues[(self + i) % walk.queues.size()].stealOldest(path);
        }
        if (!found) {
            std::this_thread::yield();
            continue;
        }
        listFolder(walk, own, path, buffer.get(), totals);
        walk.unfinished.fetch_sub(1, std::memory_order_release);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [threads]\n", argv[0]);
        return 64;
    }
    const std::string root = argv[1];
    const std::size_t threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : std::thread::hardware_concurrency();
    struct stat status {};
    if (::lstat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "%s is not a folder\n", root.c_str());
        return 1;
    }

    Walk walk;
    walk.device = status.st_dev;
    walk.queues = std::vector<Queue>(threads);
    std::vector<Totals> totals(threads);
    auto start = std::chrono::steady_clock::now();
    walk.unfinished = 1;
    walk.queues[0].push(root);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work, std::ref(walk), i, std::ref(totals[i]));
    for (std::thread& worker : workers) worker.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Totals sum;
    for (Totals& part : totals) {
        sum.entries += part.entries;
        sum.folders += part.folders;
        sum.allocated += part.allocated;
        sum.linked.merge(part.linked);  // a file met by several threads counts once
    }
    for (const auto& [inode, bytes] : sum.linked) sum.allocated += bytes;
    std::printf("entries %lld folders %lld allocated %lld threads %zu seconds %.3f\n",
                static_cast<long long>(sum.entries), static_cast<long long>(sum.folders),
                static_cast<long long>(sum.allocated), threads, seconds);
    return 0;
}
