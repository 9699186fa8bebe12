// The pieces of model stores and conda caches that nothing kept uses, as the
// stores lie on disk with real links, and the gate that judges each piece
// again right before it goes.

#include "safety/store_pieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <set>
#include <tuple>

#include "safety/safety_test_home.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using test::digestOf;

void setModifiedHoursAgo(const std::string& path, int hours) {
    const timespec stamp{::time(nullptr) - hours * 3600, 0};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class StorePiecesTest : public test::SafetyHomeTest {
protected:
    StorePiecesTest() {
        for (const char* variable : {"HF_HOME", "HF_HUB_CACHE", "OLLAMA_MODELS"}) env_.unset(variable);
    }

    // The gate's answer: nothing when `path` may go, else its refusal.
    std::optional<std::string> refusal(const std::string& path) const {
        try {
            SafetyGuard::validateCanMoveToTrash(path, safety_);
            return std::nullopt;
        } catch (const SafetyViolationError& error) {
            return std::string(error.what());
        }
    }

    // test::hubModelWithDetachedRevisions, every blob 4 KiB.
    std::string hubModel() const {
        const std::string repository = home(".cache/huggingface/hub/models--acme--tiny-llm");
        test::hubModelWithDetachedRevisions(
            repository, {{'1', 4096}, {'2', 4096}, {'3', 4096}, {'4', 4096}, {'5', 4096}});
        return repository;
    }
};

// A detached revision takes only the blobs no kept revision links to; a
// blob shared with a kept revision is never among them, and a ref in a
// subfolder (a pull request's) keeps its revision too.
TEST_F(StorePiecesTest, HubDetachedRevisionsTakeOnlyWhatNoKeptRevisionUses) {
    const std::string repository = hubModel();
    test::writeTextFile(home(".cache/huggingface/token"), "hf_secret");
    test::writeTextFile(home(".cache/huggingface/stored_tokens"), "[x]\nhf_token = hf_secret");
    const auto revisions = StorePieces::detachedRevisions(StorePieces::hubCache(home()));
    ASSERT_EQ(revisions.size(), 2u);
    EXPECT_EQ(revisions[0].snapshot, repository + "/snapshots/" + digestOf('b', 40));
    EXPECT_EQ(revisions[0].blobs, std::vector<std::string>{repository + "/blobs/" + digestOf('3')});
    EXPECT_EQ(revisions[1].snapshot, repository + "/snapshots/" + digestOf('c', 40));
    EXPECT_EQ(revisions[1].blobs, (std::vector<std::string>{repository + "/blobs/" + digestOf('3'),
                                                            repository + "/blobs/" + digestOf('4')}));
    EXPECT_EQ(StorePieces::hubRepositoryName(repository), "acme/tiny-llm");
    EXPECT_EQ(StorePieces::hubRepositoryName(home(".cache/huggingface/hub/datasets--acme--faces")),
              "datasets · acme/faces");

    // The gate asks the same again: what a kept revision uses stays.
    struct Case {
        std::string path;
        std::optional<std::string> refusal;
    };
    const std::string kept = "A referência main do Hugging Face aponta para esta revisão. ";
    const std::string used = "Uma revisão em uso do Hugging Face usa este arquivo. ";
    for (const auto& [path, expected] : std::vector<Case>{
             {repository + "/snapshots/" + digestOf('a', 40),
              kept + repository + "/snapshots/" + digestOf('a', 40)},
             {repository + "/snapshots/" + digestOf('d', 40),
              "A referência pr/1 do Hugging Face aponta para esta revisão. " + repository + "/snapshots/" +
                  digestOf('d', 40)},
             {repository + "/blobs/" + digestOf('2'), used + repository + "/blobs/" + digestOf('2')},
             {repository + "/blobs/" + digestOf('5'), used + repository + "/blobs/" + digestOf('5')},
             {repository + "/snapshots/" + digestOf('b', 40), std::nullopt},
             {repository + "/blobs/" + digestOf('4'), std::nullopt},
         }) {
        EXPECT_EQ(refusal(path), expected) << path;
    }

    // A ref moved onto the detached revision since: it is kept now.
    test::hubRef(repository, "main", digestOf('c', 40));
    EXPECT_TRUE(refusal(repository + "/blobs/" + digestOf('4')).has_value());
    EXPECT_TRUE(refusal(repository + "/snapshots/" + digestOf('c', 40)).has_value());
    EXPECT_FALSE(refusal(repository + "/snapshots/" + digestOf('a', 40)).has_value());
}

// A ref that cannot be read leaves the whole repository alone.
TEST_F(StorePiecesTest, HubRepositoryWithAnUnreadableRefOffersNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every ref";
    const std::string repository = hubModel();
    ASSERT_EQ(::chmod((repository + "/refs/main").c_str(), 0), 0);
    const auto revisions = StorePieces::detachedRevisions(StorePieces::hubCache(home()));
    EXPECT_TRUE(revisions.empty());
    EXPECT_TRUE(refusal(repository + "/blobs/" + digestOf('4')).has_value());
    EXPECT_TRUE(refusal(repository + "/snapshots/" + digestOf('b', 40)).has_value());
}

// A blob any manifest names stays; an unnamed one may go; a partial
// download goes only after an hour without change; and when a manifest
// cannot be understood no blob may go at all.
TEST_F(StorePiecesTest, OllamaBlobsGoOnlyWhenNoManifestNamesThem) {
    const std::string models = home(".ollama/models");
    test::ollamaManifest(models, "llama3/latest", digestOf('1'), {digestOf('2'), digestOf('3')});
    test::ollamaManifest(models, "qwen/7b", digestOf('1'), {digestOf('4')});
    for (char c : {'1', '2', '3', '4', '9'}) test::ollamaBlob(models, "sha256-" + digestOf(c), 1024);
    const std::string oldPartial = test::ollamaBlob(models, "sha256-" + digestOf('7') + "-partial", 1024);
    const std::string piece = test::ollamaBlob(models, "sha256-" + digestOf('7') + "-partial-3", 1024);
    const std::string writing = test::ollamaBlob(models, "sha256-" + digestOf('8') + "-partial", 1024);
    setModifiedHoursAgo(oldPartial, 3);
    setModifiedHoursAgo(piece, 3);

    const auto named = StorePieces::ollamaNamedBlobs(models);
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, (std::set<std::string>{"sha256-" + digestOf('1'), "sha256-" + digestOf('2'),
                                             "sha256-" + digestOf('3'), "sha256-" + digestOf('4')}));
    const std::string blobs = models + "/blobs/sha256-";
    for (char c : {'1', '2', '3', '4'}) {
        EXPECT_EQ(refusal(blobs + digestOf(c)),
                  "Um modelo do Ollama usa este arquivo. " + blobs + digestOf(c));
    }
    EXPECT_EQ(refusal(blobs + digestOf('9')), std::nullopt);
    EXPECT_EQ(refusal(oldPartial), std::nullopt);
    EXPECT_EQ(refusal(piece), std::nullopt);
    EXPECT_EQ(refusal(writing),
              "Download do Ollama alterado na última hora; pode estar em andamento. " + writing);

    test::writeTextFile(models + "/manifests/registry.ollama.ai/library/broken/latest", "{\"layers\": [");
    EXPECT_FALSE(StorePieces::ollamaNamedBlobs(models));
    EXPECT_EQ(refusal(blobs + digestOf('9')),
              "Não foi possível ler os manifestos do Ollama; nenhum arquivo de modelo será removido. " +
                  blobs + digestOf('9'));
}

