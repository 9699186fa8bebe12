// The demo home the screens are shown over, read by the real services end to
// end: what a user of that home sees after pressing analyse and opening the
// file-cleaning sections.

#include <gtest/gtest.h>
#include <QCoroTask>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/finding_presentation.h"
#include "safety/project_artifact_removal.h"
#include "safety/storage_paths.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/demo_home.h"

namespace tidvane {
namespace {

std::set<std::string> findingPaths(const StorageReport& report) {
    std::set<std::string> paths;
    for (const auto& finding : report.findings) paths.insert(finding.url);
    return paths;
}

// A finding the demo home's analysis must hold at `relative`, measured whole.
struct ExpectedFinding {
    std::string relative;
    std::optional<JunkCategory> category;
    StorageDisposition disposition;
};

void expectFindings(test::DemoHome& demo, const StorageReport& report, const std::vector<ExpectedFinding>& expected) {
    for (const auto& [relative, category, disposition] : expected) {
        SCOPED_TRACE(relative);
        const StorageFinding* finding = report.findingAt(demo.path(relative));
        ASSERT_NE(finding, nullptr);
        EXPECT_EQ(finding->category, category);
        EXPECT_EQ(finding->disposition, disposition) << finding->reason;
        EXPECT_TRUE(finding->measurement.complete);
        EXPECT_GT(finding->measurement.allocatedBytes, 0);
    }
}

TEST(DemoHome, AnAnalysisFindsCachesProjectsTheVirtualDeviceAndTheTrash) {
    test::DemoHome demo;
    demo.analyze();
    DiskScannerService& scanner = demo.scanner();

    const StorageReport& report = scanner.storageReport();
    const std::set<std::string> paths = findingPaths(report);
    for (const std::string relative :
         {".cache/google-chrome", ".cache/mozilla", ".cache/pip", ".npm/_cacache", ".gradle/caches",
          ".cargo/registry/cache", "Projects/loja-web/node_modules", "Projects/api-pedidos/target"}) {
        SCOPED_TRACE(relative);
        const StorageFinding* finding = report.findingAt(demo.path(relative));
        ASSERT_NE(finding, nullptr);
        EXPECT_TRUE(finding->measurement.complete);
        EXPECT_GT(finding->measurement.allocatedBytes, 0);
    }
    // A Linux desktop's caches are the user's caches, offered as such; its
    // browser profiles and a Flatpak app's data are never offered.
    for (const std::string relative :
         {".cache/thumbnails", ".var/app/com.spotify.Client/cache", "snap/firefox/common/.cache",
          ".config/google-chrome/Default/Code Cache", ".config/discord/Cache"}) {
        SCOPED_TRACE(relative);
        const StorageFinding* finding = report.findingAt(demo.path(relative));
        ASSERT_NE(finding, nullptr);
        EXPECT_EQ(finding->category, JunkCategory::userCaches);
        EXPECT_EQ(finding->disposition, StorageDisposition::candidate);
    }
    for (const std::string relative : {".mozilla", ".config/google-chrome/Default/Login Data",
                                       ".var/app/com.spotify.Client/config", "snap/firefox/5437",
                                       ".config/obsidian/Cache"}) {
        for (const auto& finding : report.findings) {
            if (StoragePaths::contains(finding.url, demo.path(relative)) ||
                StoragePaths::contains(demo.path(relative), finding.url)) {
                EXPECT_EQ(finding.disposition, StorageDisposition::protected_) << finding.url;
            }
        }
    }
    const StorageFinding* oldIde = report.findingAt(demo.path(".cache/JetBrains/IntelliJIdea2023.3"));
    ASSERT_NE(oldIde, nullptr);
    EXPECT_EQ(oldIde->disposition, StorageDisposition::review);
    ASSERT_NE(report.findingAt(demo.path("src/painel/node_modules")), nullptr);
    EXPECT_EQ(report.findingAt(demo.path("Downloads/Editor-3.2-x86_64.AppImage"))->category, JunkCategory::installers);
    const StorageFinding* modules = report.findingAt(demo.path("Projects/loja-web/node_modules"));
    EXPECT_EQ(modules->category, JunkCategory::projectArtifacts);
    // A pnpm node_modules: 9 files of 768 KiB are hard links into the store;
    // removing it frees its own 1 MiB chunk and its folders, not them.
    const StorageFinding* linked = report.findingAt(demo.path("Projects/loja-pnpm/node_modules"));
    ASSERT_NE(linked, nullptr);
    ASSERT_TRUE(linked->measurement.freedBytes.has_value());
    EXPECT_GE(linked->measurement.allocatedBytes, 9 * 768 * 1024 + 1024 * 1024);
    EXPECT_GE(*linked->measurement.freedBytes, 1024 * 1024);
    EXPECT_LT(*linked->measurement.freedBytes, 2 * 1024 * 1024);
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return path.starts_with(demo.path(".android/avd/Pixel_7_API_34.avd"));
    }));

    // The Trash: the four files and the folder, largest first, with their deletion dates.
    ASSERT_TRUE(scanner.hasScannedTrash());
    std::vector<std::string> trashed;
    for (const auto& item : scanner.trashItems()) trashed.push_back(item.name);
    EXPECT_EQ(trashed,
              (std::vector<std::string>{"video-tela.webm", "Kdenlive-24.08.AppImage", "logs-antigos.tar.gz",
                                        "rascunho (2).odt", "<i>rascunho.txt", "projeto-velho"}));
    EXPECT_GT(scanner.totalTrashBytes(), 13 * 1024 * 1024);
}

