// TidvaneReadWorker <request-file>: reads one request file, runs it, and
// reports a failure as one line on standard error and exit status 1.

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

// The request is a file of our own making; the limit only keeps a device or
// a FIFO put in its place from being read without end.
constexpr std::size_t requestByteLimit = 256 * 1024 * 1024;

std::string readRequestFile(const char* path) {
    tidvane::platform::FileRead file = tidvane::platform::readRegularFilePrefix(path, requestByteLimit);
    if (file.truncated) file.error = EFBIG;
    if (!file) throw std::runtime_error(tidvane::platform::errnoDescription(file.error));
    return std::move(file.content);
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
        const tidvane::ReadRequest request = tidvane::decodeReadRequest(readRequestFile(argv[1]));
        tidvane::ReadWorker::run(request);
    } catch (const std::exception& error) {
        reportFailure(error.what());
        return 1;
    }
    return 0;
}
