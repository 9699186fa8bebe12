/*
 * Derives the figures and Portuguese texts of the Docker and simulator-runtime cards from report
 * data, keeping no state between calls. Questions of age go to oldCaches() with a time the caller
 * passes in, so hasOldCaches() and nextOldCacheDate() follow one rule. The row functions only
 * format what the report already holds.
 */
#include "ui/inventory/docker_summary.h"

#include <algorithm>

#include "model/cleanup_plan.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

int imagesWithoutContainers(const DockerInventory& inventory) {
    return static_cast<int>(
        std::count_if(inventory.images.begin(), inventory.images.end(),
                      [](const DockerImageCandidate& image) { return image.containers == 0; }));
}

bool hasOldCaches(const DockerInventory& inventory, platform::Date now) {
    return !oldCaches(inventory, now).empty();
}

std::optional<platform::Date> nextOldCacheDate(const DockerInventory& inventory, platform::Date now) {
    std::optional<platform::Date> next;
    for (const DockerCacheCandidate& cache : inventory.caches) {
        // Without a recorded last use there is no moment to compute, so such a cache never sets
        // the date.
        if (!cache.lastUsed) continue;
        // The first moment past a day after its last use; whether it is old
        // then is the rule's own answer (a cache in use never is).
        const platform::Date turns = *cache.lastUsed + std::chrono::hours(24) + std::chrono::milliseconds(1);
        // An inventory of one cache makes oldCaches() answer for this cache alone. With a last use
        // at 10:00 on Monday and now at 09:00 on Tuesday, the candidate is 10:00:00.001 on
        // Tuesday; seen at noon on Tuesday it is already past and is skipped.
        DockerInventory alone;
        alone.caches = {cache};
        if (turns > now && !oldCaches(alone, turns).empty() && (!next || turns < *next)) next = turns;
    }
    return next;
}

QStringList dockerIssues(const std::vector<std::string>& issues) {
    QStringList result;
    for (const std::string& issue : issues) {
        const QString text = fromUtf8(issue);
        if (text.contains(QStringLiteral("docker"), Qt::CaseInsensitive)) result << text;
    }
    return result;
}

QString imagesButtonTitle(std::int64_t count) {
    return QStringLiteral("Revisar ") + amountOf(count, {"imagem sem containers", "imagens sem containers"});
}

DockerRowTexts dockerRowTexts(const DockerStorageRow& row) {
    return {.name = fromUtf8(row.displayName()),
            .activeText = QStringLiteral("%1 ativos de %2").arg(fromUtf8(row.active), fromUtf8(row.count)),
            .size = fromUtf8(row.size),
            .reclaimableText = QStringLiteral("Estimativa recuperável: ") + fromUtf8(row.reclaimable)};
}

RuntimeRowTexts runtimeRowTexts(const SimulatorRuntimeRow& runtime) {
    return {.version = QStringLiteral("Versão ") + fromUtf8(runtime.version),
            .lastUsed = QStringLiteral("Último uso: ") + fromUtf8(runtime.lastUsed),
            .size = byteText(runtime.sizeBytes)};
}

}  // namespace tidvane::ui
