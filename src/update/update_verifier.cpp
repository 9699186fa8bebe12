/*
 * Decides whether an unpacked package is the app that was expected, from a small JSON file inside
 * its prefix and from the file type of its executable. validateBundle depends on readBundleInfo,
 * which uses readSmallFile for a bounded read and textOr for fields that may be missing. The
 * checks keep no state between calls. A refusal is thrown as a Failure that carries a full
 * Portuguese sentence and, separately, the bare detail.
 */
#include "update/update_verifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "model/formatting.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

// The information file is a few lines; anything larger is not one.
constexpr off_t kInfoFileLimit = 64 * 1024;

std::optional<std::string> readSmallFile(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO in the file's place, and O_NOFOLLOW refuses a
    // link as the last path component. Type and size are then taken from the open descriptor, so
    // they describe the very file that is read.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kInfoFileLimit) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    const ssize_t count = ::read(fd.get(), content.data(), content.size());
    // A short read, as when the file shrank after fstat, counts as unreadable. An empty file
    // passes here and is turned away later, since empty text is not a JSON object.
    if (count != static_cast<ssize_t>(content.size())) return std::nullopt;
    return content;
}

std::string textOr(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// The base class is initialised first, so detail is still whole when the sentence is built and is
// moved from only afterwards.
UpdateVerifier::Failure::Failure(std::string detail)
    : std::runtime_error("O pacote baixado não é o Tidvane esperado (" + detail + "); nada foi instalado."),
      detail_(std::move(detail)) {}

std::optional<BundleInfo> UpdateVerifier::readBundleInfo(const std::string& prefix) {
    const auto content = readSmallFile(platform::appendPath(prefix, kInfoFile));
    if (!content) return std::nullopt;
    // With exceptions off, broken text yields a discarded value, which the is_object test also
    // rejects.
    const auto document = nlohmann::json::parse(*content, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    BundleInfo info{textOr(document, "identifier"), textOr(document, "version"), textOr(document, "build")};
    if (info.identifier.empty()) return std::nullopt;
    return info;
}

bool UpdateVerifier::holdsBundle(const std::string& prefix) {
    struct stat status {};
    return ::lstat(platform::appendPath(prefix, kExecutable).c_str(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

void UpdateVerifier::validateBundle(const std::string& prefix, const std::string& expectedIdentifier,
                                    const std::string& expectedVersion) {
    const auto info = readBundleInfo(prefix);
    if (!info || info->identifier != expectedIdentifier) throw Failure("identificador diferente");
    if (AppVersion::normalize(info->version) != AppVersion::normalize(expectedVersion)) {
        throw Failure("versão " + info->version);
    }
}

}  // namespace tidvane
