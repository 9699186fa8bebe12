#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "devtools/docker_maintenance.h"
#include "devtools/docker_replies.h"
#include "inspection/inspection_command.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/system_tools.h"

namespace tidvane {
namespace docker_detail {

bool isImageID(std::string_view text) {
    static constexpr std::string_view prefix = "sha256:";
    if (text.size() != prefix.size() + 64 || !text.starts_with(prefix)) return false;
    return std::all_of(text.begin() + prefix.size(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isCacheID(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

nlohmann::json parseReply(const std::string& bytes) { return nlohmann::json::parse(bytes); }

bool isArrayOfObjects(const nlohmann::json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const nlohmann::json& e) { return e.is_object(); });
}

std::vector<std::string> repositoryTagsOf(const nlohmann::json& image) {
    std::vector<std::string> tags;
    const auto repoTags = image.find("RepoTags");
    if (repoTags == image.end() || !repoTags->is_array()) return tags;
    for (const auto& tag : *repoTags) {
        if (!tag.is_string()) return {};
        if (!tag.get<std::string>().starts_with("<none>")) tags.push_back(tag.get<std::string>());
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

}  // namespace docker_detail

namespace {

using namespace docker_detail;

constexpr double socketQuerySeconds = 8;
constexpr int getSeconds = 15;
constexpr int otherMethodSeconds = 90;
constexpr int curlHttpErrorStatus = 22;  // curl's exit status for an HTTP error reply

bool ownedByUsOrRoot(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// The endpoint names a path; before curl connects there, make sure the path is
// a socket that we or root made, in a folder that no one else can write, so
// another user cannot put a listener of their own in its place.
void checkSocketOnDisk(const std::string& socket) {
    struct stat info {};
    if (::lstat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || !ownedByUsOrRoot(info.st_uid)) {
        refuse(targetNotValidated);
    }
    struct stat folder {};
    const std::string folderPath = platform::parentPath(socket);
    if (::stat(folderPath.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        !ownedByUsOrRoot(folder.st_uid) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refuse(targetNotValidated);
    }
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Every byte but the unreserved ones is escaped (and, in a path, "/" and ":"
// are kept), so "[ ] { }" and quotes never reach curl as such: curl would
// read them as a URL glob.
std::string percentEncoded(std::string_view text, std::string_view alsoKept = {}) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || alsoKept.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// The engine's own words when an error reply carries them.
std::optional<std::string> engineReasonOf(const std::string& body) {
    const auto reply = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!reply.is_object()) return std::nullopt;
    const auto message = reply.find("message");
    if (message == reply.end() || !message->is_string() || message->get<std::string>().empty())
        return std::nullopt;
    return message->get<std::string>();
}

}  // namespace

DockerRequestFailure::DockerRequestFailure(std::optional<std::string> engineReason)
    : SafetyViolationError(Kind::unsafeRemoval, std::string(requestNotConfirmed)),
      engineReason_(std::move(engineReason)) {}

DockerMaintenance::DockerMaintenance(std::string socket, Transport transport)
    : socket_(std::move(socket)), transport_(std::move(transport)) {}

std::optional<std::string> DockerMaintenance::commandLineTool() {
    std::string tool = platform::SystemTools::current().docker;
    struct stat info {};
    if (::stat(tool.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(tool.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    return tool;
}

std::string DockerMaintenance::localSocket() {
    const auto tool = commandLineTool();
    if (!tool) refuse("Docker CLI não encontrado.");
    const auto result = InspectionCommand::run(
        *tool, {"context", "inspect", "desktop-linux", "--format", "{{json .Endpoints.docker.Host}}"},
        socketQuerySeconds);
    if (result.exitCode != 0 || result.timedOut) refuse(targetNotValidated);
    const auto endpoint = nlohmann::json::parse(result.output, nullptr, /*allow_exceptions=*/false);
    if (!endpoint.is_string()) refuse(targetNotValidated);
    const auto socket = validatedSocket(endpoint.get<std::string>());
    if (!socket) refuse(targetNotValidated);
    checkSocketOnDisk(*socket);
    return *socket;
}

std::optional<std::string> DockerMaintenance::validatedSocket(std::string_view endpoint) {
    static constexpr std::string_view scheme = "unix://";
    if (!endpoint.starts_with(scheme)) return std::nullopt;
    const std::string_view path = endpoint.substr(scheme.size());
    std::vector<std::string> accepted;
    try {
        const std::string home = platform::homeDirectory();
        // Docker Desktop's own engine: its macOS place, and where it puts it on Linux.
        accepted.push_back(platform::appendPath(home, ".docker/run/docker.sock"));
        accepted.push_back(platform::appendPath(home, ".docker/desktop/docker.sock"));
    } catch (const platform::PlatformError&) {
        // Without a home folder only the system engine can be accepted.
    }
    accepted.emplace_back("/var/run/docker.sock");
    for (const auto& candidate : accepted) {
        if (path == candidate) return candidate;
    }
    return std::nullopt;
}

std::string DockerMaintenance::route(std::string_view path, const std::map<std::string, std::string>& query) {
    std::string text = percentEncoded(path, "/:@");
    char separator = '?';
    for (const auto& [name, value] : query) {  // a map visits names in ascending order
        text += separator;
        text += percentEncoded(name);
        text += '=';
        text += percentEncoded(value);
        separator = '&';
    }
    return text;
}

std::string DockerMaintenance::request(const std::string& socket, const std::string& method,
                                       const std::string& route) {
    checkSocketOnDisk(socket);
    const int maxTime = method == "GET" ? getSeconds : otherMethodSeconds;
    // --disable keeps the user's curlrc out; --fail-with-body turns an error
    // status into a failing exit while keeping the engine's explanation.
    const auto result = InspectionCommand::run(
        platform::SystemTools::current().curl,
        {"--disable", "--silent", "--show-error", "--fail-with-body", "--max-time", std::to_string(maxTime),
         "--unix-socket", socket, "--noproxy", "*", "--request", method, "--url", "http://localhost" + route},
        maxTime + 2.0);
    if (result.timedOut) throw DockerRequestFailure();
    if (result.exitCode == curlHttpErrorStatus) throw DockerRequestFailure(engineReasonOf(result.output));
    if (result.exitCode != 0) throw DockerRequestFailure();
    return result.output;
}

std::string DockerMaintenance::send(const std::string& method, const std::string& route) const {
    return transport_ ? transport_(socket_, method, route) : request(socket_, method, route);
}

std::string DockerMaintenance::daemonID() const {
    const auto reply = parseReply(send("GET", "/info"));
    if (!reply.is_object()) refuse(incompleteReply);
    const auto id = reply.find("ID");
    if (id == reply.end() || !id->is_string() || id->get<std::string>().empty()) {
        refuse("Identidade do Docker não verificada.");
    }
    return id->get<std::string>();
}

}  // namespace tidvane
