#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "model/storage_finding.h"

namespace tidvane {

// For each finding of a list in which a path may come more than once, the
// index of the finding that speaks for its path: the first of that path that
// is not reviewable, else the first. A path is one row and one choice, and it
// is blocked when any of its findings is: the review sheet shows and selects
// it by that finding, and the cleanup sends it once, as that finding. Paths
// compared as written.
std::vector<std::size_t> pathCarriers(std::span<const StorageFinding> findings);

}  // namespace tidvane
