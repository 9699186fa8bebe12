// The hub cache judged by the hub's own rule (delete_revisions): a revision
// a ref names stays, and a blob stays while any revision that stays links
// it, detached or not; the offer and the gate right before each removal
// answer alike, on a cache laid out with real links.

#include "safety/huggingface_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "safety/store_test_home.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

using test::digestOf;

// The links outside the hub as a walk of the whole home that met none
// gives them.
const HuggingFaceCache::OutsideLinks kNoLinks = std::vector<std::string>{};

class HuggingFaceCacheTest : public test::StoreHomeTest {
protected:
    HuggingFaceCacheTest() { safety_.outsideLinks = kNoLinks; }

    // test::hubModelWithDetachedRevisions, every blob 4 KiB: A (refs/main)
    // links 1 and 2, B (detached) 2 and 3, C (detached) 3 and 4, D (refs/pr/1) 5.
    std::string hubModel() const {
        const std::string repository = home(".cache/huggingface/hub/models--acme--tiny-llm");
        test::hubModelWithDetachedRevisions(
            repository, {{'1', 4096}, {'2', 4096}, {'3', 4096}, {'4', 4096}, {'5', 4096}});
        return repository;
    }
    static std::string snapshot(const std::string& repository, char commit) {
        return repository + "/snapshots/" + digestOf(commit, 40);
    }
    static std::string blob(const std::string& repository, char sha) {
        return repository + "/blobs/" + digestOf(sha);
    }
};

// What the hub keeps, each case one line of its rule; the gate refuses with
// the reason and the path, and the offer lists exactly what may go.
TEST_F(HuggingFaceCacheTest, WhatTheHubKeepsStaysAndWhatItDeletesIsOffered) {
    const std::string repository = hubModel();
    test::writeTextFile(home(".cache/huggingface/token"), "hf_secret");
    const std::string inUse = "Uma revisão em uso do Hugging Face usa este arquivo.";
    struct Case {
        const char* rule;
        std::string path;
        std::optional<std::string> reason;
    };
    for (const auto& [rule, path, reason] : std::vector<Case>{
             {"refs/main names A", snapshot(repository, 'a'),
              "A referência main do Hugging Face aponta para esta revisão."},
             {"a ref in a subfolder (a pull request's) names D", snapshot(repository, 'd'),
              "A referência pr/1 do Hugging Face aponta para esta revisão."},
             {"A, a ref's revision, links blob 2 as detached B does", blob(repository, '2'), inUse},
             {"D links blob 5", blob(repository, '5'), inUse},
             {"detached C stays and links blob 3 as B does", blob(repository, '3'),
              "A revisão bbbbbbb do Hugging Face, que fica no cache, usa este arquivo."},
             {"detached C alone links blob 4", blob(repository, '4'),
              "A revisão ccccccc do Hugging Face, que fica no cache, usa este arquivo."},
             {"no ref names detached B", snapshot(repository, 'b'), std::nullopt},
         }) {
        EXPECT_EQ(refusal(path), reason ? std::optional<std::string>(*reason + " " + path) : std::nullopt)
            << rule;
    }

    // Choosing B alone takes blob 3 from no one; B with C takes it, once.
    const auto read = HuggingFaceCache::readRepository(repository, kNoLinks);
    ASSERT_TRUE(read);
    EXPECT_TRUE(HuggingFaceCache::keeps(*read, blob(repository, '3'), {digestOf('b', 40)}));
    EXPECT_FALSE(
        HuggingFaceCache::keeps(*read, blob(repository, '3'), {digestOf('b', 40), digestOf('c', 40)}));
    EXPECT_FALSE(HuggingFaceCache::keeps(*read, blob(repository, '4'), {digestOf('c', 40)}));
    EXPECT_TRUE(HuggingFaceCache::keeps(*read, blob(repository, '2'), {digestOf('a', 40), digestOf('b', 40)}))
        << "a ref keeps its revision whatever was chosen";

    const auto revisions = HuggingFaceCache::detachedRevisions(HuggingFaceCache::hubCache(home()), kNoLinks);
    ASSERT_EQ(revisions.size(), 2u);
    EXPECT_EQ(revisions[0].snapshot, snapshot(repository, 'b'));
    EXPECT_EQ(revisions[0].blobs, (std::vector<HuggingFaceCache::RevisionBlob>{{blob(repository, '3'), 2}}));
    EXPECT_EQ(revisions[1].snapshot, snapshot(repository, 'c'));
    EXPECT_EQ(revisions[1].blobs, (std::vector<HuggingFaceCache::RevisionBlob>{{blob(repository, '3'), 2},
                                                                               {blob(repository, '4'), 1}}));
    EXPECT_EQ(HuggingFaceCache::repositoryName(repository), "acme/tiny-llm");
    EXPECT_EQ(HuggingFaceCache::repositoryName(home(".cache/huggingface/hub/datasets--acme--faces")),
              "datasets · acme/faces");
}