// A gamer's and a developer's stores: Steam's caches once (~/.steam/steam
// leads to the same install), Go's read-only module cache measured whole,
// conda's and pnpm's stores for review; never the games, saves or environments.
TEST(DemoHome, AnAnalysisFindsTheStoresOfGamesAndToolchainsAndTheirProjects) {
    test::DemoHome demo;
    demo.analyze();
    const StorageReport& report = demo.scanner().storageReport();
    const std::vector<ExpectedFinding> expected = {
        {".local/share/Steam/steamapps/shadercache", JunkCategory::userCaches, StorageDisposition::review},
        {".local/share/Steam/appcache/httpcache", JunkCategory::userCaches, StorageDisposition::candidate},
        {".local/share/Steam/logs", JunkCategory::userLogs, StorageDisposition::candidate},
        {".local/share/Steam/steamapps/downloading", JunkCategory::userCaches, StorageDisposition::review},
        {"go/pkg/mod", JunkCategory::devCaches, StorageDisposition::review},
        {".cargo/git/checkouts", JunkCategory::devCaches, StorageDisposition::candidate},
        {"miniconda3/pkgs", JunkCategory::devCaches, StorageDisposition::protected_},
        // conda extracted a package a moment ago, as while installing: none
        // of the cache's packages and archives is offered within the hour.
        {"miniconda3/pkgs/scipy-1.14.1-py312h62794b6_0", JunkCategory::devCaches, StorageDisposition::protected_},
        {"miniconda3/pkgs/numpy-2.1.1-py312h58c1407_0", JunkCategory::devCaches, StorageDisposition::protected_},
        {"miniconda3/pkgs/pandas-2.2.3-py312hf9745ad_1", JunkCategory::devCaches, StorageDisposition::protected_},
        {"miniconda3/pkgs/numpy-2.1.1-py312h58c1407_0.conda", JunkCategory::devCaches,
         StorageDisposition::protected_},
        {"miniconda3/pkgs/zlib-1.3.1-hb9d3cd8_2.tar.bz2", JunkCategory::devCaches, StorageDisposition::protected_},
        {"miniconda3/pkgs/cache", JunkCategory::devCaches, StorageDisposition::review},
        {".local/share/pnpm/store", JunkCategory::devCaches, StorageDisposition::review},
        {"Projects/motor-jogo/build", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"Projects/analise-dados/.venv", JunkCategory::projectArtifacts, StorageDisposition::review},
    };
    expectFindings(demo, report, expected);
    EXPECT_EQ(report.findingAt(demo.path("miniconda3/pkgs/scipy-1.14.1-py312h62794b6_0"))->reason,
              "Pacotes deste cache mudaram na última hora: o conda pode estar instalando e ainda não ligou o pacote "
              "ao ambiente. Analise de novo mais tarde.");
    // The idle C++ build is preselected; the environment of a project that
    // lists no packages is left to the user.
    EXPECT_EQ(tier(*report.findingAt(demo.path("Projects/motor-jogo/build"))), CleanupTier::idle);
    EXPECT_EQ(tier(*report.findingAt(demo.path("Projects/analise-dados/.venv"))), CleanupTier::choose);
    for (const std::string relative :
         {".local/share/Steam/steamapps/common", ".local/share/Steam/steamapps/compatdata",
          ".local/share/Steam/userdata", ".steam", "miniconda3/envs", "miniconda3/bin"}) {
        for (const auto& finding : report.findings) {
            EXPECT_FALSE(StoragePaths::contains(finding.url, demo.path(relative)) ||
                         StoragePaths::contains(demo.path(relative), finding.url))
                << relative << " in " << finding.url;
        }
    }
}

