#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/file_cleaning_items.h"
#include "platform/scan_control.h"
#include "readclient/read_inventory.h"

namespace tidvane {

// One level of the Disk Map: a folder and its direct children, measured with
// one summary read.
namespace DiskMapScanner {

struct Result {
    DiskNode root;
    std::int64_t childCount = 0;
};

// Lists `folder`, measures it and every child within `timeLimitSeconds` in
// `inventory` (the caller's session, so a later scan can reuse its sizes), and
// returns the folder node with its children largest first. Blocks; never
// fails (problems are issues of the nodes). `progress` is handed to the
// summary read.
Result scan(const std::string& folder, double timeLimitSeconds, ReadInventory& inventory,
            const ScanControl& control, const ProgressCallback& progress = {});

}  // namespace DiskMapScanner

}  // namespace tidvane