// The removal takes a revision's snapshot first, then its blobs, each
// through the gate: the blob B shares with C stays while C's snapshot is
// there, and goes with the last of them.
TEST_F(HuggingFaceCacheTest, ABlobSharedByTwoDetachedRevisionsGoesWithTheLastOfThem) {
    const std::string repository = hubModel();
    ASSERT_EQ(refusal(snapshot(repository, 'b')), std::nullopt);
    std::filesystem::remove_all(snapshot(repository, 'b'));
    EXPECT_TRUE(refusal(blob(repository, '3')).has_value()) << "C still links it";
    ASSERT_EQ(refusal(snapshot(repository, 'c')), std::nullopt);
    std::filesystem::remove_all(snapshot(repository, 'c'));
    EXPECT_EQ(refusal(blob(repository, '3')), std::nullopt);
    EXPECT_EQ(refusal(blob(repository, '4')), std::nullopt);
    EXPECT_TRUE(refusal(blob(repository, '2')).has_value()) << "A, which refs/main names, links it";

    // A ref moved onto a revision keeps it and what it links.
    test::hubRef(repository, "main", digestOf('d', 40));
    EXPECT_TRUE(refusal(snapshot(repository, 'd')).has_value());
    EXPECT_EQ(refusal(snapshot(repository, 'a')), std::nullopt);
    EXPECT_EQ(
        refusal(blob(repository, '1')),
        "A revisão aaaaaaa do Hugging Face, que fica no cache, usa este arquivo. " + blob(repository, '1'))
        << "A, detached now, is still in the cache";
}