// The runtimes no app uses are one row, each named with the extensions that
// go with it (those its extension points load, and one whose ExtensionOf
// names it); the runtime the apps use and its own GL driver are never named.
TEST(DemoHome, TheUnusedFlatpakRuntimesAreNamedWithTheirExtensions) {
    test::DemoHome demo;
    demo.analyze();
    const StorageFinding* runtimes =
        demo.scanner().storageReport().findingAt(demo.path(".local/share/flatpak/runtime"));
    ASSERT_NE(runtimes, nullptr);
    EXPECT_EQ(runtimes->title, "Runtimes do Flatpak sem uso · instalação do usuário");
    EXPECT_EQ(runtimes->reason,
              "Nenhum aplicativo instalado usa: org.freedesktop.Platform 22.08 (com as extensões "
              "org.freedesktop.Platform.GL.default 22.08, org.freedesktop.Platform.openh264 2.2.0); "
              "org.gnome.Platform 44 (com a extensão org.gnome.Platform.Locale 44). O Flatpak desinstala destes os "
              "que ainda estiverem sem uso, e nada além deles.");
    EXPECT_EQ(runtimes->removal.runtimeRefs(),
              (std::vector<std::string>{"runtime/org.freedesktop.Platform/x86_64/22.08",
                                        "runtime/org.freedesktop.Platform.GL.default/x86_64/22.08",
                                        "runtime/org.freedesktop.Platform.openh264/x86_64/2.2.0",
                                        "runtime/org.gnome.Platform/x86_64/44",
                                        "runtime/org.gnome.Platform.Locale/x86_64/44"}));
}

// The user's git configuration names an ignore file of its own, which lists
// no node_modules; git then never reads ~/.config/git/ignore, which does. The
// web app's node_modules is no folder git ignores: shown, never offered.
TEST(DemoHome, AProjectFolderOnlyAnIgnoreFileGitDoesNotReadListsStays) {
    test::DemoHome demo;
    demo.analyze();
    const StorageFinding* modules = demo.scanner().storageReport().findingAt(demo.path("dev/webapp/node_modules"));
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(modules->category, JunkCategory::projectArtifacts);
    EXPECT_FALSE(allowsSelection(modules->disposition));
    EXPECT_TRUE(modules->reason.starts_with(ProjectArtifactRemoval::notIgnoredText)) << modules->reason;
}

