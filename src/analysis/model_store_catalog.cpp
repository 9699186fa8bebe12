#include "analysis/model_store_catalog.h"

#include "analysis/datasets_cache_catalog.h"
#include "model/formatting.h"
#include "platform/content_times.h"
#include "platform/date.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/huggingface_cache.h"
#include "safety/huggingface_trash.h"
#include "safety/ollama_models.h"
#include "safety/storage_paths.h"

namespace tidvane {
namespace {

constexpr std::size_t kShownBlobName = 19;  // "sha256-" and 12 hex digits

constexpr const char* kDetachedRevisionNote =
    "Revisão para a qual nenhuma referência do cache (branch ou tag) aponta, a que o hf cache chama de "
    "destacada: sai com os arquivos que só ela usa; os que uma revisão em uso também usa ficam.";
constexpr const char* kOllamaBlobNote =
    "Nenhum manifesto de modelo do Ollama cita este arquivo: sobra de um modelo removido ou substituído.";
constexpr const char* kOllamaPartialNote =
    "Download interrompido que nenhum Ollama está escrevendo; o próximo ollama pull baixa de novo o que "
    "faltar.";
// What each piece's removal means: what comes back, when, and how much is
// downloaded again then (the row's size).
std::string revisionConsequence(const StorageMeasurement& measurement) {
    return "Só volta se algum programa pedir esta revisão de novo: o Hugging Face baixa então outra vez os " +
           ByteFormatter::string(measurement.allocatedBytes) + " dela. As outras revisões do modelo ficam.";
}
std::string ollamaBlobConsequence(const StorageMeasurement& measurement) {
    return "Nenhum modelo instalado usa este arquivo. Se um modelo que o use for baixado de novo, o "
           "ollama pull traz de volta estes " +
           ByteFormatter::string(measurement.allocatedBytes) + ".";
}
std::string ollamaPartialConsequence(const StorageMeasurement& measurement) {
    return "O próximo ollama pull deste modelo baixa de novo os " +
           ByteFormatter::string(measurement.allocatedBytes) + " já recebidos.";
}

constexpr const char* kLmStudioModelsPreserve =
    "Modelos baixados pelo LM Studio. Remova os que não usa pelo próprio LM Studio, sem apagar a pasta "
    "inteira.";

// The links the analysis' walk of the whole home noted outside the hub: a
// copy of a model made with links into its blobs/ (older clients'
// local_dir). Nothing when the walk did not read the whole home.
HuggingFaceCache::OutsideLinks linksOutside(const IntelligentStorageScanner& scanner, const std::string& hub) {
    if (!scanner.homeLinks) return std::nullopt;
    std::vector<std::string> links;
    for (const auto& link : *scanner.homeLinks) {
        if (!StoragePaths::contains(hub, link)) links.push_back(link);
    }
    return links;
}

// Offered once the measurements have walked the home, which notes the
// links into the hub's blobs/ that a revision's removal would break.
void offerHubRevisions(IntelligentStorageScanner& scanner) {
    const std::string hub = HuggingFaceCache::hubCache(scanner.home);
    const HuggingFaceCache::OutsideLinks outsideLinks = linksOutside(scanner, hub);
    for (const auto& revision : HuggingFaceCache::detachedRevisions(hub, outsideLinks)) {
        const std::string title = HuggingFaceCache::revisionTitle(revision.repository, revision.commit);
        if (revision.stays) {
            // Held back in the model stores' group, saying why.
            scanner.append(revision.snapshot, {.title = title,
                                               .category = JunkCategory::aiTools,
                                               .review = true,
                                               .preserve = *revision.stays});
            continue;
        }
        // One row: the snapshot and the files that leave with it, measured and
        // removed together; a file other detached revisions link as well goes
        // with the last of them, and counts once when they go together.
        std::vector<std::string> parts{revision.snapshot};
        std::map<std::string, std::uint32_t> shared;
        std::vector<CompanionPath> blobs;
        for (const auto& blob : revision.blobs) {
            parts.push_back(blob.path);
            if (blob.holders > 1) shared.emplace(blob.path, blob.holders);
            blobs.push_back({.path = blob.path});
        }
        scanner.append(revision.snapshot,
                       {.title = title,
                        .category = JunkCategory::aiTools,
                        .review = true,
                        .note = kDetachedRevisionNote,
                        .removal = RemovalMethod::files(std::move(blobs), outsideLinks),
                        .measuredParts = std::move(parts),
                        .sharedParts = std::move(shared),
                        .sizedConsequence = revisionConsequence});
    }
}

void offerOllamaPieces(IntelligentStorageScanner& scanner, platform::Date now) {
    const std::string models = OllamaModels::modelsFolder(scanner.home);
    const std::string blobs = platform::appendPath(models, "blobs");
    const auto store = OllamaModels::readStore(models, now);
    for (const auto& blob : scanner.children(blobs)) {
        const std::string name = platform::lastPathComponent(blob);
        const auto kept = OllamaModels::keeps(store, name);
        if (OllamaModels::isPartialName(name)) {
            scanner.append(blob, {.title = "Ollama · download interrompido " + name.substr(0, kShownBlobName),
                                  .category = JunkCategory::aiTools,
                                  .review = true,
                                  .preserve = kept,
                                  .note = kOllamaPartialNote,
                                  .sizedConsequence = ollamaPartialConsequence});
        } else if (OllamaModels::isUnnamedBlob(store, name)) {
            // Held back while a pull may be writing, it is shown with the
            // partial that holds it, for the same reason.
            scanner.append(blob, {.title = "Ollama · arquivo sem modelo " + name.substr(0, kShownBlobName),
                                  .category = JunkCategory::aiTools,
                                  .review = true,
                                  .preserve = kept,
                                  .note = kOllamaBlobNote,
                                  .sizedConsequence = ollamaBlobConsequence});
        }
    }
}

}  // namespace

void scanModelStores(IntelligentStorageScanner& scanner) {
    scanner.runAfterMeasurement(offerHubRevisions);
    // The datasets library keeps its cache beside the hub, never with the tokens.
    offerDatasetsCache(scanner);
    offerOllamaPieces(scanner, scanner.now());
    // Its logs and Electron caches are offered with the other apps'.
    scanner.append(scanner.inHome(".lmstudio/models"),
                   {.title = "Modelos do LM Studio", .preserve = kLmStudioModelsPreserve});
}

}  // namespace tidvane
