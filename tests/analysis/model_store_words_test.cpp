// What each piece of a model store says of its removal, and where the
// developer screen lists it: in the model stores' group, with what comes
// back when next used and how much is downloaded again then, never the words
// of an agent's sessions.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "analysis/catalog_test.h"
#include "analysis/model_store_catalog.h"
#include "model/finding_presentation.h"
#include "model/formatting.h"
#include "readclient/size_meter.h"
#include "support/du_bytes.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using test::digestOf;

constexpr std::string_view kAgentSessionsText = "Sessões antigas deixam de aparecer";

class ModelStoreWordsTest : public CatalogTest {
protected:
    ModelStoreWordsTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "HF_DATASETS_CACHE", "OLLAMA_MODELS"})
            env_.unset(variable);
    }

    // One of each piece: a detached revision with a blob of its own beside
    // the revision main names, a datasets cache, a blob no manifest names
    // and an abandoned partial download, all unchanged for hours. Under
    // `hubHome` and `ollamaModels`.
    void writeStores(const std::string& hubHome, const std::string& ollamaModels) {
        const std::string repository = hubHome + "/hub/models--acme--tiny-llm";
        test::hubBlob(repository, digestOf('1'), 40960);
        test::hubBlob(repository, digestOf('2'), 409600);
        test::hubRef(repository, "main", digestOf('a', 40));
        test::hubLink(repository, digestOf('a', 40), "config.json", digestOf('1'));
        test::hubLink(repository, digestOf('b', 40), "model.safetensors", digestOf('2'));
        test::writeSizedFile(hubHome + "/datasets/acme___faces/default/0.0.0/data.arrow", 81920);
        test::ollamaManifest(ollamaModels, "llama3/latest", digestOf('1'), {digestOf('2')});
        for (char c : {'1', '2'}) test::ollamaBlob(ollamaModels, "sha256-" + digestOf(c), 8192);
        test::ollamaBlob(ollamaModels, "sha256-" + digestOf('9'), 1'500'000);
        test::ollamaBlob(ollamaModels, "sha256-" + digestOf('7') + "-partial", 2'500'000);
        test::setTreeModifiedAgo(hubHome, std::chrono::hours(3));
        test::setTreeModifiedAgo(ollamaModels, std::chrono::hours(3));
    }

    // Read two hours after the stores were written: the fixture's partial is
    // then an old, abandoned pull by its change time too, which no tool can
    // set back.
    IntelligentStorageScanner classified() {
        IntelligentStorageScanner scanner(home(), {}, control_);
        const platform::Date later = platform::now() + std::chrono::hours(2);
        scanner.now = [later] { return later; };
        // As after a walk of the whole home that met no link into a store.
        scanner.homeLinks = std::vector<std::string>{};
        scanModelStores(scanner);
        return scanner;
    }
};

struct Expected {
    std::string title;
    std::string path;
    // What du says goes with it, in bytes.
    std::function<std::int64_t()> bytes;
    // The consequence with the byte text of those bytes in place of "%".
    std::string words;
};

std::string withBytes(const std::string& words, std::int64_t bytes) {
    std::string text = words;
    text.replace(text.find('%'), 1, ByteFormatter::string(bytes));
    return text;
}

void expectWords(const IntelligentStorageScanner& scanner, const std::string& home,
                 const std::vector<Expected>& expected) {
    for (const Expected& each : expected) {
        SCOPED_TRACE(each.title);
        const auto found =
            std::find_if(scanner.report.findings.begin(), scanner.report.findings.end(),
                         [&](const StorageFinding& finding) { return finding.url == each.path; });
        ASSERT_NE(found, scanner.report.findings.end());
        EXPECT_EQ(found->title, each.title);
        ASSERT_TRUE(isReviewable(*found)) << found->reason;
        EXPECT_EQ(consequence(*found), withBytes(each.words, each.bytes()));
        EXPECT_EQ(consequence(*found).find(kAgentSessionsText), std::string::npos);
        EXPECT_EQ(classifyDeveloperJunk(*found, home), DeveloperJunkGroup::models);
    }
}

std::vector<Expected> expectedPieces(const std::string& hubHome, const std::string& ollamaModels) {
    const std::string repository = hubHome + "/hub/models--acme--tiny-llm";
    const std::string snapshot = repository + "/snapshots/" + digestOf('b', 40);
    const std::string ownBlob = repository + "/blobs/" + digestOf('2');
    const std::string orphan = ollamaModels + "/blobs/sha256-" + digestOf('9');
    const std::string partial = ollamaModels + "/blobs/sha256-" + digestOf('7') + "-partial";
    const std::string datasets = hubHome + "/datasets";
    return {
        {"Hugging Face · acme/tiny-llm · revisão bbbbbbb destacada", snapshot,
         [=] { return StorageMeter::measure(snapshot, 1000, 30).allocatedBytes + *test::duBytes(ownBlob); },
         "Só volta se algum programa pedir esta revisão de novo: o Hugging Face baixa então outra vez os % "
         "dela. As outras revisões do modelo ficam."},
        {"Hugging Face · cache de datasets", datasets, [=] { return *test::duBytes(datasets); },
         "Cada dataset é baixado e preparado de novo na próxima vez que for carregado: até % ao todo."},
        {"Ollama · arquivo sem modelo sha256-999999999999", orphan, [=] { return *test::duBytes(orphan); },
         "Nenhum modelo instalado usa este arquivo. Se um modelo que o use for baixado de novo, o "
         "ollama pull traz de volta estes %."},
        {"Ollama · download interrompido sha256-777777777777", partial,
         [=] { return *test::duBytes(partial); },
         "O próximo ollama pull deste modelo baixa de novo os % já recebidos."},
    };
}

TEST_F(ModelStoreWordsTest, EachPieceSaysWhatComesBackAndHowMuchIsDownloadedAgain) {
    writeStores(home(".cache/huggingface"), home(".ollama/models"));
    expectWords(classified(), home(), expectedPieces(home(".cache/huggingface"), home(".ollama/models")));
}

// Stores the tools' variables move elsewhere are the same stores: the same
// words and the same group.
TEST_F(ModelStoreWordsTest, StoresMovedByTheirVariablesKeepTheirWordsAndGroup) {
    const std::string hubHome = dir_.makeDir("home/data/hf");
    const std::string ollamaModels = dir_.makeDir("home/models/ollama");
    env_.set("HF_HOME", hubHome);
    env_.set("OLLAMA_MODELS", ollamaModels);
    writeStores(hubHome, ollamaModels);
    expectWords(classified(), home(), expectedPieces(hubHome, ollamaModels));
}

}  // namespace
}  // namespace tidvane