// The model stores stay whole, their unused pieces offered one by one: the
// Hugging Face revision no ref names with the config only it uses (once a
// deep analysis read the whole home for links to them; a copy in ~/models
// links its weights, which stay), the datasets cache,
// LM Studio's logs and caches; never a kept revision's files, a model's blob
// or the tokens. Ollama is writing a download, so neither the blob of a
// removed model (the pull may not have written its manifest yet) nor any
// partial download is offered: each is shown held back.
TEST(DemoHome, AnAnalysisOffersOnlyTheUnusedPiecesOfTheModelStores) {
    test::DemoHome demo;
    demo.scanner().setScanDepth(ScanDepth::deep);
    demo.analyze();
    const StorageReport& report = demo.scanner().storageReport();
    const std::string repository = ".cache/huggingface/hub/models--acme--tradutor-pt";
    const std::string blobs = ".ollama/models/blobs/sha256-";
    const auto ai = JunkCategory::aiTools;
    const std::vector<ExpectedFinding> expected = {
        {".cache/huggingface", JunkCategory::dotCache, StorageDisposition::protected_},
        {repository + "/snapshots/0a1b2c3d4e5f60718293a4b5c6d7e8f901234567", ai, StorageDisposition::review},
        {".cache/huggingface/datasets/acme___resenhas", ai, StorageDisposition::review},
        {".cache/huggingface/datasets/csv/default-5f3a/0.0.0/9c1e", ai, StorageDisposition::protected_},
        {".ollama/models", std::nullopt, StorageDisposition::protected_},
        {blobs + "8e4f5a6b7c8d9e0f1a2b3c4d5e6f7081a2b3c4d5e6f708192a3b4c5d6e7f8091-partial", ai,
         StorageDisposition::protected_},
        {blobs + "d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3-partial", ai,
         StorageDisposition::protected_},
        {blobs + "c7b2e3f4a5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f70", ai,
         StorageDisposition::protected_},
        {".lmstudio/models", std::nullopt, StorageDisposition::protected_},
        {".lmstudio/server-logs", JunkCategory::userLogs, StorageDisposition::candidate},
        {".config/LM Studio/logs", JunkCategory::userLogs, StorageDisposition::candidate},
        {".config/LM Studio/Cache", JunkCategory::userCaches, StorageDisposition::candidate},
    };
    expectFindings(demo, report, expected);
    // A dataset built from a CSV file deleted since holds the only copy of its data.
    EXPECT_EQ(report.findingAt(demo.path(".cache/huggingface/datasets/csv/default-5f3a/0.0.0/9c1e"))->reason,
              "Cópia única: o arquivo de origem " + demo.path("data/survey-2025.csv") +
                  " não existe mais, e os dados dele só estão neste cache.");
    // The old revision: its snapshot and its own config, never the shared
    // tokenizer nor the weights the copy in ~/models links.
    const StorageFinding& revision =
        *report.findingAt(demo.path(repository + "/snapshots/0a1b2c3d4e5f60718293a4b5c6d7e8f901234567"));
    EXPECT_EQ(revision.title, "Hugging Face · acme/tradutor-pt · revisão 0a1b2c3 destacada");
    std::set<std::string> companions;
    for (const auto& companion : revision.removal.companions()) companions.insert(companion.path);
    EXPECT_EQ(companions,
              (std::set<std::string>{demo.path(
                  repository + "/blobs/2b4d6f8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8b0d2f4a6c8e0b2d4f6a8c0e2b4d")}));
    EXPECT_LT(revision.measurement.allocatedBytes, 1024 * 1024) << "neither the tokenizer nor the linked weights";
    for (const std::string& relative :
         {repository + "/snapshots/5f0c1e9a7b3d2c4e6f8091a2b3c4d5e6f7a8b9c0",
          repository + "/blobs/1a3c5e7b9d1f3a5c7e9b1d3f5a7c9e1b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1a3c",
          std::string("models/tradutor-pt-v1"),
          repository + "/blobs/9b1e7c3a2f4d6e8091a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4",
          repository + "/blobs/3c5e7a9b1d2f4e6a8c0b2d4f6e8a0c2e4b6d8f0a2c4e6b8d0f2a4c6e8b0d2f4a", repository + "/refs",
          std::string(".cache/huggingface/token"), std::string(".cache/huggingface/stored_tokens"),
          std::string(".ollama/models/manifests"),
          blobs + "6a0746a1ec1aef3e7ec53868f220ff6e389f6f8ef87a01d77c96807de94ca2aa",
          std::string(".lmstudio/models/acme")}) {
        for (const auto& finding : report.findings) {
            if (!allowsSelection(finding.disposition)) continue;
            EXPECT_FALSE(StoragePaths::contains(finding.url, demo.path(relative))) << relative << " in " << finding.url;
            for (const auto& companion : finding.removal.companions())
                EXPECT_NE(companion.path, demo.path(relative)) << finding.url;
        }
    }
}

