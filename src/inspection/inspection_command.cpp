#include "inspection/inspection_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/uuid.h"

namespace tidvane {
namespace {

using namespace std::chrono_literals;

constexpr auto pollInterval = 150ms;
constexpr auto terminateGrace = 500ms;
constexpr auto killGrace = 1000ms;

InspectionCommandResult failureResult(std::string description) {
    return {.output = {}, .error = std::move(description), .exitCode = -1, .timedOut = false};
}

// The per-call folder and its two capture files; removed with everything in
// it when the call ends, whichever way it ends.
class CommandFolder {
public:
    // Throws platform::PlatformError with the system's description.
    CommandFolder()
        : path_(platform::makePrivateFolderNamed(std::string(InspectionCommand::folderPrefix) +
                                                 platform::Uuid().text())) {}
    ~CommandFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    CommandFolder(const CommandFolder&) = delete;
    CommandFolder& operator=(const CommandFolder&) = delete;

    std::string stdoutPath() const { return platform::appendPath(path_, "stdout"); }
    std::string stderrPath() const { return platform::appendPath(path_, "stderr"); }

private:
    std::string path_;
};

platform::Environment toolEnvironment(std::string_view withoutPrefix, const platform::Environment& setting) {
    platform::Environment environment = platform::currentEnvironment();
    if (!withoutPrefix.empty()) {
        std::erase_if(environment, [&](const auto& entry) { return entry.first.starts_with(withoutPrefix); });
    }
    environment["LC_ALL"] = "C";
    environment["GIT_OPTIONAL_LOCKS"] = "0";
    for (const auto& [name, value] : setting) environment[name] = value;
    return environment;
}

bool stopRequested(const ScanControl* control) { return control != nullptr && control->stopped(); }

// Waits for the tool in 0.15 s polls. Returns true when it ended by itself,
// false when it was cut short (time limit reached or stop requested), in which
// case it has been sent SIGTERM and, 0.5 s later, SIGKILL.
bool waitOrCutShort(platform::ChildProcess& child, double timeoutSeconds, const ScanControl* control) {
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::duration<double> limit(timeoutSeconds);
    for (;;) {
        if (child.waitFor(pollInterval)) return true;
        if (std::chrono::steady_clock::now() - start >= limit || stopRequested(control)) break;
    }
    child.signal(SIGTERM);
    if (child.waitFor(terminateGrace)) return false;
    child.signal(SIGKILL);
    child.waitFor(killGrace);
    return false;
}

// A size that cannot be read counts as within the limit; reading then keeps
// the first outputLimit bytes anyway.
bool exceedsLimit(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) >= InspectionCommand::outputLimit;
}

// At most outputLimit bytes of the file, decoded; empty when it cannot be read.
std::string readCapped(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return {};
    std::string bytes;
    std::size_t filled = 0;
    while (filled < InspectionCommand::outputLimit) {
        bytes.resize(std::min(InspectionCommand::outputLimit, std::max<std::size_t>(filled * 2, 64 * 1024)));
        const ssize_t count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {};
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return decodeUtf8Lossy(bytes);
}

// Length of the maximal valid-so-far subsequence starting at `index` when it is
// not a whole valid sequence (1 for a byte that can start nothing), or 0 when a
// whole valid sequence starts there; `length` receives the valid length.
std::size_t invalidSpan(std::string_view bytes, std::size_t index, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(bytes[index]);
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        if (index + offset >= bytes.size()) return offset;
        const auto byte = static_cast<unsigned char>(bytes[index + offset]);
        if (byte < low || byte > high) return offset;
        low = 0x80;
        high = 0xBF;
    }
    return 0;
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t validStart = 0;
    std::size_t index = 0;
    while (index < bytes.size()) {
        if (static_cast<unsigned char>(bytes[index]) < 0x80) {
            ++index;
            continue;
        }
        std::size_t length = 0;
        if (const std::size_t invalid = invalidSpan(bytes, index, length); invalid != 0) {
            text.append(bytes.substr(validStart, index - validStart));
            text.append(replacement);
            index += invalid;
            validStart = index;
        } else {
            index += length;
        }
    }
    text.append(bytes.substr(validStart));
    return text;
}

namespace InspectionCommand {

InspectionCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                            double timeoutSeconds, const ScanControl* control,
                            std::string_view withoutVariablesPrefixed, const platform::Environment& setting) {
    if (stopRequested(control)) {
        return {.output = {}, .error = std::string(pausedText), .exitCode = -1, .timedOut = true};
    }

    std::optional<CommandFolder> folder;
    std::optional<platform::ChildProcess> child;
    try {
        folder.emplace();
        child.emplace(platform::ChildProcess::spawn({
            .executable = executable,
            .arguments = arguments,
            .environment = toolEnvironment(withoutVariablesPrefixed, setting),
            .stdoutPath = folder->stdoutPath(),
            .stderrPath = folder->stderrPath(),
            // What the tool starts ends with it, and its output stops growing
            // at the limit while it is written, not only when it is read.
            .ownProcessGroup = true,
            .fileSizeLimit = outputLimit,
        }));
    } catch (const platform::PlatformError& error) {
        return failureResult(error.what());
    }

    const bool endedByItself = waitOrCutShort(*child, timeoutSeconds, control);
    const std::int32_t exitCode = endedByItself ? child->exitStatus()->terminationStatus() : -1;
    // A tool still alive after SIGKILL and its grace (stuck in the kernel on a
    // hung mount, say) must not hold the caller in the child's destructor.
    if (!child->exitStatus()) platform::ChildProcess::killAndReapInBackground(std::move(*child));

    if (exceedsLimit(folder->stdoutPath()) || exceedsLimit(folder->stderrPath())) {
        return {.output = readCapped(folder->stdoutPath()),
                .error = std::string(outputTooLargeText),
                .exitCode = -1,
                .timedOut = !endedByItself};
    }
    return {.output = readCapped(folder->stdoutPath()),
            .error = readCapped(folder->stderrPath()),
            .exitCode = exitCode,
            .timedOut = !endedByItself};
}

}  // namespace InspectionCommand
}  // namespace tidvane
