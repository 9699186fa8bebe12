// The datasets library's cache judged by where each built dataset came from:
// one whose local source file is gone holds the only copy of its data and
// stays, as does one whose record cannot be read; the offer and the gate
// right before each removal answer alike.

#include "safety/huggingface_datasets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_url.h"
#include "safety/store_test_home.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

class HuggingFaceDatasetsTest : public test::StoreHomeTest {
protected:
    std::string cache() const { return home(".cache/huggingface/datasets"); }

    // Built from a CSV that is gone, from one still there, from a file URL
    // that is gone, from the hub, one whose dataset_info.json is cut short
    // and one the library never finished (no dataset_info.json: it reads
    // nothing from it); a download from the hub and one copied from a local
    // file that is gone.
    void writeCache() const {
        test::builtDataset(cache(), "csv/default-1111/0.0.0/aaaa", {home("data/survey-2025.csv")});
        test::writeTextFile(home("data/kept.csv"), "q1\nsim\n");
        test::builtDataset(cache(), "csv/default-2222/0.0.0/bbbb", {home("data/kept.csv")});
        test::builtDataset(cache(), "json/default-3333/0.0.0/cccc",
                           {platform::fileUrlFromPath(home("data/answers 2025.json"))});
        test::builtDataset(cache(), "acme___faces/default/0.0.0/dddd",
                           {"hf://datasets/acme/faces@0123/data/train-00000.parquet"});
        test::writeTextFile(cache() + "/text/default-4444/0.0.0/eeee/dataset_info.json", R"({"download_che)");
        test::datasetsDownload(cache(), "ffff", "https://huggingface.co/datasets/acme/faces/resolve/main/a.zip");
        test::datasetsDownload(cache(), "9999", home("data/panel.xlsx"));
        test::writeTextFile(cache() + "/_home_csv_default-1111_0.0.0_aaaa.lock", "");
        test::writeSizedFile(cache() + "/parquet/default-5555/0.0.0/ffff/parquet-train.arrow", 4096);
    }
};

const std::string kGone = " não existe mais, e os dados dele só estão neste cache.";
const std::string kUnreadable =
    "Não foi possível ler o dataset_info.json deste dataset: sem saber de onde ele veio, ele pode ser a única "
    "cópia dos dados e fica.";

TEST_F(HuggingFaceDatasetsTest, WhatOnlyTheCacheHoldsStaysAndTheRestMayGo) {
    writeCache();
    const std::string survey = "Cópia única: o arquivo de origem " + home("data/survey-2025.csv") + kGone;
    const std::string answers = "Cópia única: o arquivo de origem " + home("data/answers 2025.json") + kGone;
    const std::string panel = "Cópia única: o arquivo de origem " + home("data/panel.xlsx") + kGone;
    struct Case {
        const char* rule;
        std::string path;
        std::optional<std::string> reason;
    };
    for (const auto& [rule, path, reason] : std::vector<Case>{
             {"its CSV is gone", cache() + "/csv/default-1111/0.0.0/aaaa", survey},
             {"a file of it", cache() + "/csv/default-1111/0.0.0/aaaa/csv-train.arrow", survey},
             {"a folder that holds it", cache() + "/csv", survey},
             {"the whole cache holds it", cache(), survey},
             {"its file URL names a file that is gone", cache() + "/json/default-3333", answers},
             {"its record is cut short", cache() + "/text/default-4444/0.0.0/eeee", kUnreadable},
             {"a download of a local file that is gone", cache() + "/downloads/9999", panel},
             {"that download's record", cache() + "/downloads/9999.json", panel},
             {"its CSV is still there", cache() + "/csv/default-2222", std::nullopt},
             {"built from the hub", cache() + "/acme___faces", std::nullopt},
             {"downloaded from the hub", cache() + "/downloads/ffff", std::nullopt},
             {"a build the library never finished", cache() + "/parquet/default-5555/0.0.0/ffff", std::nullopt},
         }) {
        EXPECT_EQ(refusal(path), reason ? std::optional<std::string>(*reason + " " + path) : std::nullopt)
            << rule;
    }
}