// A blob a model copied with links into the cache needs (older clients'
// local_dir, links relative or absolute, or a link through a snapshot) stays
// like one a kept revision links, and so does one with a second name; the
// offer and the gate read the noted links again, and see a link made since
// beside one of them. A plain copy needs nothing of the cache.
TEST_F(HuggingFaceCacheTest, ABlobReachedFromOutsideTheHubStays) {
    struct Case {
        const char* way;
        std::function<std::string(const std::string& repository)> reach;  // the link to note, if any
        std::optional<std::string> reason;  // why blob 4 stays; nothing: it leaves with C
    };
    const auto linkTo = [this](const std::string& target, const std::string& at) {
        std::filesystem::create_directories(std::filesystem::path(home(at)).parent_path());
        std::filesystem::create_symlink(target, home(at));
        return home(at);
    };
    const std::string copy = "models/tiny-llm-v1/model.onnx";
    const std::string outside = ", fora do cache do Hugging Face, aponta para este arquivo.";
    for (const auto& [way, reach, reason] : std::vector<Case>{
             {"a relative link",
              [&](const std::string&) {
                  return linkTo("../../.cache/huggingface/hub/models--acme--tiny-llm/blobs/" + digestOf('4'), copy);
              },
              "O link " + home(copy) + outside},
             {"an absolute link", [&](const std::string& r) { return linkTo(blob(r, '4'), copy); },
              "O link " + home(copy) + outside},
             {"a link made since beside a noted one",
              [&](const std::string& r) {
                  linkTo(blob(r, '4'), copy);
                  return linkTo(blob(r, '1'), "models/tiny-llm-v1/config.json");
              },
              "O link " + home(copy) + outside},
             {"a hard link",
              [&](const std::string& r) {
                  std::filesystem::create_directories(home("models"));
                  std::filesystem::create_hard_link(blob(r, '4'), home("models/model.onnx"));
                  return std::string();
              },
              "Este arquivo tem outro nome fora do cache do Hugging Face (um link físico)."},
             {"a copy",
              [&](const std::string& r) {
                  std::filesystem::create_directories(home("models"));
                  std::filesystem::copy_file(blob(r, '4'), home("models/model.onnx"));
                  return std::string();
              },
              std::nullopt},
         }) {
        SCOPED_TRACE(way);
        const std::string repository = hubModel();
        const std::string noted = reach(repository);
        const HuggingFaceCache::OutsideLinks links = noted.empty() ? std::vector<std::string>{} : std::vector{noted};
        const auto revisions = HuggingFaceCache::detachedRevisions(HuggingFaceCache::hubCache(home()), links);
        ASSERT_EQ(revisions.size(), 2u);
        EXPECT_EQ(revisions[1].snapshot, snapshot(repository, 'c'));
        std::vector<HuggingFaceCache::RevisionBlob> leaving{{blob(repository, '3'), 2}};
        if (!reason) leaving.push_back({blob(repository, '4'), 1});
        EXPECT_EQ(revisions[1].blobs, leaving);
        EXPECT_EQ(HuggingFaceCache::blocker(blob(repository, '4'), {snapshot(repository, 'c')}, links), reason);
        std::filesystem::remove_all(home("models"));
        std::filesystem::remove_all(repository);
    }

    // A link to a snapshot's file needs the snapshot's link as well: the
    // revision stays whole, and with it what it links.
    const std::string repository = hubModel();
    const std::string link = home("models/tiny.onnx");
    std::filesystem::create_directories(home("models"));
    std::filesystem::create_symlink(snapshot(repository, 'c') + "/onnx/model.onnx", link);
    const auto revisions = HuggingFaceCache::detachedRevisions(HuggingFaceCache::hubCache(home()), std::vector{link});
    ASSERT_EQ(revisions.size(), 2u);
    EXPECT_EQ(revisions[0].blobs, std::vector<HuggingFaceCache::RevisionBlob>{}) << "C, which stays, links 3";
    EXPECT_EQ(revisions[1].stays, "O link " + link + ", fora do cache do Hugging Face, aponta para esta revisão.");
    EXPECT_TRUE(HuggingFaceCache::blocker(snapshot(repository, 'c'), {}, std::vector{link}));
}

