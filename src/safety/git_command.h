#pragma once

#include <string>
#include <vector>

#include "inspection/inspection_command.h"
#include "platform/scan_control.h"

namespace tidvane::GitCommand {

// Runs git (the SystemTools path) on a repository that was found on disk, not
// vetted: its configuration may not start programs (no fsmonitor, no hooks),
// and no inherited GIT_* variable steers it;
// GIT_OPTIONAL_LOCKS=0 keeps it from taking locks in the user's working copy.
InspectionCommandResult run(const std::vector<std::string>& arguments, double timeoutSeconds,
                            const ScanControl* control);

}  // namespace tidvane::GitCommand
