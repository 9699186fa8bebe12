// The model stores offered piece by piece, measured and judged as the
// analysis does: no byte a kept revision or model uses is offered or counted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "analysis/catalog_test.h"
#include "analysis/linux_app_caches.h"
#include "analysis/model_store_catalog.h"
#include "inspection/inspection_command.h"
#include "model/cleanup_plan.h"
#include "model/finding_presentation.h"
#include "model/formatting.h"
#include "platform/file_url.h"
#include "readclient/size_meter.h"
#include "support/du_bytes.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using test::digestOf;

class ModelStoresTest : public CatalogTest {
protected:
    ModelStoresTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
            env_.unset(variable);
    }

    // Classifies the model stores of the home as the analysis's second pass does.
    // `now`: the clock of the stores' rules.
    IntelligentStorageScanner classified(FileUsageSnapshot usage = {}, platform::Date now = platform::now()) {
        IntelligentStorageScanner scanner(home(), std::move(usage), control_);
        scanner.now = [now] { return now; };
        // As after a walk of the whole home that met no link into a store.
        scanner.homeLinks = std::vector<std::string>{};
        scanModelStores(scanner);
        return scanner;
    }

    static std::vector<const StorageFinding*> titled(const IntelligentStorageScanner& scanner,
                                                     std::string_view prefix) {
        std::vector<const StorageFinding*> found;
        for (const auto& finding : scanner.report.findings) {
            if (finding.title.starts_with(prefix)) found.push_back(&finding);
        }
        return found;
    }

    // Every path a finding would remove: its own and its companions.
    static std::set<std::string> removedPaths(const IntelligentStorageScanner& scanner) {
        std::set<std::string> paths;
        for (const auto& finding : scanner.report.findings) {
            if (!allowsSelection(finding.disposition)) continue;
            paths.insert(finding.url);
            for (const auto& companion : finding.removal.companions()) paths.insert(companion.path);
        }
        return paths;
    }
};

