/*
 * Serves scripted HTTP replies on a Unix socket from one background thread, which takes
 * connections one after another: read the request, log it, pick the reply, send it, close. The
 * test's thread and the serving thread share the scripts, the request log and the API version, all
 * guarded by one mutex. An eventfd polled beside the listener ends the thread, which must be
 * joined before the descriptors are closed. A separate function writes a shell script that plays
 * the docker command-line tool, with its answers kept in files next to it.
 */
#include "support/fake_docker_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "support/file_helpers.h"

namespace tidvane::test {
namespace {

// Bounds each single wait for request bytes, not the whole request, so that a silent client cannot
// hold the serving thread for good.
constexpr int ioWaitMilliseconds = 5000;

std::string reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

bool waitReadable(int fd) {
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    return ::poll(&entry, 1, ioWaitMilliseconds) > 0;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a client that has already
// hung up into a false return; without it SIGPIPE could end the whole test program.
bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// The header block and as much of the body as Content-Length announces.
std::string readRequest(int connection) {
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    // npos means the full size is still unknown, which keeps the loop reading until the blank line
    // after the headers has come. A time-out, an error or an early close ends it too, and what has
    // arrived so far is returned.
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || data.size() < wanted) {
        if (!waitReadable(connection)) break;
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        data.append(buffer, static_cast<std::size_t>(count));
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::size_t length = 0;
            for (const char* name : {"Content-Length:", "content-length:"}) {
                const auto at = data.find(name);
                if (at != std::string::npos && at < headerEnd)
                    length = std::stoul(data.substr(at + std::strlen(name)));
            }
            // The 4 is the blank line's CRLFCRLF: headers ending at offset 100 with Content-Length
            // 20 make 124 bytes. Without that header the length stays 0 and the request ends with
            // its headers.
            wanted = headerEnd + 4 + length;
        }
    }
    return data;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The target without its "/v<major>.<minor>" prefix; nothing without one.
std::optional<std::string> withoutVersion(const std::string& target) {
    // "/v1.41/info" gives "/info". "/version" also starts with "/v" but has no second slash, so it
    // counts as unversioned.
    if (!target.starts_with("/v")) return std::nullopt;
    const auto slash = target.find('/', 2);
    if (slash == std::string::npos) return std::nullopt;
    const std::string version = target.substr(2, slash - 2);
    const auto dot = version.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == version.size() ||
        version.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    return target.substr(slash);
}

}  // namespace

FakeDockerEngine::FakeDockerEngine(std::string socketPath) : socketPath_(std::move(socketPath)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its NUL in sun_path, hence >= and not >.
    if (socketPath_.size() >= sizeof address.sun_path) throw std::invalid_argument("socket path too long");
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        // Saved first, since close may overwrite errno before the exception is built.
        const int error = errno;
        ::close(listener_);
        throw std::system_error(error, std::generic_category(), "bind " + socketPath_);
    }
    // Made before the thread starts, because serve polls it from its first round on.
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    server_ = std::thread([this] { serve(); });
}

FakeDockerEngine::~FakeDockerEngine() {
    stopListening();
    ::unlink(socketPath_.c_str());
}

void FakeDockerEngine::stopListening() {
    // Makes a second call harmless: a test may stop the engine itself and the destructor then
    // calls this again.
    if (!server_.joinable()) return;
    const std::uint64_t one = 1;
    // A nonzero count makes the eventfd readable, which wakes the poll in serve. A request being
    // handled is finished first, as the thread looks at the eventfd only between connections.
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    server_.join();
    ::close(listener_);
    ::close(wake_);
    listener_ = wake_ = -1;
}

void FakeDockerEngine::script(const std::string& method, const std::string& path,
                              std::vector<FakeEngineReply> replies) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier script for the same method and path and starts again at its first reply.
    scripts_[{method, path}] = Script{std::move(replies), 0};
}

std::vector<FakeEngineRequest> FakeDockerEngine::requests() const {
    std::lock_guard lock(mutex_);
    std::vector<FakeEngineRequest> requests;
    for (const auto& request : requests_) {
        if (request.target == "/_ping") continue;
        const auto rest = withoutVersion(request.target);
        requests.push_back({request.method, rest ? *rest : request.target});
    }
    return requests;
}

