// TidvaneReadWorker <request-file>: reads one request file, runs it, and
// reports a failure as one line on standard error and exit status 1.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "readcore/read_request.h"
#include "readcore/read_worker.h"

namespace {

constexpr int usageStatus = 64;

std::string readWholeFile(const char* path) {
    auto fail = [] { throw std::runtime_error(tidvane::platform::errnoDescription(errno)); };
    tidvane::platform::UniqueFd file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file) fail();
    std::string bytes;
    char piece[65536];
    while (true) {
        ssize_t count = read(file.get(), piece, sizeof piece);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail();
        if (count == 0) return bytes;
        bytes.append(piece, static_cast<std::size_t>(count));
    }
}

// The message goes out in one write, so it is never interleaved with another writer's.
void reportFailure(const char* description) {
    const std::string message = std::string("Leitura não concluída: ") + description + "\n";
    [[maybe_unused]] auto written = write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return usageStatus;
    tidvane::ReadWorker::disableCloudDownloads();
    try {
        const tidvane::ReadRequest request = tidvane::decodeReadRequest(readWholeFile(argv[1]));
        tidvane::ReadWorker::run(request);
    } catch (const std::exception& error) {
        reportFailure(error.what());
        return 1;
    }
    return 0;
}
