// The Docker part of a reviewed cleanup. Docker removes its own objects, so
// nothing here goes to the Trash; the engine client checks the live engine
// against what the user reviewed before anything is deleted, and this file
// only turns its answers into result rows.
#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "devtools/docker_maintenance.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::string_view buildCacheID = "build-cache";
constexpr std::string_view imageTitlePrefix = "Imagem Docker · ";
constexpr std::string_view buildCacheTitle = "Cache de builds do Docker";
constexpr std::string_view recheckingCacheText = "Conferindo novamente o uso do cache no Docker local...";
// "sha256:" and the first 17 hexadecimal digits: enough to tell images apart.
constexpr std::size_t untaggedLabelLength = 24;

std::string imageLabel(const DockerImageCandidate& image) {
    if (image.names.empty()) return image.id.substr(0, untaggedLabelLength);
    std::string label;
    for (const auto& name : image.names) {
        if (!label.empty()) label += ", ";
        label += name;
    }
    return label;
}

// The images of `offered` the user selected, in the order they were offered.
std::vector<DockerImageCandidate> selectedImages(const std::vector<DockerImageCandidate>& offered,
                                                 const std::set<std::string>& selection) {
    std::vector<DockerImageCandidate> chosen;
    for (const auto& image : offered) {
        if (selection.contains(image.id)) chosen.push_back(image);
    }
    return chosen;
}

// Runs one engine call and reports it as a row: success only when the client
// returned, its text either way. Blocks for as long as the engine's requests.
template <class Call>
CleanupResultRow rowOf(std::string id, std::string title, Call&& call) {
    CleanupResultRow row{.id = std::move(id), .title = std::move(title)};
    try {
        row.message = call();
        row.success = true;
    } catch (const std::exception& error) {
        row.message = error.what();
    } catch (...) {
        row.message = "Erro desconhecido.";
    }
    return row;
}

}  // namespace

QCoro::Task<std::vector<CleanupResultRow>> DiskScannerService::removeDockerObjects(CleanupRequest request,
                                                                                   std::set<std::string> selection) {
    std::vector<CleanupResultRow> rows;
    const bool pruneSelected = selection.contains(std::string(buildCacheID));
    const QPointer<DiskScannerService> self(this);
    if (auto* images = std::get_if<CleanupRequest::Images>(&request.target)) {
        QCoro::Task<std::vector<CleanupResultRow>> removing =
            removeImages(selectedImages(images->inventory.images, selection), images->inventory);
        rows = co_await std::move(removing);
    } else if (auto* cache = std::get_if<CleanupRequest::BuildCache>(&request.target)) {
        if (pruneSelected) {
            QCoro::Task<std::vector<CleanupResultRow>> pruning = pruneBuildCache(cache->inventory, cache->cacheIDs);
            rows = co_await std::move(pruning);
        }
    } else if (request.docker) {
        const DockerRecommendation& docker = *request.docker;
        QCoro::Task<std::vector<CleanupResultRow>> removing =
            removeImages(selectedImages(docker.images, selection), docker.inventory);
        rows = co_await std::move(removing);
        if (!self) co_return rows;
        if (pruneSelected) {
            QCoro::Task<std::vector<CleanupResultRow>> pruning = pruneBuildCache(docker.inventory, docker.cacheIDs);
            std::vector<CleanupResultRow> cacheRows = co_await std::move(pruning);
            rows.insert(rows.end(), cacheRows.begin(), cacheRows.end());
        }
    }
    co_return rows;
}

QCoro::Task<std::vector<CleanupResultRow>> DiskScannerService::removeImages(
    std::vector<DockerImageCandidate> candidates, DockerInventory inventory) {
    std::vector<CleanupResultRow> rows;
    const QPointer<DiskScannerService> self(this);
    // Strictly one after the other: the engine answers for one image at a time.
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        setCleanupProgress("Verificando containers e imagem " + std::to_string(index + 1) + " de " +
                           std::to_string(candidates.size()));
        QFuture<CleanupResultRow> removing = startImageRemoval(candidates[index], inventory);
        CleanupResultRow row = co_await removing;
        if (!self) co_return rows;
        rows.push_back(std::move(row));
    }
    co_return rows;
}

QCoro::Task<std::vector<CleanupResultRow>> DiskScannerService::pruneBuildCache(DockerInventory inventory,
                                                                               std::set<std::string> reviewedCaches) {
    setCleanupProgress(std::string(recheckingCacheText));
    QFuture<std::vector<CleanupResultRow>> pruning =
        startCachePrune(std::move(inventory), std::move(reviewedCaches));
    std::vector<CleanupResultRow> rows = co_await pruning;
    co_return rows;
}

// Kept out of the coroutines: g++ 12 destroys a closure built inside a
// co_await expression twice.
QFuture<CleanupResultRow> DiskScannerService::startImageRemoval(DockerImageCandidate image,
                                                                DockerInventory inventory) {
    return runInBackground([image = std::move(image), inventory = std::move(inventory)] {
        CleanupResultRow row = rowOf(image.id, std::string(imageTitlePrefix) + imageLabel(image),
                                     [&] { return DockerMaintenance(inventory.socket).removeImage(image, inventory); });
        // The engine tells no freed figure: the layers only this image held.
        if (row.success) row.freedBytes = image.unsharedBytes();
        return row;
    });
}

// One row per pruned record (the engine prunes one per request), or the one
// "build-cache" row when nothing was left to prune or the engine was refused
// before any prune.
QFuture<std::vector<CleanupResultRow>> DiskScannerService::startCachePrune(DockerInventory inventory,
                                                                           std::set<std::string> reviewedCaches) {
    return runInBackground([inventory = std::move(inventory), reviewedCaches = std::move(reviewedCaches)] {
        std::vector<DockerMaintenance::CachePrune> outcomes;
        CleanupResultRow whole = rowOf(std::string(buildCacheID), std::string(buildCacheTitle), [&] {
            outcomes = DockerMaintenance(inventory.socket).pruneCache(inventory, reviewedCaches);
            return std::string(DockerMaintenance::nothingEligible);
        });
        if (!whole.success || outcomes.empty()) return std::vector<CleanupResultRow>{std::move(whole)};
        std::vector<CleanupResultRow> rows;
        for (auto& outcome : outcomes) {
            const auto record = std::find_if(inventory.caches.begin(), inventory.caches.end(),
                                             [&](const DockerCacheCandidate& each) { return each.id == outcome.cacheID; });
            const bool sized = outcome.success && record != inventory.caches.end();
            rows.push_back({.id = std::string(buildCacheID) + ":" + outcome.cacheID,
                            .title = std::string(buildCacheTitle) + " · " + outcome.cacheID,
                            .success = outcome.success,
                            .message = std::move(outcome.message),
                            .freedBytes = sized ? record->size : 0});
        }
        return rows;
    });
}

}  // namespace tidvane
