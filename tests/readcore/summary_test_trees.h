#pragma once

// Trees for the summary tests and the reference figures to check them by.

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/spawn.h"
#include "support/temp_dir.h"

namespace tidvane::test {

// Bytes on disk as GNU du counts them: every folder's and file's blocks, a
// hard-linked file once, nothing from another file system.
// What du counts for `path` after it counted `before` (when given): a file
// hard-linked from there was counted already and adds nothing here.
inline std::int64_t duAllocatedBytes(const std::string& path, const std::string& before = {}) {
    TempDir scratch;
    const std::string out = scratch / "du.out";
    platform::SpawnOptions options;
    options.executable = "/usr/bin/du";
    options.arguments = {"-s", "-B1", "--one-file-system"};
    if (!before.empty()) options.arguments.push_back(before);
    options.arguments.push_back(path);
    options.stdoutPath = out;
    auto du = platform::ChildProcess::spawn(options);
    auto status = du.wait();
    std::ifstream file(out);
    std::int64_t bytes = -1;
    // One line per folder, in their order: the last one is `path`'s.
    for (std::string line; std::getline(file, line);) bytes = std::stoll(line);
    // du also reports the folders it could not read, with a failing status.
    if (!status.exited || bytes < 0) throw std::runtime_error("du failed on " + path);
    return bytes;
}

struct TreeFacts {
    std::int64_t logical = 0;  // st_size of regular files, each inode once
    std::int64_t entries = 0;  // every object below the top folder
};

// Objects below `path` on its own file system, counted the way the walker
// counts them: every name once, a mount point as one entry and nothing below it.
inline TreeFacts referenceFacts(const std::string& path) {
    static thread_local TreeFacts facts;
    static thread_local std::set<std::pair<dev_t, ino_t>> seen;
    static thread_local dev_t device;
    facts = {};
    seen.clear();
    struct stat top {};
    if (::lstat(path.c_str(), &top) != 0) throw std::runtime_error("no tree at " + path);
    device = top.st_dev;
    auto visit = [](const char*, const struct stat* status, int, struct FTW* where) -> int {
        if (where->level == 0) return FTW_CONTINUE;
        ++facts.entries;
        if (status->st_dev != device) return FTW_SKIP_SUBTREE;
        if (S_ISREG(status->st_mode) && seen.emplace(status->st_dev, status->st_ino).second) {
            facts.logical += status->st_size;
        }
        return FTW_CONTINUE;
    };
    if (::nftw(path.c_str(), visit, 64, FTW_PHYS | FTW_ACTIONRETVAL) != 0) {
        throw std::runtime_error("nftw failed on " + path);
    }
    return facts;
}

inline void writeBytes(const std::string& path, std::size_t size, char fill = 'x') {
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// A tree with files of many sizes (a sparse one too), empty folders, short
// symbolic links, named pipes, hard links inside one folder and across
// folders, and a few levels of depth. The same seed gives the same tree.
inline void makeMixedTree(const std::string& root, unsigned seed, int folders = 40) {
    std::mt19937 random(seed);
    std::vector<std::string> made{root};
    ::mkdir(root.c_str(), 0755);
    for (int i = 0; i < folders; ++i) {
        const std::string& parent = made[random() % made.size()];
        std::string folder = parent + "/d" + std::to_string(i);
        ::mkdir(folder.c_str(), 0755);
        made.push_back(folder);
    }
    std::vector<std::string> files;
    for (std::size_t i = 0; i < made.size() * 3; ++i) {
        const std::string& folder = made[random() % made.size()];
        std::string file = folder + "/f" + std::to_string(i);
        writeBytes(file, random() % 3 == 0 ? random() % 70000 : random() % 700);
        files.push_back(file);
    }
    // A sparse file: a large length with few blocks.
    int sparse = ::open((root + "/sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (sparse >= 0) {
        [[maybe_unused]] auto ignored = ::ftruncate(sparse, 50 * 1024 * 1024);
        [[maybe_unused]] auto written = ::pwrite(sparse, "x", 1, 20 * 1024 * 1024);
        ::close(sparse);
    }
    for (int i = 0; i < 12; ++i) {
        const std::string& target = files[random() % files.size()];
        const std::string& folder = made[random() % made.size()];
        ::link(target.c_str(), (folder + "/h" + std::to_string(i)).c_str());
    }
    for (int i = 0; i < 8; ++i) {
        const std::string& folder = made[random() % made.size()];
        [[maybe_unused]] auto ignored = ::symlink("f1", (folder + "/l" + std::to_string(i)).c_str());
    }
    ::mkfifo((made[random() % made.size()] + "/pipe").c_str(), 0644);
}

inline std::vector<std::string> readLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A chain of `levels` folders with names of 200 bytes under `top` (which must
// exist), with a file "f" of `fileBytes` bytes in every `fileEvery`-th of
// them: its paths pass PATH_MAX (4,096 bytes) after 20 levels, so it is made
// one level at a time from an open folder. Returns the number of entries
// below `top`.
inline std::int64_t makeDeepChain(const std::string& top, int levels, int fileEvery, std::size_t fileBytes) {
    const std::string name(200, 'd');
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::int64_t entries = 0;
    const std::string content(fileBytes, 'x');
    for (int level = 1; level <= levels && folder >= 0; ++level) {
        if (::mkdirat(folder, name.c_str(), 0755) != 0) break;
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        ++entries;
        if (level % fileEvery == 0 && folder >= 0) {
            const int file = ::openat(folder, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (file < 0 || ::write(file, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
                throw std::runtime_error("cannot write a file of the chain");
            }
            ::close(file);
            ++entries;
        }
    }
    if (folder < 0 || entries < levels) throw std::runtime_error("cannot make the chain under " + top);
    ::close(folder);
    return entries;
}

// The folder `levels` deep in a chain or comb of 200-byte names under `top`,
// opened one level at a time (its path may pass PATH_MAX); -1 on failure.
inline int openChainLevel(const std::string& top, int levels) {
    const std::string name(200, 'd');
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= levels && folder >= 0; ++level) {
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    return folder;
}

// The path of the folder `levels` deep in a chain or comb under `top`.
inline std::string chainLevelPath(const std::string& top, int levels) {
    std::string path = top;
    for (int level = 1; level <= levels; ++level) path += "/" + std::string(200, 'd');
    return path;
}

// A chain as makeDeepChain(top, levels, ...) makes, where every level also
// holds a folder "s" with a 10-byte file "f" in it and a link "l" to "..":
// each level leaves a sub-folder waiting while the walk goes on down, and
// holds a link that leads back up. Returns the number of entries below `top`
// (four per level); the files hold 10 bytes per level.
inline std::int64_t makeDeepComb(const std::string& top, int levels) {
    const std::string name(200, 'd');
    int folder = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::int64_t entries = 0;
    for (int level = 1; level <= levels && folder >= 0; ++level) {
        if (::mkdirat(folder, name.c_str(), 0755) != 0) break;
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        if (folder < 0 || ::mkdirat(folder, "s", 0755) != 0 || ::symlinkat("..", folder, "l") != 0) break;
        const int file = ::openat(folder, "s/f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0 || ::write(file, "0123456789", 10) != 10)
            throw std::runtime_error("cannot write a file of the comb");
        ::close(file);
        entries += 4;
    }
    if (folder < 0 || entries < 4 * levels) throw std::runtime_error("cannot make the comb under " + top);
    ::close(folder);
    return entries;
}

}  // namespace tidvane::test
