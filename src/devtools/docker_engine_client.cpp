#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "devtools/docker_maintenance.h"
#include "devtools/docker_replies.h"
#include "inspection/inspection_command.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/system_tools.h"
#include "platform/unicode.h"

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

nlohmann::json parseReply(const std::string& bytes) {
    try {
        return nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error&) {
        // The parser's own words are English and name byte offsets; the
        // user only needs to know the engine's answer could not be read.
        refuse(unreadableReply);
    }
}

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
// The newest API version whose replies this client reads; a newer engine is
// asked to answer as this one (it drops the older fields of its disk usage
// from its own version's replies, not from this one's).
constexpr std::string_view newestKnownApiVersion = "1.44";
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
    const platform::SystemTools tools = platform::SystemTools::current();
    for (const auto& candidate : {tools.docker, tools.dockerFallback}) {
        if (platform::isRunnableFile(candidate)) return candidate;
    }
    const char* searchPath = std::getenv("PATH");
    std::string_view folders = searchPath ? searchPath : "";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string_view folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        // Only absolute folders: a relative entry would depend on where the
        // app happened to be started.
        if (folder.empty() || folder.front() != '/') continue;
        const std::string candidate = platform::appendPath(folder, "docker");
        if (platform::isRunnableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string DockerMaintenance::localSocket() {
    // The engine the user's own `docker` would talk to, in the order it
    // decides: DOCKER_HOST, then its current context.
    if (const char* host = std::getenv("DOCKER_HOST"); host != nullptr && *host != '\0') {
        const auto socket = validatedSocket(host);
        if (!socket) refuse(targetNotValidated);
        checkSocketOnDisk(*socket);
        return *socket;
    }
    const auto tool = commandLineTool();
    if (!tool) refuse("Docker CLI não encontrado.");
    const auto result = InspectionCommand::run(
        *tool, {"context", "inspect", "--format", "{{json .Endpoints.docker.Host}}"}, socketQuerySeconds);
    const auto endpoint = result.exitCode != 0 || result.timedOut
                              ? nlohmann::json()
                              : nlohmann::json::parse(result.output, nullptr, /*allow_exceptions=*/false);
    if (endpoint.is_string()) {
        // The context names an engine: that one or none, never another.
        const auto socket = validatedSocket(endpoint.get<std::string>());
        if (!socket) refuse(targetNotValidated);
        checkSocketOnDisk(*socket);
        return *socket;
    }
    // A tool that could not say (too old for contexts, or a broken
    // configuration) talks to the system engine, else to the rootless one.
    std::vector<std::string> defaults{platform::SystemTools::current().dockerSocket};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        if (auto rootless = validatedSocket("unix://" + platform::appendPath(runtime, "docker.sock")))
            defaults.push_back(*rootless);
    }
    for (const auto& candidate : defaults) {
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) continue;
        checkSocketOnDisk(candidate);
        return candidate;
    }
    refuse(targetNotValidated);
}

std::optional<std::string> DockerMaintenance::validatedSocket(std::string_view endpoint) {
    static constexpr std::string_view scheme = "unix://";
    if (!endpoint.starts_with(scheme)) return std::nullopt;
    const std::string_view path = endpoint.substr(scheme.size());
    // A socket address holds at most 107 bytes of path.
    if (path.size() < 2 || path.size() > 107 || path.front() != '/' || path.back() == '/') return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return std::nullopt;
        start = end + 1;
    }
    return std::string(path);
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
    std::vector<std::string> arguments{"--disable",     "--silent", "--show-error", "--fail-with-body",
                                       "--max-time",    std::to_string(maxTime),
                                       "--unix-socket", socket,     "--noproxy",    "*",
                                       "--request",     method,     "--url",        "http://localhost" + route};
    if (route == pingRoute) arguments.insert(arguments.begin() + 4, "--include");
    const auto result = InspectionCommand::run(platform::SystemTools::current().curl, arguments, maxTime + 2.0);
    if (result.timedOut) throw DockerRequestFailure();
    if (result.exitCode == curlHttpErrorStatus) throw DockerRequestFailure(engineReasonOf(result.output));
    if (result.exitCode != 0) throw DockerRequestFailure();
    return result.output;
}

std::string DockerMaintenance::send(const std::string& method, const std::string& route) const {
    const std::string versioned = "/v" + apiVersion() + route;
    return transport_ ? transport_(socket_, method, versioned) : request(socket_, method, versioned);
}

std::string DockerMaintenance::apiVersion() const {
    if (apiVersion_) return *apiVersion_;
    const std::string reply =
        transport_ ? transport_(socket_, "GET", std::string(pingRoute)) : request(socket_, "GET", std::string(pingRoute));
    // The header block of the final response; "Api-Version: 1.41".
    std::optional<std::string> version;
    std::string_view rest = reply;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) break;
        static constexpr std::string_view name = "api-version:";
        if (line.size() < name.size()) continue;
        std::string lowered(line.substr(0, name.size()));
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lowered != name) continue;
        std::string_view value = line.substr(name.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        version = std::string(value);
    }
    const auto isVersion = [](const std::string& text) {
        const auto dot = text.find('.');
        const auto digits = [](std::string_view part) {
            return !part.empty() && part.size() <= 4 &&
                   std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        return dot != std::string::npos && digits(std::string_view(text).substr(0, dot)) &&
               digits(std::string_view(text).substr(dot + 1));
    };
    if (!version || !isVersion(*version)) refuse(incompleteReply);
    if (platform::compareNumeric(*version, newestKnownApiVersion) > 0) version = std::string(newestKnownApiVersion);
    apiVersion_ = *version;
    return *apiVersion_;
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
