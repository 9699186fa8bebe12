#pragma once

// The key the Disk Map's lists give a node, as its rows and hover take it.

#include <QString>

#include "model/file_cleaning_items.h"

namespace tidvane::test {

inline QString keyOf(const DiskNode& node) { return QString::fromStdString(node.id.text()); }

}  // namespace tidvane::test
