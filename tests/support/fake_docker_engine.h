#pragma once

// A stand-in for the Docker engine: listens on a Unix socket, answers each
// HTTP/1.1 request with a scripted reply and logs every request it gets, so
// the app's real curl runs can be tested without any engine on the machine.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tidvane::test {

struct FakeEngineReply {
    int status = 200;
    std::string body{};
    std::size_t bodyRepeat = 1;  // the body is sent this many times over (large replies)
    bool hangUp = false;         // the connection is closed without any answer
    std::string headers{};       // extra header lines, each ending in CRLF
};

struct FakeEngineRequest {
    std::string method{};
    std::string target{};  // path and query exactly as received

    bool operator==(const FakeEngineRequest&) const = default;
};

class FakeDockerEngine {
public:
    // Starts listening at `socketPath` (at most 107 bytes; its folder must exist).
    explicit FakeDockerEngine(std::string socketPath);
    ~FakeDockerEngine();
    FakeDockerEngine(const FakeDockerEngine&) = delete;
    FakeDockerEngine& operator=(const FakeDockerEngine&) = delete;

    // Requests of `method` for `path` (the target without its query) get these
    // replies in order, the last one again once the others are used. Anything
    // unscripted gets 404 with the engine's "page not found" message.
    void script(const std::string& method, const std::string& path, std::vector<FakeEngineReply> replies);
    void answer(const std::string& method, const std::string& path, FakeEngineReply reply) {
        script(method, path, {std::move(reply)});
    }

    // Every request received but the version query ("/_ping"), oldest first,
    // with the API version prefix taken off its target.
    std::vector<FakeEngineRequest> requests() const;
    // Every request exactly as received, oldest first.
    std::vector<FakeEngineRequest> rawRequests() const;

    // The version the engine states in its "/_ping" reply ("" states none).
    // Like a real engine it serves every other route under "/v<version>/"
    // of any version, and refuses a route without that prefix.
    void setApiVersion(std::string version);

    // Stops accepting and closes the listener, leaving the socket file in
    // place: a client connecting afterwards is refused.
    void stopListening();

    const std::string& socketPath() const { return socketPath_; }

private:
    struct Script {
        std::vector<FakeEngineReply> replies;
        std::size_t next = 0;
    };

    void serve();
    void handle(int connection);
    FakeEngineReply replyFor(const std::string& method, const std::string& target);

    std::string socketPath_;
    int listener_ = -1;
    int wake_ = -1;  // an eventfd that ends the serving loop
    std::thread server_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Script> scripts_;
    std::vector<FakeEngineRequest> requests_;
    std::string apiVersion_ = "1.41";
};

// What a fake `docker` command-line tool answers: its context query
// ("context" as first argument) prints the endpoint text, any other call (the
// disk-usage table) prints the usage text.
struct FakeDockerCli {
    std::string endpointOutput{};  // e.g. "\"unix:///…/docker.sock\"\n"
    int endpointExit = 0;
    std::string usageOutput{};
    int usageExit = 0;
};

// Writes "<folder>/docker" and returns its path; its calls are logged the way
// readFakeToolCalls (fake_tool.h) reads them.
std::string writeFakeDockerCli(const std::string& folder, const FakeDockerCli& behaviour);

}  // namespace tidvane::test
