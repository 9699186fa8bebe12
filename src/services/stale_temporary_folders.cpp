#include "services/disk_scanner_service.h"

namespace tidvane {

// Folders of earlier runs are not looked for yet: each read client and each
// inspection command still removes its own folder when it is done.
void DiskScannerService::cleanupStaleReadWorkerDirectories() {}

}  // namespace tidvane
