#pragma once

// The rules and texts of the inventory's two read-mostly cards: the Docker
// card (images without containers, old build caches, the issues that name
// Docker, one line per disk-usage row, and the two review requests it
// publishes) and the simulator-runtime card. Pure functions over the report.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cleanup_request.h"
#include "model/docker_inventory.h"
#include "model/storage_report.h"
#include "platform/date.h"

namespace tidvane::ui {

// The inventory's images that no container, running or stopped, uses.
int imagesWithoutContainers(const DockerInventory& inventory);
// Whether a cache not in use was last used more than 24 hours before `now`.
bool hasOldCaches(const DockerInventory& inventory, platform::Date now);
// When the next cache turns old by that rule, seen at `now`, for a screen
// that offers the old caches to look again then; nothing when none will.
std::optional<platform::Date> nextOldCacheDate(const DockerInventory& inventory, platform::Date now);
// The report's issues that contain "docker" in any letter case, in order.
QStringList dockerIssues(const std::vector<std::string>& issues);

// "Revisar 1 imagem sem containers", "Revisar 2 imagens sem containers".
QString imagesButtonTitle(std::int64_t count);

struct DockerRowTexts {
    QString name;             // displayName: "Imagens", ..., or the type unchanged
    QString activeText;       // "<active> ativos de <count>"
    QString size;             // as Docker printed it
    QString reclaimableText;  // "Estimativa recuperável: <reclaimable>"
};
DockerRowTexts dockerRowTexts(const DockerStorageRow& row);


struct RuntimeRowTexts {
    QString version;   // "Versão <version>"
    QString lastUsed;  // "Último uso: <lastUsed>"
    QString size;      // ByteFormatter: "0 MB" for zero or less
};
RuntimeRowTexts runtimeRowTexts(const SimulatorRuntimeRow& runtime);

}  // namespace tidvane::ui