// What the developer screen of the demo home shows apart: the service-worker
// caches VS Code and Cursor keep beside their "Local State" (never their
// settings), Continue's index changed this morning, and every piece of the
// model stores in the model stores' group, saying what it downloads again.
// Ollama is writing a download on this home, so its partial downloads and
// the blob of a removed model stand in the group held back, and so does
// Hugging Face's old revision, whose links from elsewhere a quick analysis
// does not check, and the dataset built from a CSV file deleted since: only
// the hub dataset's cache can be chosen.
TEST(DemoHome, AnAnalysisOffersTheEditorsServiceWorkersAndGroupsTheModelStores) {
    test::DemoHome demo;
    demo.analyze();
    const StorageReport& report = demo.scanner().storageReport();
    const std::vector<ExpectedFinding> expected = {
        {".config/Code/Service Worker/CacheStorage", JunkCategory::editorCaches, StorageDisposition::candidate},
        {".config/Cursor/Service Worker/CacheStorage", JunkCategory::editorCaches, StorageDisposition::candidate},
        {".continue/index", JunkCategory::devCaches, StorageDisposition::candidate},
    };
    expectFindings(demo, report, expected);
    for (const auto& finding : report.findings) {
        EXPECT_FALSE(StoragePaths::contains(finding.url, demo.path(".config/Code/User"))) << finding.url;
        EXPECT_FALSE(StoragePaths::contains(finding.url, demo.path(".config/Code/Local State"))) << finding.url;
    }
    int pieces = 0;
    int heldBack = 0;
    for (const auto& finding : report.findings) {
        if (!finding.title.starts_with("Hugging Face · ") && !finding.title.starts_with("Ollama · ")) continue;
        SCOPED_TRACE(finding.title);
        EXPECT_EQ(classifyDeveloperJunk(finding, demo.home()), DeveloperJunkGroup::models);
        if (!isReviewable(finding)) {
            ++heldBack;
            if (finding.title.find("revisão") != std::string::npos) {
                EXPECT_NE(finding.reason.find("não foram conferidos"), std::string::npos) << finding.reason;
            }
            continue;
        }
        ++pieces;
        EXPECT_EQ(consequence(finding).find("Sessões antigas"), std::string::npos) << consequence(finding);
        EXPECT_NE(consequence(finding).find(" de novo"), std::string::npos) << consequence(finding);
    }
    EXPECT_EQ(pieces, 1) << "the hub dataset";
    EXPECT_EQ(heldBack, 5) << "the abandoned download, the one being written, the removed model's blob, the old "
                              "revision and the dataset that is the only copy";
}

