#include "analysis/datasets_cache_catalog.h"

#include <algorithm>

#include "model/formatting.h"
#include "platform/file_url.h"
#include "safety/huggingface_datasets.h"

namespace tidvane {
namespace {

constexpr const char* kTitle = "Hugging Face · cache de datasets";
constexpr const char* kDatasetsNote =
    "Cache da biblioteca datasets: arquivos baixados e convertidos, refeitos ao carregar o dataset de novo.";

std::string datasetsConsequence(const StorageMeasurement& measurement) {
    return "Cada dataset é baixado e preparado de novo na próxima vez que for carregado: até " +
           ByteFormatter::string(measurement.allocatedBytes) + " ao todo.";
}

CatalogRow offeredRow(std::string title) {
    return {.title = std::move(title),
            .category = JunkCategory::aiTools,
            .review = true,
            .note = kDatasetsNote,
            .sizedConsequence = datasetsConsequence};
}

// Offers `path` whole when nothing kept lies in it; else keeps the kept piece
// it is, or goes down to offer what lies beside the kept pieces. The
// library's lock files are left alone: they hold nothing.
void offerAround(IntelligentStorageScanner& scanner, const std::string& cache, const std::string& path,
                 const std::vector<HuggingFaceDatasets::KeptPiece>& kept) {
    const std::string title = std::string(kTitle) + " · " + path.substr(cache.size() + 1);
    const auto piece = std::find_if(kept.begin(), kept.end(), [&](const auto& each) { return each.path == path; });
    if (piece != kept.end()) {
        // Held back in the model stores' group beside what is offered, saying why.
        scanner.append(path, {.title = title,
                              .category = JunkCategory::aiTools,
                              .review = true,
                              .preserve = piece->reason});
        return;
    }
    const bool holdsKept = std::any_of(kept.begin(), kept.end(), [&](const auto& each) {
        return platform::pathContains(path, each.path);
    });
    if (!holdsKept) {
        if (!platform::lastPathComponent(path).ends_with(".lock")) scanner.append(path, offeredRow(title));
        return;
    }
    for (const auto& child : scanner.children(path)) offerAround(scanner, cache, child, kept);
}

}  // namespace

void offerDatasetsCache(IntelligentStorageScanner& scanner) {
    const std::string cache = platform::standardizePath(HuggingFaceDatasets::cacheFolder(scanner.home));
    const auto kept = HuggingFaceDatasets::keptPieces(cache);
    if (kept.empty()) {
        scanner.append(cache, offeredRow(kTitle));
        return;
    }
    for (const auto& child : scanner.children(cache)) offerAround(scanner, cache, child, kept);
}

}  // namespace tidvane
