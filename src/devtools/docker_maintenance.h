#pragma once

// The one place where the app talks to the local Docker engine: it finds and
// checks the engine's Unix socket, sends Engine API requests over it with
// curl, reads the engine's identity and disk-usage inventory, and performs
// the two removals a reviewed cleanup may ask for (one image, old build cache).
//
// Every call is synchronous: it blocks its thread while its child processes
// run (a GET at most 17 s, any other method 92 s, the socket query 8 s) and is
// safe to call from any thread; nothing here keeps state between calls.
//
// Errors: refusals and failures throw SafetyViolationError (kind
// unsafeRemoval) whose what() is the whole Portuguese sentence to show; a
// reply that is not JSON at all is one of them too. Callers that only show
// the text catch std::exception.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/docker_inventory.h"
#include "safety/safety_violation_error.h"

namespace tidvane {

// A request that did not come back as a confirmed reply: curl failed, timed
// out, the output was unusable, or the engine answered with an error status.
// what() is always the one request-failure sentence; when the engine said why
// it refused (the "message" of its error reply), that reason rides along so
// the removal of an image can tell the user the real cause.
class DockerRequestFailure : public SafetyViolationError {
public:
    explicit DockerRequestFailure(std::optional<std::string> engineReason = std::nullopt);
    const std::optional<std::string>& engineReason() const { return engineReason_; }

private:
    std::optional<std::string> engineReason_;
};

class DockerMaintenance {
public:
    // Sends one request (socket path, HTTP method, route) and returns the
    // reply's bytes, or throws.
    using Transport = std::function<std::string(const std::string& socket, const std::string& method,
                                                const std::string& route)>;

    // `socket` is a filesystem path, without any scheme. Every caller in the
    // app uses the default transport; tests hand in their own.
    explicit DockerMaintenance(std::string socket, Transport transport = {});

    const std::string& socket() const { return socket_; }

    // The Docker command-line tool: the distribution's, the one Docker's own
    // packages install, else the first on PATH, each only when it is an
    // executable file; nothing otherwise (then nothing may be run, so no
    // Docker service is started).
    static std::optional<std::string> commandLineTool();

    // The socket of the engine the user's `docker` talks to: DOCKER_HOST when
    // set, else the tool's current context, else the system engine's socket,
    // else the rootless one; checked on disk. Throws.
    static std::string localSocket();

    // The socket path inside a "unix://" endpoint when it is an absolute path
    // in plain form (no "." or ".." step, no doubled or trailing slash) that
    // fits a socket address; nothing otherwise.
    static std::optional<std::string> validatedSocket(std::string_view endpoint);

    // `path`, a question mark and the query items sorted by name, each name and
    // value percent-encoded so that curl never sees a character it would read
    // as a glob pattern.
    static std::string route(std::string_view path, const std::map<std::string, std::string>& query);

    // The default transport: one curl run over the socket, after checking that
    // the socket is still a socket owned by us or root in a folder no one else
    // can write. Throws DockerRequestFailure, or the validation refusal when
    // the socket fails its check. The reply of "/_ping" comes with its header
    // block, which is where the engine states its API version.
    static std::string request(const std::string& socket, const std::string& method,
                               const std::string& route);

    // The engine's non-empty ID from /info. Throws.
    std::string daemonID() const;

    // The engine's images (largest first) and build-cache records, whole or
    // not at all: one unreadable entry fails the inventory. Throws.
    DockerInventory inventory() const;

    // Removes one image the user reviewed in `expected`, after checking again
    // the engine's identity, the image's identity and tags, and that no
    // container (even a stopped one) was created from it. Never forces. Returns
    // the confirmation text; throws a refusal or a request failure.
    std::string removeImage(const DockerImageCandidate& image, const DockerInventory& expected) const;

    // The API version every request is sent under: the engine's own, capped
    // at the newest whose replies this client knows, so a newer engine keeps
    // answering in the shape read here. Asked once per instance. Throws.
    std::string apiVersion() const;

    // The outcome of pruning one build-cache record.
    struct CachePrune {
        std::string cacheID;
        bool success = false;
        std::string message;

        bool operator==(const CachePrune&) const = default;
    };
    static constexpr std::string_view nothingEligible =
        "Nenhum cache antigo sem uso permaneceu elegível; nada foi apagado.";

    // Prunes the build-cache records the user reviewed as old and unused in
    // `expected` (`reviewedCaches`: their ids, as the review showed them), that
    // the live engine still reports as old and unused. A record that became old
    // only after the review is never added. The engine takes one record per
    // prune request, so each gets its own outcome, in the engine's order; none
    // when nothing stayed eligible (then nothing is sent). Throws a refusal or
    // a request failure met before the first prune request.
    std::vector<CachePrune> pruneCache(const DockerInventory& expected,
                                       const std::set<std::string>& reviewedCaches) const;

private:
    std::string send(const std::string& method, const std::string& route) const;
    std::string pruneOne(const std::string& cacheID) const;
    void confirmSameEngine(const DockerInventory& expected) const;
    std::string deleteImage(const DockerImageCandidate& image) const;
    // True when `name` leads, right now, to the image `imageID`.
    bool stillNames(const std::string& name, const std::string& imageID) const;

    std::string socket_;
    Transport transport_;
    mutable std::optional<std::string> apiVersion_;
};

}  // namespace tidvane
