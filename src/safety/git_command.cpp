#include "safety/git_command.h"

#include "platform/spawn.h"
#include "platform/system_tools.h"

namespace tidvane::GitCommand {
namespace {

// The runner hands tools the app's environment; env(1) takes out the GIT_*
// variables before git starts (it replaces itself with git, so the runner's
// signals still reach git).
constexpr const char* kEnvTool = "/usr/bin/env";
constexpr std::string_view kGitVariablePrefix = "GIT_";
constexpr std::string_view kOptionalLocks = "GIT_OPTIONAL_LOCKS";

std::vector<std::string> commandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> line;
    for (const auto& [name, value] : platform::currentEnvironment()) {
        if (name.starts_with(kGitVariablePrefix) && name != kOptionalLocks) {
            line.push_back("-u");
            line.push_back(name);
        }
    }
    line.push_back("--");
    line.push_back(std::string(kOptionalLocks) + "=0");
    line.push_back(platform::SystemTools::current().git);
    for (const char* option : {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null"}) {
        line.emplace_back(option);
    }
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

}  // namespace

InspectionCommandResult run(const std::vector<std::string>& arguments, double timeoutSeconds,
                            const ScanControl* control) {
    return InspectionCommand::run(kEnvTool, commandLine(arguments), timeoutSeconds, control);
}

}  // namespace tidvane::GitCommand