// The hub writes only links into blobs/ in a snapshot: whatever else is
// there (a file saved over a link by rename, one moved, copied or
// hard-linked in, a link elsewhere) is the user's, so the revision is not
// offered, names those files, and keeps what it links.
TEST_F(HuggingFaceCacheTest, ASnapshotHoldingTheUsersOwnFileIsNotOffered) {
    const std::string file = "onnx/model.onnx";
    struct Case {
        const char* way;
        std::function<void(const std::string& at)> place;
    };
    for (const auto& [way, place] : std::vector<Case>{
             {"written over its link",
              [](const std::string& at) {
                  std::filesystem::remove(at);
                  test::writeTextFile(at, "edited");
              }},
             {"saved by rename",
              [](const std::string& at) {
                  test::writeTextFile(at + ".tmp", "edited");
                  std::filesystem::rename(at + ".tmp", at);
              }},
             {"hard-linked in",
              [this](const std::string& at) {
                  std::filesystem::remove(at);
                  std::filesystem::create_hard_link(writeHomeFile("mine.onnx", "mine"), at);
              }},
             {"a link elsewhere",
              [this](const std::string& at) {
                  std::filesystem::remove(at);
                  std::filesystem::create_symlink(writeHomeFile("mine.onnx", "mine"), at);
              }},
         }) {
        SCOPED_TRACE(way);
        const std::string repository = hubModel();
        place(snapshot(repository, 'c') + "/" + file);
        const auto revisions = HuggingFaceCache::detachedRevisions(HuggingFaceCache::hubCache(home()), kNoLinks);
        ASSERT_EQ(revisions.size(), 2u);
        EXPECT_EQ(revisions[0].blobs, std::vector<HuggingFaceCache::RevisionBlob>{}) << "C, which stays, links 3";
        const std::string stays =
            "Esta revisão guarda arquivos que não vieram do Hugging Face, que ficam: " + file + ".";
        EXPECT_EQ(revisions[1].stays, stays);
        EXPECT_EQ(revisions[1].blobs, std::vector<HuggingFaceCache::RevisionBlob>{});
        EXPECT_EQ(refusal(snapshot(repository, 'c')), stays + " " + snapshot(repository, 'c'));
        EXPECT_TRUE(refusal(blob(repository, '3')));
        std::filesystem::remove_all(repository);
        std::filesystem::remove_all(home("mine.onnx"));
    }
}

// Without a walk of the whole home (a quick analysis, a deep one that could
// not read a folder), a link elsewhere may reach any piece: no detached
// revision is offered, and the gate lets none of its pieces go.
TEST_F(HuggingFaceCacheTest, LinksElsewhereNotKnownKeepEveryDetachedPiece) {
    const std::string repository = hubModel();
    safety_.outsideLinks.reset();
    const auto unchecked = [](const std::string& what) {
        return "Links de outros lugares da pasta pessoal para " + what +
               " não foram conferidos: só uma análise profunda que leia a pasta pessoal inteira os confere.";
    };
    const auto revisions = HuggingFaceCache::detachedRevisions(HuggingFaceCache::hubCache(home()), std::nullopt);
    ASSERT_EQ(revisions.size(), 2u);
    for (const auto& revision : revisions) {
        EXPECT_EQ(revision.stays, unchecked("esta revisão")) << revision.commit;
        EXPECT_EQ(revision.blobs, std::vector<HuggingFaceCache::RevisionBlob>{}) << revision.commit;
    }
    EXPECT_EQ(refusal(snapshot(repository, 'b')), unchecked("esta revisão") + " " + snapshot(repository, 'b'));
    EXPECT_EQ(HuggingFaceCache::blocker(blob(repository, '4'), {snapshot(repository, 'c')}, std::nullopt),
              unchecked("este arquivo"));
    EXPECT_EQ(refusal(blob(repository, '2')),
              "Uma revisão em uso do Hugging Face usa este arquivo. " + blob(repository, '2'))
        << "a kept revision's reason comes first";
}

// A ref or a snapshot that cannot be read leaves the whole repository alone:
// what the revisions that stay link is then unknown.
TEST_F(HuggingFaceCacheTest, ARepositoryNotReadWholeOffersNothing) {
    for (const auto& unreadable : {std::string("refs/main"), "snapshots/" + digestOf('c', 40)}) {
        SCOPED_TRACE(unreadable);
        const std::string repository = hubModel();
        const auto answer = answerAsOwner([&] {
            if (::chmod((repository + "/" + unreadable).c_str(), 0) != 0) return std::string("chmod failed");
            return std::to_string(
                       HuggingFaceCache::detachedRevisions(HuggingFaceCache::hubCache(home()), kNoLinks).size()) +
                   (refusal(blob(repository, '4')) ? " blob kept" : " blob offered") +
                   (refusal(snapshot(repository, 'b')) ? " snapshot kept" : " snapshot offered");
        });
        EXPECT_EQ(answer, "0 blob kept snapshot kept");
        ::chmod((repository + "/" + unreadable).c_str(), 0755);
        std::filesystem::remove_all(repository);
    }
}

}  // namespace
}  // namespace tidvane
