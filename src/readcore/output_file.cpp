/*
 * Opens the file first and judges the descriptor afterwards, handing it back in blocking mode;
 * failures become OutputFileError with the path and reason.
 */
#include "readcore/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/paths.h"

namespace tidvane {

platform::UniqueFd openOutputFile(const std::string& path, int access, const std::string& what) {
    auto failure = [&](const std::string& reason) {
        return OutputFileError("Não foi possível abrir " + what + " " + path + ": " + reason);
    };
    // Non-blocking, so that opening a FIFO returns at once and can be refused.
    platform::UniqueFd file(::open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file) throw failure(platform::errnoDescription(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw failure(platform::errnoDescription(errno));
    // Tested on the descriptor, so renaming the path meanwhile cannot change the answer.
    if (!S_ISREG(status.st_mode)) throw failure("não é um arquivo comum");
    // F_SETFL replaces the status flags as a set, so they are read first; otherwise O_APPEND from
    // `access` would be lost.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw failure(platform::errnoDescription(errno));
    }
    return file;
}

}  // namespace tidvane
