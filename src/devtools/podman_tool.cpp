#include "devtools/podman_tool.h"

#include "devtools/flatpak_tool.h"
#include "model/formatting.h"
#include "platform/system_tools.h"
#include "safety/safety_violation_error.h"

namespace tidvane::PodmanTool {

bool isAvailable() { return platform::isRunnableFile(platform::SystemTools::current().podman); }

std::string pruneImages(const std::function<std::int64_t()>& measure,
                        const DeviceRemoval::CommandRunner& run) {
    const std::int64_t bytesBefore = measure();
    const auto result = run(platform::SystemTools::current().podman, {"image", "prune", "-f"}, pruneSeconds);
    if (result.timedOut || result.exitCode != 0) {
        throw SafetyViolationError::unsafeRemoval(std::string(failedText) +
                                                  FlatpakTool::failureReason(result));
    }
    const std::int64_t freed = bytesBefore - measure();
    if (freed <= 0) throw SafetyViolationError::unsafeRemoval(std::string(nothingFreedText));
    return "Imagens sem uso removidas pelo Podman: " + ByteFormatter::string(freed) +
           " liberados; não passam pela Lixeira.";
}

}  // namespace tidvane::PodmanTool