TEST_F(StorePiecesTest, OllamaBlobNames) {
    const std::string hex = digestOf('a');
    for (const auto& [name, blob, partial] : std::vector<std::tuple<std::string, bool, bool>>{
             {"sha256-" + hex, true, false},
             {"sha256-" + hex + "-partial", false, true},
             {"sha256-" + hex + "-partial-12", false, true},
             {"sha256-" + hex + "-partial-", false, false},
             {"sha256-" + hex + "-partial-x", false, false},
             {"sha256-" + digestOf('A'), false, false},
             {"sha256-" + digestOf('a', 63), false, false},
             {"sha256:" + hex, false, false},
         }) {
        EXPECT_EQ(StorePieces::isOllamaBlobName(name), blob) << name;
        EXPECT_EQ(StorePieces::isOllamaPartialName(name), partial) << name;
    }
}

// An extracted package is used when an environment's conda-meta names it,
// or holds one of its files by a hard or a soft link at the file's place; a
// file with other hard links nowhere an environment has it counts as used
// as well. Only a package nothing uses may go.
TEST_F(StorePiecesTest, CondaPackagesAnEnvironmentUsesStay) {
    const std::string root = home("miniforge3");
    const std::string pkgs = root + "/pkgs";
    const std::string named = test::condaPackage(pkgs, "numpy-2.1.1-py312h58c1407_0", "lib/libnumpy.so");
    const std::string described = test::condaPackage(pkgs, "scipy-1.14-py312_0", "lib/libscipy.so");
    const std::string hard = test::condaPackage(pkgs, "zlib-1.3.1-hb9d3cd8_2", "lib/libz.so.1.3.1");
    const std::string soft = test::condaPackage(pkgs, "six-1.16.0-pyhd8ed1ab_0", "lib/six.py");
    const std::string foreign = test::condaPackage(pkgs, "openssl-3.3.2-hb9d3cd8_0", "lib/libssl.so");
    const std::string unused = test::condaPackage(pkgs, "pandas-2.2.0-py312_0", "lib/libpandas.so");
    const std::string noInfo = test::writeSizedFile(pkgs + "/stray/file", 10);

    test::writeTextFile(root + "/envs/ml/conda-meta/numpy-2.1.1-py312h58c1407_0.json", R"({"name":"numpy"})");
    test::writeTextFile(home(".conda/envs/old/conda-meta/python-3.12.json"),
                        R"({"name":"scipy","fn":"scipy-1.14-py312_0.conda","extracted_package_dir":")" +
                            pkgs + R"(/scipy-1.14-py312_0"})");
    test::writeTextFile(home(".conda/environments.txt"), home(".conda/envs/old") + "\n");
    test::writeTextFile(root + "/conda-meta/history", "");
    test::writeTextFile(root + "/envs/web/conda-meta/history", "");
    std::filesystem::create_directories(root + "/envs/web/lib");
    ASSERT_EQ(::link((hard + "/lib/libz.so.1.3.1").c_str(), (root + "/envs/web/lib/libz.so.1.3.1").c_str()),
              0);
    std::filesystem::create_directories(root + "/lib");
    ASSERT_EQ(::symlink((soft + "/lib/six.py").c_str(), (root + "/lib/six.py").c_str()), 0);
    ASSERT_EQ(::link((foreign + "/lib/libssl.so").c_str(), home("libssl-copy").c_str()), 0);

    const auto environments = StorePieces::condaEnvironments(home());
    struct Case {
        std::string package;
        std::optional<std::string> user;
    };
    for (const auto& [package, user] : std::vector<Case>{
             {named, "O ambiente ~/miniforge3/envs/ml usa este pacote."},
             {described, "O ambiente ~/.conda/envs/old usa este pacote."},
             {hard, "O ambiente ~/miniforge3/envs/web usa arquivos deste pacote por links físicos."},
             {soft, "O ambiente ~/miniforge3 usa arquivos deste pacote por links simbólicos."},
             {foreign, "Arquivos deste pacote têm outros links físicos; um ambiente pode usá-los."},
             {unused, std::nullopt},
         }) {
        EXPECT_EQ(StorePieces::condaPackageUser(package, environments, home()), user) << package;
        EXPECT_EQ(refusal(package), user ? std::optional<std::string>(*user + " " + package) : std::nullopt);
    }
    EXPECT_FALSE(StorePieces::isExtractedCondaPackage(pkgs + "/stray"));
    EXPECT_EQ(refusal(pkgs + "/stray"), std::nullopt) << noInfo;
}

}  // namespace
}  // namespace tidvane