// What the offer goes around is what the gate refuses, and once the gone
// file is back nothing holds the only copy: the whole cache may go.
TEST_F(HuggingFaceDatasetsTest, TheKeptPiecesFollowTheSourceFiles) {
    writeCache();
    std::vector<std::string> kept;
    for (const auto& piece : HuggingFaceDatasets::keptPieces(cache())) kept.push_back(piece.path);
    EXPECT_EQ(kept, (std::vector<std::string>{
                        cache() + "/csv/default-1111/0.0.0/aaaa",
                        cache() + "/downloads/9999",
                        cache() + "/downloads/9999.json",
                        cache() + "/json/default-3333/0.0.0/cccc",
                        cache() + "/text/default-4444/0.0.0/eeee",
                    }));

    for (const char* source : {"data/survey-2025.csv", "data/answers 2025.json", "data/panel.xlsx"})
        test::writeTextFile(home(source), "q1\nsim\n");
    std::filesystem::remove_all(cache() + "/text");
    EXPECT_EQ(HuggingFaceDatasets::keptPieces(cache()), std::vector<HuggingFaceDatasets::KeptPiece>{});
    EXPECT_EQ(refusal(cache()), std::nullopt);
}

// The library records a dataset's sources only when asked to verify them. A
// record that names none tells nothing of where the data came from: a
// packaged builder read files the user gave (cached under the builder's
// name, or under the folder's name when given a folder), and only a hub
// repository's dataset may go on the hub's word.
TEST_F(HuggingFaceDatasetsTest, ARecordThatNamesNoSourceKeepsAllButAHubRepositorysDataset) {
    const std::string untold =
        "O dataset_info.json deste dataset não diz de onde ele veio: ele pode ter sido feito de arquivos "
        "locais e ser a única cópia dos dados, e fica.";
    const std::string info = R"({"builder_name":"imagefolder","config_name":"default","splits":{}})";
    test::builtDataset(cache(), "csv/default-1111/0.0.0/aaaa", {});
    test::writeTextFile(cache() + "/imagefolder/default-2222/0.0.0/bbbb/dataset_info.json", info);
    test::writeTextFile(cache() + "/parquet/default-3333/0.0.0/cccc/dataset_info.json",
                        R"({"builder_name":"parquet","download_checksums":null})");
    test::builtDataset(cache(), "survey_2025/default-4444/0.0.0/dddd", {});
    test::builtDataset(cache(), "acme___faces/default/0.0.0/eeee", {});
    test::writeTextFile(cache() + "/acme___voices/default/0.0.0/ffff/dataset_info.json", info);
    struct Case {
        const char* rule;
        std::string path;
        bool kept;
    };
    for (const auto& [rule, path, kept] : std::vector<Case>{
             {"a packaged builder, sources empty", cache() + "/csv/default-1111/0.0.0/aaaa", true},
             {"a packaged builder, no sources at all", cache() + "/imagefolder", true},
             {"a packaged builder, sources null", cache() + "/parquet/default-3333", true},
             {"a folder given to a packaged builder", cache() + "/survey_2025", true},
             {"a hub repository, sources empty", cache() + "/acme___faces", false},
             {"a hub repository, no sources at all", cache() + "/acme___voices/default/0.0.0/ffff", false},
         }) {
        EXPECT_EQ(refusal(path), kept ? std::optional<std::string>(untold + " " + path) : std::nullopt) << rule;
    }
}

// The cache the library's variables move is the one judged.
TEST_F(HuggingFaceDatasetsTest, TheCacheMovedByItsVariablesIsJudged) {
    const std::string moved = makeHomeDir("data/hf-datasets");
    env_.set("HF_DATASETS_CACHE", moved);
    test::builtDataset(moved, "csv/default-1111/0.0.0/aaaa", {home("data/survey-2025.csv")});
    EXPECT_EQ(HuggingFaceDatasets::cacheFolder(home()), moved);
    EXPECT_EQ(refusal(moved + "/csv"),
              "Cópia única: o arquivo de origem " + home("data/survey-2025.csv") + kGone + " " + moved + "/csv");
}

}  // namespace
}  // namespace tidvane