// A JVM/Android developer's places: the IDEs' own project folder read as the
// other project folders are, Kotlin/Native and the other toolchains' stores
// (a long download left unticked), an Electron snap's caches but never its
// storage, an IDE version a year unused beside the current edition, and the
// virtual device's boot snapshots measured on their own.
TEST(DemoHome, AnAnalysisFindsAJvmAndAndroidDevelopersPlaces) {
    test::DemoHome demo;
    demo.analyze();
    const StorageReport& report = demo.scanner().storageReport();
    const std::vector<ExpectedFinding> expected = {
        {"AndroidStudioProjects/Notas/app/build", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"AndroidStudioProjects/Notas/build", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"AndroidStudioProjects/Notas/.gradle", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"PycharmProjects/robo/__pycache__", JunkCategory::projectArtifacts, StorageDisposition::review},
        {".konan/kotlin-native-prebuilt-linux-x86_64-2.0.21", JunkCategory::devCaches, StorageDisposition::review},
        {".konan/dependencies", JunkCategory::devCaches, StorageDisposition::review},
        {".konan/cache", JunkCategory::devCaches, StorageDisposition::candidate},
        {".kotlin/daemon/kotlin-daemon.2026-12-10.0.log", JunkCategory::devCaches, StorageDisposition::candidate},
        {".cabal/packages", JunkCategory::devCaches, StorageDisposition::review},
        {".julia/compiled", JunkCategory::devCaches, StorageDisposition::candidate},
        {".local/share/gem/ruby/3.1.0/cache", JunkCategory::devCaches, StorageDisposition::candidate},
        {"Android/Sdk/.temp", JunkCategory::devCaches, StorageDisposition::candidate},
        {".zoom/logs", JunkCategory::userLogs, StorageDisposition::candidate},
        {"snap/slack/190/.config/Slack/Cache", JunkCategory::userCaches, StorageDisposition::candidate},
        {"snap/slack/190/.config/Slack/Code Cache", JunkCategory::userCaches, StorageDisposition::candidate},
        {"snap/slack/190/.config/Slack/GPUCache", JunkCategory::userCaches, StorageDisposition::candidate},
        {".cache/JetBrains/IdeaIC2023.2", JunkCategory::devCaches, StorageDisposition::review},
        {".cache/JetBrains/IntelliJIdea2024.2", JunkCategory::devCaches, StorageDisposition::protected_},
        {".local/share/JetBrains/IntelliJIdea2024.2", JunkCategory::devCaches, StorageDisposition::protected_},
        {".android/avd/Pixel_7_API_34.avd/snapshots", std::nullopt, StorageDisposition::protected_},
    };
    expectFindings(demo, report, expected);
    // The project is listed as a repository, as one in ~/Projects is.
    EXPECT_TRUE(std::any_of(report.developmentResources.begin(), report.developmentResources.end(),
                            [&](const DevelopmentResource& resource) {
                                return resource.kind == DevelopmentResource::Kind::worktree &&
                                       resource.url == demo.path("AndroidStudioProjects/Notas");
                            }));
    // Tools rebuild the compile caches alone; a long download waits for the user.
    EXPECT_EQ(tier(*report.findingAt(demo.path(".konan/cache"))), CleanupTier::safe);
    EXPECT_NE(tier(*report.findingAt(demo.path(".konan/dependencies"))), CleanupTier::safe);
    // What the snap keeps of its own is never offered, and no two rows share a title.
    EXPECT_EQ(report.findingAt(demo.path("snap/slack/190/.config/Slack/Local Storage")), nullptr);
    std::set<std::string> titles;
    for (const auto& finding : report.findings) {
        EXPECT_TRUE(titles.insert(finding.title).second) << finding.title << " " << finding.url;
    }
}

// A data scientist's places: the caches of Keras, Triton and CUDA, a Python
// project's linter caches and notebook checkpoints, a JDK's old archive, the
// only PyCharm untouched for a year, and the files Jupyter left of a kernel
// and a server that were killed (never the server's key beside them).
TEST(DemoHome, AnAnalysisFindsADataScientistsPlaces) {
    test::DemoHome demo;
    demo.analyze();
    const StorageReport& report = demo.scanner().storageReport();
    const std::string runtime = ".local/share/jupyter/runtime/";
    const std::vector<ExpectedFinding> expected = {
        {".keras/datasets", JunkCategory::devCaches, StorageDisposition::review},
        {".triton/cache", JunkCategory::devCaches, StorageDisposition::candidate},
        {".nv/ComputeCache", JunkCategory::devCaches, StorageDisposition::candidate},
        {"Projects/analise-vendas/.ruff_cache", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"Projects/analise-vendas/.mypy_cache", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"Projects/analise-vendas/.ipynb_checkpoints", JunkCategory::projectArtifacts, StorageDisposition::review},
        {"Downloads/jdk-21_linux-x64_bin.zip", JunkCategory::installers, StorageDisposition::review},
        {".cache/JetBrains/PyCharm2023.3", JunkCategory::devCaches, StorageDisposition::review},
        {runtime + "kernel-3f1c2a9e-05b4-4d6e-9c1d-7a0f2b8e6d11.json", JunkCategory::devCaches,
         StorageDisposition::candidate},
        {runtime + "jpserver-4127.json", JunkCategory::devCaches, StorageDisposition::candidate},
    };
    expectFindings(demo, report, expected);
    EXPECT_EQ(report.findingAt(demo.path(runtime + "jupyter_cookie_secret")), nullptr);
    EXPECT_EQ(report.findingAt(demo.path(runtime + "jpserver-4127.json"))->title,
              "Jupyter · servidor encerrado (jpserver-4127.json)");
}

