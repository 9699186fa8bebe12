// TidvaneReadWorker <request-file>: reads one request file, runs it, and
// reports a failure as one line on standard error and exit status 1.

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/paths.h"
#include "readcore/read_request.h"
#include "readcore/read_worker.h"

namespace {

constexpr int usageStatus = 64;

std::string readWholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(tidvane::platform::errnoDescription(errno));
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) throw std::runtime_error(tidvane::platform::errnoDescription(errno));
    return std::move(bytes).str();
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
