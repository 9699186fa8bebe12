#include "services/storage_history.h"

namespace tidvane::StorageHistory {

// No snapshots are kept yet: every analysis stands on its own, with no
// baseline and so no growth to show.
Update update(const StorageReport& /*report*/, const std::string& /*file*/) { return {}; }

}  // namespace tidvane::StorageHistory