TEST(DemoHome, TheFileCleaningSectionsFindItsCopiesAndItsLargeOldFiles) {
    test::DemoHome demo;
    DiskScannerService& scanner = demo.scanner();

    QCoro::waitFor(scanner.analyzeDuplicates(false));
    ASSERT_TRUE(scanner.hasScannedDuplicates());
    std::vector<std::vector<std::string>> groups;
    for (const auto& group : scanner.duplicateGroups()) {
        std::vector<std::string> names;
        for (const auto& file : group.files) names.push_back(file.url.substr(demo.home().size() + 1));
        groups.push_back(names);
    }
    // Largest reclaimable first, newest copy first; equally new copies in
    // the order read.
    EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{
                          {"Downloads/IMG_0412.jpg", "Pictures/Backup-celular/IMG_0412.jpg",
                           "Pictures/Ferias/IMG_0412.jpg"},
                          {"Downloads/papel-de-parede.png", "Pictures/papel-de-parede.png"},
                          {"Pictures/Importadas/2026-11/IMG_20261105_093012.jpg",
                           "Pictures/Phone/IMG_20261105_093012.jpg"},
                          {"Pictures/Importadas/2026-11/IMG_20261105_093047.jpg",
                           "Pictures/Phone/IMG_20261105_093047.jpg"},
                          {"Downloads/relatorio-anual (1).pdf", "Downloads/relatorio-anual.pdf"},
                          {"Downloads/<b>contrato.pdf", "Pictures/<b>contrato.pdf"},
                      }));
    // The two newest copies of IMG_0412 and each phone photo and its import
    // share their time to the nanosecond: those groups have no newest.
    std::vector<bool> tied;
    for (const auto& group : scanner.duplicateGroups()) tied.push_back(!group.newestCopy());
    EXPECT_EQ(tied, (std::vector<bool>{true, false, true, true, false, false}));

    QCoro::waitFor(scanner.scanLargeAndOldFiles());
    std::vector<std::string> large;
    for (const auto& item : scanner.largeFiles()) large.push_back(item.name);
    EXPECT_EQ(large, (std::vector<std::string>{"debian-12.8.0-amd64-netinst.iso", "aniversario-2023.mp4",
                                               "backup-fotos-2022.zip", "<b>imagem-antiga.iso",
                                               "show-ao-vivo.flac"}));
    for (const auto& item : scanner.largeFiles()) EXPECT_GT(item.daysSinceAccess(), 300) << item.name;
}