// Two detached revisions of a model whose main and pull-request refs keep
// two others: each detached one is one row, measured as its snapshot and
// the blobs no kept revision links to, removed with exactly those blobs.
TEST_F(ModelStoresTest, HubDetachedRevisionsAreOfferedWithOnlyTheirOwnBlobs) {
    const std::string hub = home(".cache/huggingface/hub");
    const std::string repository = hub + "/models--acme--tiny-llm";
    test::hubModelWithDetachedRevisions(
        repository, {{'1', 40960}, {'2', 409600}, {'3', 81920}, {'4', 163840}, {'5', 20480}});
    test::writeTextFile(home(".cache/huggingface/token"), "hf_secret");
    test::writeTextFile(home(".cache/huggingface/stored_tokens"), "[x]\nhf_token = hf_secret");
    test::writeSizedFile(home(".cache/huggingface/datasets/acme___faces/default/0.0.0/data.arrow"), 8192);
    test::setTreeModifiedAgo(home(".cache/huggingface"), std::chrono::hours(3));

    const auto scanner = classified();
    const auto revisions = titled(scanner, "Hugging Face · acme/tiny-llm");
    ASSERT_EQ(revisions.size(), 2u);
    const std::string blobs = repository + "/blobs/";
    struct Expected {
        std::string title;
        std::string snapshot;
        std::vector<std::string> blobs;
    };
    const std::vector<Expected> expected{
        {"Hugging Face · acme/tiny-llm · revisão bbbbbbb destacada",
         repository + "/snapshots/" + digestOf('b', 40),
         {blobs + digestOf('3')}},
        {"Hugging Face · acme/tiny-llm · revisão ccccccc destacada",
         repository + "/snapshots/" + digestOf('c', 40),
         {blobs + digestOf('3'), blobs + digestOf('4')}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const StorageFinding& found = *revisions[i];
        EXPECT_EQ(found.title, expected[i].title);
        EXPECT_EQ(found.url, expected[i].snapshot);
        EXPECT_EQ(found.disposition, StorageDisposition::review) << found.reason;
        EXPECT_EQ(found.category, JunkCategory::aiTools);
        std::vector<std::string> companions;
        for (const auto& companion : found.removal.companions()) {
            companions.push_back(companion.path);
            EXPECT_EQ(companion.identity, FileIdentity::read(companion.path)) << "read when offered";
        }
        EXPECT_EQ(companions, expected[i].blobs);
        // The snapshot's folder and links as the reader counts them, and its own blobs whole.
        std::int64_t bytes = StorageMeter::measure(found.url, 1000, 30).allocatedBytes;
        for (const auto& blob : expected[i].blobs) bytes += *test::duBytes(blob);
        EXPECT_EQ(found.measurement.allocatedBytes, bytes);
    }

    // B alone frees its snapshot: C, which stays, links blob 3. C alone frees
    // blob 4 too. Both chosen free blob 3 as well, counted once.
    const auto snapshotBytes = [](const StorageFinding* revision) {
        return StorageMeter::measure(revision->url, 1000, 30).allocatedBytes;
    };
    EXPECT_EQ(measuredBytesOf(*revisions[0]), snapshotBytes(revisions[0]));
    EXPECT_EQ(measuredBytesOf(*revisions[1]),
              snapshotBytes(revisions[1]) + *test::duBytes(blobs + digestOf('4')));
    const std::vector<const StorageFinding*> both{revisions[0], revisions[1]};
    EXPECT_EQ(measuredBytesTogether(both), snapshotBytes(revisions[0]) + snapshotBytes(revisions[1]) +
                                               *test::duBytes(blobs + digestOf('3')) +
                                               *test::duBytes(blobs + digestOf('4')));

    const auto removed = removedPaths(scanner);
    for (const std::string& kept :
         {blobs + digestOf('1'), blobs + digestOf('2'), blobs + digestOf('5'),
          repository + "/snapshots/" + digestOf('a', 40), repository + "/snapshots/" + digestOf('d', 40),
          repository + "/refs/main", home(".cache/huggingface/token"),
          home(".cache/huggingface/stored_tokens")}) {
        for (const auto& path : removed) {
            EXPECT_FALSE(StoragePaths::contains(path, kept)) << path << " would take " << kept;
        }
    }
    const auto datasets = titled(scanner, "Hugging Face · cache de datasets");
    ASSERT_EQ(datasets.size(), 1u);
    EXPECT_EQ(datasets[0]->url, home(".cache/huggingface/datasets"));
    EXPECT_EQ(datasets[0]->disposition, StorageDisposition::review);
}

// A dataset built from a local file that is gone is the only copy of its
// data: the cache is offered around it, each piece beside it with the
// cache's words, and it stays as a row that says why. Nothing offered takes it.
TEST_F(ModelStoresTest, ADatasetThatIsTheOnlyCopyStaysAndItsSiblingsAreOffered) {
    const std::string cache = home(".cache/huggingface/datasets");
    const std::string survey = test::builtDataset(cache, "csv/default-1111/0.0.0/aaaa", {home("data/survey-2025.csv")});
    test::writeTextFile(home("data/kept.csv"), "q1\nsim\n");
    test::builtDataset(cache, "csv/default-2222/0.0.0/bbbb", {home("data/kept.csv")});
    test::builtDataset(cache, "csv/default-1111/0.0.0/cccc", {"https://example.org/survey-2024.csv"});
    test::builtDataset(cache, "acme___faces/default/0.0.0/dddd", {"hf://datasets/acme/faces/train.parquet"});
    test::datasetsDownload(cache, "ffff", "https://example.org/survey-2024.csv");
    test::writeTextFile(cache + "/_home_csv_default-1111_0.0.0_aaaa.lock", "");
    test::setTreeModifiedAgo(home(".cache/huggingface"), std::chrono::hours(3));

    const auto scanner = classified();
    std::map<std::string, StorageDisposition> rows;
    for (const auto* finding : titled(scanner, "Hugging Face · cache de datasets")) {
        rows[finding->title] = finding->disposition;
        EXPECT_EQ(finding->category, JunkCategory::aiTools) << finding->title;
        if (finding->url == survey) {
            EXPECT_EQ(finding->reason, "Cópia única: o arquivo de origem " + home("data/survey-2025.csv") +
                                           " não existe mais, e os dados dele só estão neste cache.");
        } else {
            EXPECT_EQ(consequence(*finding),
                      "Cada dataset é baixado e preparado de novo na próxima vez que for carregado: até " +
                          ByteFormatter::string(*test::duBytes(finding->url)) + " ao todo.");
        }
    }
    const std::string title = "Hugging Face · cache de datasets · ";
    EXPECT_EQ(rows, (std::map<std::string, StorageDisposition>{
                        {title + "acme___faces", StorageDisposition::review},
                        {title + "csv/default-1111/0.0.0/aaaa", StorageDisposition::protected_},
                        {title + "csv/default-1111/0.0.0/cccc", StorageDisposition::review},
                        {title + "csv/default-2222", StorageDisposition::review},
                        {title + "downloads", StorageDisposition::review},
                    }));
    for (const auto& path : removedPaths(scanner))
        EXPECT_FALSE(StoragePaths::contains(path, survey)) << path << " would take " << survey;
}

// Blobs no manifest names and partial downloads nothing is writing are
// offered; every blob a model uses stays, and one an Ollama holds open is in
// use. Once a pull writes a -partial, Ollama has not written the manifest of
// what it pulls yet: no unnamed blob and no partial is offered then, and
// each is shown held back for that reason.
TEST_F(ModelStoresTest, OllamaOffersUnusedBlobsAndAbandonedDownloadsOnlyWhileNoPullRuns) {
    const std::string models = home(".ollama/models");
    test::ollamaManifest(models, "llama3/latest", digestOf('1'), {digestOf('2'), digestOf('3')});
    for (char c : {'1', '2', '3', '9'}) test::ollamaBlob(models, "sha256-" + digestOf(c), 65536);
    const std::string blobs = models + "/blobs/sha256-";
    for (const char* suffix : {"-partial", "-partial-0"})
        test::ollamaBlob(models, "sha256-" + digestOf('7') + suffix, 4096);
    test::ollamaBlob(models, "sha256-" + digestOf('6') + "-partial", 4096);
    test::setTreeModifiedAgo(models, std::chrono::hours(3));
    // Two hours ahead, what was written now is two hours old by its change time too.
    const platform::Date later = platform::now() + std::chrono::hours(2);

    FileUsageSnapshot usage;
    const std::string open = platform::resolveSymlinks(blobs + digestOf('6') + "-partial");
    usage.openPaths.insert(open);
    usage.openOwners[open] = "ollama";
    const auto found = [&] {
        std::map<std::string, StorageDisposition> dispositions;
        const auto scanner = classified(usage, later);
        for (const auto* finding : titled(scanner, "Ollama")) {
            dispositions[finding->url] = finding->disposition;
            if (finding->title.starts_with("Ollama · arquivo sem modelo")) {
                EXPECT_EQ(finding->title, "Ollama · arquivo sem modelo sha256-999999999999");
                EXPECT_EQ(finding->measurement.allocatedBytes, *test::duBytes(finding->url));
            }
        }
        return dispositions;
    };
    EXPECT_EQ(found(), (std::map<std::string, StorageDisposition>{
                           {blobs + digestOf('6') + "-partial", StorageDisposition::inUse},
                           {blobs + digestOf('7') + "-partial", StorageDisposition::review},
                           {blobs + digestOf('7') + "-partial-0", StorageDisposition::review},
                           {blobs + digestOf('9'), StorageDisposition::review},
                       }));

    const std::string writing = test::ollamaBlob(models, "sha256-" + digestOf('8') + "-partial", 4096);
    test::setModifiedAgo(writing, -std::chrono::hours(2));
    EXPECT_EQ(found(), (std::map<std::string, StorageDisposition>{
                           {blobs + digestOf('6') + "-partial", StorageDisposition::protected_},
                           {blobs + digestOf('7') + "-partial", StorageDisposition::protected_},
                           {blobs + digestOf('7') + "-partial-0", StorageDisposition::protected_},
                           {blobs + digestOf('9'), StorageDisposition::protected_},
                           {writing, StorageDisposition::protected_},
                       }));
    const auto pulling = classified(usage, later);
    for (const auto* finding : titled(pulling, "Ollama · ")) {
        EXPECT_EQ(
            finding->reason,
            "Arquivos de download do Ollama (-partial) foram gravados, copiados ou restaurados na última "
            "hora; um ollama pull pode estar em andamento.");
    }
    std::filesystem::remove(writing);

    // A manifest that cannot be read proves nothing unused.
    test::writeTextFile(models + "/manifests/registry.ollama.ai/library/broken/latest", "{");
    const auto unsure = classified({}, later);
    EXPECT_TRUE(titled(unsure, "Ollama · arquivo sem modelo").empty());
}

// A store copied back with its times kept (cp -a, rsync -a) shows its old
// dates, yet every file of it was written within the hour: its partial
// download and its unnamed blob both stay, shown side by side, each saying
// what was seen rather than that the 60-day-old download just changed.
TEST_F(ModelStoresTest, AStoreRestoredWithItsOldTimesShowsWhatItHoldsBackAndWhy) {
    const std::string saved = dir_.makeDir("backup") + "/models";
    test::ollamaManifest(saved, "llama3/latest", digestOf('1'), {digestOf('2')});
    for (char c : {'1', '2', '9'}) test::ollamaBlob(saved, "sha256-" + digestOf(c), 65536);
    test::ollamaBlob(saved, "sha256-" + digestOf('7') + "-partial", 4096);
    test::setTreeModifiedAgo(saved, std::chrono::hours(24 * 60));
    dir_.makeDir("home/.ollama");
    ASSERT_EQ(InspectionCommand::run("/usr/bin/cp", {"-a", saved, home(".ollama/models")}, 30).exitCode, 0);

    const auto scanner = classified();
    std::map<std::string, std::pair<StorageDisposition, std::string>> shown;
    for (const auto* finding : titled(scanner, "Ollama · "))
        shown[finding->url] = {finding->disposition, finding->reason};

    const std::string blobs = home(".ollama/models/blobs/sha256-");
    const std::string seen =
        "Arquivos de download do Ollama (-partial) foram gravados, copiados ou restaurados na última hora; "
        "um "
        "ollama pull pode estar em andamento.";
    EXPECT_EQ(shown, (std::map<std::string, std::pair<StorageDisposition, std::string>>{
                         {blobs + digestOf('7') + "-partial", {StorageDisposition::protected_, seen}},
                         {blobs + digestOf('9'), {StorageDisposition::protected_, seen}},
                     }));
}

// LM Studio's logs and Electron caches are offered; its models never are.
TEST_F(ModelStoresTest, LmStudioOffersItsLogsAndCachesNeverItsModels) {
    makeFolders({".config/LM Studio/Cache/Cache_Data", ".config/LM Studio/GPUCache", ".config/LM Studio/logs",
                 ".config/LM Studio/Local Storage", ".lmstudio/server-logs/2026-12",
                 ".lmstudio/models/acme/m"});
    dir_.writeFile("home/.config/LM Studio/Local State", "{}");
    const auto caches = planned(scanLinuxApplicationCaches);
    std::vector<std::string> offered;
    for (const auto& row : rows(caches)) {
        if (row.title.starts_with("LM Studio")) offered.push_back(row.location + " | " + row.title);
    }
    EXPECT_EQ(offered, (std::vector<std::string>{
                           ".config/LM Studio/Cache | LM Studio · Cache",
                           ".config/LM Studio/GPUCache | LM Studio · GPUCache",
                           ".config/LM Studio/logs | LM Studio · logs",
                           ".lmstudio/server-logs | LM Studio · logs do servidor",
                       }));
    const auto stores = planned(scanModelStores);
    const auto models = std::find_if(stores.planned.begin(), stores.planned.end(), [&](const auto& entry) {
        return entry.url == home(".lmstudio/models");
    });
    ASSERT_NE(models, stores.planned.end());
    EXPECT_TRUE(models->row.preserve.has_value());
}

}  // namespace
}  // namespace tidvane
