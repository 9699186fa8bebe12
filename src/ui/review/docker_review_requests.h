#pragma once

// The reviews the Docker buttons of the developer and inventory screens
// publish. Nothing is preselected: the review sheet offers what may go.

#include "model/cleanup_request.h"
#include "platform/date.h"

namespace tidvane::ui {

// "Imagens Docker": the whole inventory; the sheet offers only the images
// without containers.
CleanupRequest dockerImagesRequest(const DockerInventory& inventory);
// "Cache de builds Docker": the whole inventory with the caches old at `now`,
// to which a prune is limited (an empty set prunes nothing).
CleanupRequest dockerBuildCacheRequest(const DockerInventory& inventory, platform::Date now);

}  // namespace tidvane::ui