TEST(DemoHome, TheAppSectionsFindItsFlatpaksAppImagesAndWhatRemovedAppsLeft) {
    test::DemoHome demo;
    DiskScannerService& scanner = demo.scanner();
    QCoro::waitFor(scanner.scanAppsAndLeftovers());
    std::set<std::string> apps;
    for (const auto& app : scanner.installedApps()) apps.insert(app.name + " " + app.version);
    EXPECT_EQ(apps,
              (std::set<std::string>{"GIMP 2.10.38", "LibreOffice 24.8.2", "Discord 0.0.76", "Obsidian 1.7.7",
                                     "nvim desconhecida", "Telegram Desktop desconhecida",
                                     "Editor de Legendas desconhecida", "Conversor de Vídeo desconhecida"}));
    std::set<std::string> bundles;
    for (const auto& app : scanner.installedApps()) {
        if (app.name == "Obsidian") {
            std::set<std::string> files;
            for (const auto& file : app.relatedFiles) files.insert(file.url);
            EXPECT_EQ(files, (std::set<std::string>{
                                 demo.path(".local/share/applications/appimagekit_obsidian.desktop"),
                                 demo.path(".local/share/icons/hicolor/256x256/apps/"
                                           "appimagekit_obsidian.png")}))
                << "the user theme's icon of the same name is no app's";
        }
        bundles.insert(app.bundleURL);
    }
    // A folder that holds another program is no app: each program is offered on its own.
    for (const char* program : {".local/opt/Telegram/Telegram", "Applications/Ferramentas/legendas",
                                "Applications/Ferramentas/conversor"})
        EXPECT_TRUE(bundles.contains(demo.path(program))) << program;
    std::set<std::string> leftovers;
    for (const auto& group : scanner.leftoverGroups()) leftovers.insert(group.inferredAppName);
    EXPECT_EQ(leftovers,
              (std::set<std::string>{"Spotify", "com.heroicgameslauncher.hgl", "Zoom (antigo)",
                                     "Discord (antigo)", "Kdenlive", "Gravador de Tela", "Editor Beta"}));
    // Only the launcher changed a moment ago is held back from a review.
    for (const auto& group : scanner.leftoverGroups()) {
        EXPECT_EQ(group.files[0].reviewHoldback.has_value(), group.inferredAppName == "Editor Beta")
            << group.inferredAppName;
    }

    QCoro::waitFor(scanner.scanTrash(true));
    ASSERT_EQ(scanner.trashedAppAlerts().size(), 1u);
    EXPECT_EQ(scanner.trashedAppAlerts()[0].appName, "Kdenlive");
    EXPECT_EQ(scanner.trashedAppAlerts()[0].leftoverFiles.size(), 2u);
}

// One rule on both sides: every row the analysis offers, confirmed, goes in
// either mode; none is kept or refused by the checks its removal makes again.
// Among them the caches of an installed Flatpak app, which its data rule must
// leave to the cache rule they were offered by, and a snap's Electron caches. A tool's removals (Flatpak's
// unused runtimes) have tests of their own.
TEST(DemoHome, EveryRowTheAnalysisOffersGoesWhenConfirmed) {
    for (const RemovalMode mode : {RemovalMode::trash, RemovalMode::permanent}) {
        SCOPED_TRACE(mode == RemovalMode::trash ? "trash" : "permanent");
        test::DemoHome demo;
        demo.analyze();
        std::vector<StorageFinding> offered;
        std::set<std::string> selection;
        for (const auto& finding : demo.scanner().storageReport().findings) {
            if (!allowsSelection(finding.disposition) || finding.removal.kind() != RemovalMethod::Kind::file)
                continue;
            offered.push_back(finding);
            selection.insert(finding.url);
        }
        // The Electron caches of an installed Flatpak app and of a snap's current revision.
        const std::string discord = demo.path(".var/app/com.discordapp.Discord/config/discord");
        const std::string slack = demo.path("snap/slack/190/.config/Slack");
        for (const auto& userData : {discord, slack}) {
            for (const char* cache : {"Cache", "Code Cache", "GPUCache"}) {
                EXPECT_TRUE(selection.contains(userData + "/" + cache)) << userData << " " << cache;
            }
        }
        CleanupRequest request{.title = "Tudo o que a análise oferece",
                               .target = CleanupRequest::Files{offered},
                               .initialSelection = selection};
        const CleanupOutcome outcome =
            QCoro::waitFor(demo.scanner().performReviewedCleanup(request, selection, mode));
        EXPECT_EQ(outcome.rows.size(), offered.size());
        for (const auto& row : outcome.rows) {
            EXPECT_TRUE(row.success && !row.partial) << row.id << ": " << row.message;
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(row.id))) << row.id;
        }
        // What the app keeps beside its caches stays.
        for (const char* kept : {"Local State", "Local Storage", "settings.json"}) {
            EXPECT_TRUE(std::filesystem::exists(discord + "/" + kept)) << kept;
        }
        for (const char* kept : {"Local State", "Local Storage"}) {
            EXPECT_TRUE(std::filesystem::exists(slack + "/" + kept)) << kept;
        }
    }
}

}  // namespace
}  // namespace tidvane