std::vector<FakeEngineRequest> FakeDockerEngine::rawRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeDockerEngine::setApiVersion(std::string version) {
    std::lock_guard lock(mutex_);
    apiVersion_ = std::move(version);
}

// Logs the request before choosing an answer, so refused and unscripted ones show up in the log as
// well. The query is cut off for the lookup only; the log keeps it. A scripted "/_ping" takes
// precedence over the built-in answer.
FakeEngineReply FakeDockerEngine::replyFor(const std::string& method, const std::string& target) {
    std::lock_guard lock(mutex_);
    requests_.push_back({method, target});
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/_ping" && !scripts_.contains({method, path})) {
        return {.body = "OK", .headers = apiVersion_.empty() ? "" : "Api-Version: " + apiVersion_ + "\r\n"};
    }
    const auto unversioned = path == "/_ping" ? std::optional<std::string>(path) : withoutVersion(path);
    if (!unversioned) return {.status = 400, .body = R"({"message":"route without an API version"})"};
    const auto found = scripts_.find({method, *unversioned});
    if (found == scripts_.end() || found->second.replies.empty()) {
        return {.status = 404, .body = R"({"message":"page not found"})"};
    }
    Script& script = found->second;
    // With two replies, next runs 0, 1, 2 and picks replies 0, 1, 1. The empty case was answered
    // with 404 above, so size() - 1 cannot wrap around.
    const FakeEngineReply reply = script.replies[std::min(script.next, script.replies.size() - 1)];
    ++script.next;
    return reply;
}

void FakeDockerEngine::serve() {
    for (;;) {
        pollfd entries[2] = {{.fd = listener_, .events = POLLIN, .revents = 0},
                             {.fd = wake_, .events = POLLIN, .revents = 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so a stop wins over connections still waiting to be
        // accepted.
        if (entries[1].revents != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        ::close(connection);
    }
}

void FakeDockerEngine::handle(int connection) {
    const std::string request = readRequest(connection);
    const auto firstSpace = request.find(' ');
    const auto secondSpace = request.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return;
    const FakeEngineReply reply =
        replyFor(request.substr(0, firstSpace), request.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    // The request is logged by now, so a test can still see what was asked before the hang-up.
    if (reply.hangUp) return;
    // The repeated body is announced in full but sent piece by piece, so a large reply is never
    // built in memory. A repeat of 0 gives an empty body.
    const std::size_t length = reply.body.size() * reply.bodyRepeat;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
                       "\r\nContent-Type: application/json\r\n" + reply.headers + "Content-Length: " + std::to_string(length) +
                       "\r\nConnection: close\r\n\r\n";
    if (!sendAll(connection, head)) return;
    for (std::size_t i = 0; i < reply.bodyRepeat; ++i) {
        if (!sendAll(connection, reply.body)) return;
    }
}

std::string writeFakeDockerCli(const std::string& folder, const FakeDockerCli& behaviour) {
    const std::string path = platform::appendPath(folder, "docker");
    writeFile(path + ".endpoint", behaviour.endpointOutput, 0600);
    writeFile(path + ".usage", behaviour.usageOutput, 0600);
    ::unlink((path + ".calls.raw").c_str());
    // The generated script logs the argument count and then the arguments, each ended by a NUL,
    // before it answers. Both texts come from files through cat, so their quotes, backslashes and
    // percent signs need no shell escaping.
    const std::string script =
        "#!/bin/sh\n"
        "printf '%s\\0' \"$#\" \"$@\" >> " +
        quoted(path + ".calls.raw") +
        "\n"
        "if [ \"$1\" = context ]; then\n"
        "  /bin/cat " +
        quoted(path + ".endpoint") + "; exit " + std::to_string(behaviour.endpointExit) +
        "\n"
        "fi\n"
        "/bin/cat " +
        quoted(path + ".usage") + "; exit " + std::to_string(behaviour.usageExit) + "\n";
    writeFile(path, script, 0755);
    return path;
}

}  // namespace tidvane::test
