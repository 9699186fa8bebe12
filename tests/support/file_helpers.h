#pragma once

#include <sys/types.h>

#include <string>

namespace tidvane::test {

// The whole file as bytes; "" when it cannot be read, so a test compares the
// text it expected with what is there.
std::string readFile(const std::string& path);

// Replaces the file with `content` and gives it `mode` (also when it existed
// with another one). Opened with O_CLOEXEC, so a child forked by another
// thread meanwhile cannot hold a script open for writing (exec would fail with
// ETXTBSY). Throws std::system_error.
void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644);

// Whether anything is at `path`, the link itself when it is one (a dangling
// link exists: removal tests ask whether the entry is gone, not its target).
bool exists(const std::string& path);

}  // namespace tidvane::test
