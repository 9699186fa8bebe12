#include "support/program_private_root.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_url.h"
#include "platform/paths.h"
#include "support/scoped_env.h"

namespace tidvane::test {

ProgramPrivateRoot::ProgramPrivateRoot() {
    // Under TMPDIR, so a parent that starts this program can keep what a
    // killed run leaves behind inside a folder of its own.
    std::string pattern = platform::appendPath(std::filesystem::temp_directory_path().string(), "tidvane-root-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    folder_ = pattern;
    ScopedEnv env;
    env.set("XDG_CACHE_HOME", folder_).unset("XDG_RUNTIME_DIR");
    platform::privateTemporaryRoot();
}

ProgramPrivateRoot::~ProgramPrivateRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace tidvane::test
