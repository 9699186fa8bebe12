#pragma once

// Whether an analysis read everything it set out to read. When the reader
// could not run, failed, was paused or ran out of time, some locations were
// measured in part or not at all: what the report lacks there is unknown,
// not empty. Such a report is never shown as a clean result and never
// serves as the baseline that later growth is measured from.

#include <optional>
#include <string>

#include "model/storage_report.h"

namespace tidvane {

// The first of the report's issues that says its read stopped short, or
// nothing when the read ended (unreadable folders alone do not count: the
// rest of the read went on).
std::optional<std::string> unfinishedReadIssue(const StorageReport& report);

}  // namespace tidvane
