#include "safety/git_command.h"

#include "platform/system_tools.h"

namespace tidvane::GitCommand {
namespace {

std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> line{"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

}  // namespace

InspectionCommandResult run(const std::vector<std::string>& arguments, double timeoutSeconds,
                            const ScanControl* control) {
    // The runner sets GIT_OPTIONAL_LOCKS=0 again after the GIT_* variables are dropped.
    return InspectionCommand::run(platform::SystemTools::current().git, commandLine(arguments),
                                  timeoutSeconds, control, "GIT_");
}

}  // namespace tidvane::GitCommand
