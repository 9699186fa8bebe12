// The catalogs on generated homes: which rows each offers, in which order and
// with which arguments (planning mode), and what the gate then makes of a few.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <tuple>

#include "analysis/catalog_test.h"
#include "analysis/deferred.h"
#include "analysis/developer_catalog.h"
#include "analysis/jdk_archives.h"
#include "analysis/linux_app_caches.h"
#include "analysis/main_catalog.h"
#include "analysis/temporary_developer_junk.h"
#include "analysis/tool_catalogs.h"
#include "support/archive_builder.h"
#include "support/child_process.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

using test::kCandidate;
using test::kReview;

// The expected list is compared whole and in order, so a row too many, a missing row or two rows
// swapped fails the test just as a wrong title does. A field left out of an expected row means its
// default in PlannedRow: no review, no preserve text, no note. The rows() helper also expects each
// row to be removed as a file and to carry neither an idle time nor a consequence.
TEST_F(CatalogTest, TheMainCatalogOffersItsRowsInItsOrder) {
    // Several of these folders are here to give no row: com.apple.Safari, CloudKit under both
    // cache roots, .cache/JetBrains, the .DS_Store among the Claude versions and .Trash.
    // Library/Caches/com.apple.dt.Xcode does give one, but as the developer cache "Xcode" and not
    // as a plain user cache. The two spellings huggingface and HuggingFace must stay two folders
    // with different rows, one preserved and one ordinary, so the test needs a file system that
    // tells upper from lower case.
    makeFolders({"Library/Caches/com.apple.Safari", "Library/Caches/CloudKit", "Library/Caches/Homebrew",
                 "Library/Caches/DotSlash", "Library/Caches/com.apple.dt.Xcode", "Library/Caches/org.mozilla.firefox",
                 "Library/Logs/DiagnosticReports", "Library/Developer/Xcode/DerivedData/App-abc", ".npm/_cacache",
                 ".npm/_npx", ".gradle/wrapper", "Library/Application Support/com.docker.install",
                 ".cache/codex-runtimes", ".cache/huggingface", ".cache/HuggingFace", ".cache/pip",
                 ".cache/thumbnails", ".cache/Homebrew", ".cache/CloudKit", ".cache/JetBrains",
                 ".cache/tidvane/tmp/Tidvane-read-1",  // the app's own private root: never offered
                 ".cache/fontconfig",                  // written by the app's own start: never offered
                 "Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)", ".local/share/claude/versions/1.0.3",
                 ".local/share/claude/versions/2.1.0", ".local/share/claude/versions/.DS_Store",
                 ".local/share/claude/versions/\uFF13.0.0", ".Trash", ".triton/cache", ".nv/ComputeCache",
                 ".continue/index", ".keras/datasets", ".cache/matplotlib"});
    // The capitals check that the extension is matched whatever its case. The content is a single
    // "x", so for a disk image the name alone decides.
    dir_.writeFile("home/Downloads/Setup.DMG", "x");
    // A JDK's archives are installers; another archive may be the user's own.
    for (const char* archive : {"jdk-21_linux-x64_bin.zip", "OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz",
                                "fotos-linux.zip", "jdk-notes.txt"}) {
        // These hold no real archive, just one byte. The first two are still expected as
        // installers because of their names, while fotos-linux.zip and jdk-notes.txt must be
        // missing from the list: having "linux" or "jdk" in the name is not enough.
        dir_.writeFile(std::string("home/Downloads/") + archive, "x");
    }
    // An unfinished download gets its own category and its bare file name as title, without the
    // "Instalador ·" that the installers carry.
    dir_.writeFile("home/Downloads/movie.crdownload", "x");
    // An ordinary document, which must not appear in the expected rows.
    dir_.writeFile("home/Downloads/notes.txt", "x");
    for (const char* installer : {"tidvane_1.0_amd64.deb", "app-2.x86_64.rpm", "Editor.AppImage",
                                  "org.gimp.GIMP.flatpakref", "bundle.flatpak", "tool_12.snap", "tool.snapshot"}) {
        // Each of these becomes an installer row except tool.snapshot. It starts its extension
        // like tool_12.snap does, so it would slip in if the extension were searched for in the
        // name and not matched to its end.
        dir_.writeFile(std::string("home/Downloads/") + installer, "x");
    }
    // The folder has to exist before the link is made in it, since symlink() creates no parent
    // folders.
    dir_.makeDir("home/.local/bin");
    // The link names 2.1.0 as the version in use although a version beginning with a full-width 3
    // lies beside it. The expected rows preserve both of these and leave 1.0.3 open to removal, so
    // losing the link would take away the reason to keep 2.1.0.
    ASSERT_EQ(::symlink(home(".local/share/claude/versions/2.1.0").c_str(), home(".local/bin/claude").c_str()), 0);
    // This is the folder planned() hands the scanner as cloneRoot, so the stray clone has to be
    // there before planned() runs. It must lead to no row: it is expected further down as the one
    // issue of the report, by its full path.
    const auto strayClone = dir_.makeDir("clones/code_sign_clone.abc123");

    const auto scanner = planned(scanFiles);
    const std::string current = "Versão atual, recente ou não verificável; preservar.";
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  {"Library/Caches/DotSlash", "DotSlash", JunkCategory::userCaches, true},
                  {"Library/Caches/Homebrew", "Homebrew", JunkCategory::userCaches, true},
                  {"Library/Caches/org.mozilla.firefox", "org.mozilla.firefox", JunkCategory::userCaches},
                  {"Library/Logs/DiagnosticReports", "DiagnosticReports", JunkCategory::userLogs},
                  {"Library/Developer/Xcode/DerivedData/App-abc", "Xcode · App-abc", JunkCategory::xcode},
                  {".npm/_cacache", "npm", JunkCategory::devCaches},
                  {"Library/Caches/com.apple.dt.Xcode", "Xcode", JunkCategory::devCaches},
                  {".triton/cache", "Triton · kernels compilados", JunkCategory::devCaches},
                  {".nv/ComputeCache", "CUDA · cache de compilação", JunkCategory::devCaches},
                  {".continue/index", "Continue · índice do código", JunkCategory::devCaches},
                  {".keras/datasets", "Keras · conjuntos de dados baixados", JunkCategory::devCaches, true},
                  {".npm/_npx", "Pacotes temporários do npm/npx", JunkCategory::devCaches},
                  {".gradle/wrapper", "Distribuições do Gradle", JunkCategory::devCaches, true},
                  {"Library/Application Support/com.docker.install", "Instalador antigo pendente do Docker Desktop",
                   JunkCategory::devCaches, true},
                  // ~/.cache holds the user's caches as Library/Caches does, with the same exceptions.
                  {".cache/Homebrew", "Homebrew", JunkCategory::userCaches, true},
                  {".cache/HuggingFace", "HuggingFace", JunkCategory::userCaches},
                  {".cache/codex-runtimes", "Codex · runtimes em cache (~/.cache/codex-runtimes)", JunkCategory::aiTools,
                   true, std::nullopt,
                   "Ambiente isolado do Codex (~1,6 GB). Será baixado novamente na próxima execução de sandbox se "
                   "removido."},
                  {".cache/huggingface", "~/.cache/huggingface", JunkCategory::dotCache, true,
                   "Runtime ou modelos instalados; preservar funcionalidades e downloads."},
                  {".cache/matplotlib", "matplotlib", JunkCategory::userCaches},
                  {".cache/pip", "pip", JunkCategory::userCaches},
                  {".cache/thumbnails", "thumbnails", JunkCategory::userCaches},
                  {"Downloads/Editor.AppImage", "Instalador · Editor.AppImage", JunkCategory::installers, true},
                  {"Downloads/OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz",
                   "Instalador · OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz", JunkCategory::installers, true},
                  {"Downloads/Setup.DMG", "Instalador · Setup.DMG", JunkCategory::installers, true},
                  {"Downloads/app-2.x86_64.rpm", "Instalador · app-2.x86_64.rpm", JunkCategory::installers, true},
                  {"Downloads/bundle.flatpak", "Instalador · bundle.flatpak", JunkCategory::installers, true},
                  {"Downloads/jdk-21_linux-x64_bin.zip", "Instalador · jdk-21_linux-x64_bin.zip",
                   JunkCategory::installers, true},
                  {"Downloads/movie.crdownload", "movie.crdownload", JunkCategory::incompleteDownloads, true},
                  {"Downloads/org.gimp.GIMP.flatpakref", "Instalador · org.gimp.GIMP.flatpakref",
                   JunkCategory::installers, true},
                  {"Downloads/tidvane_1.0_amd64.deb", "Instalador · tidvane_1.0_amd64.deb", JunkCategory::installers,
                   true},
                  {"Downloads/tool_12.snap", "Instalador · tool_12.snap", JunkCategory::installers, true},
                  {"Library/Developer/Xcode/iOS DeviceSupport", "Suporte a dispositivos iOS", std::nullopt, false,
                   "Componentes de desenvolvimento instalados; revisar no Xcode."},
                  {".local/share/claude/versions/1.0.3", "Claude CLI · 1.0.3", JunkCategory::devCaches, true},
                  {".local/share/claude/versions/2.1.0", "Claude CLI · 2.1.0", JunkCategory::devCaches, true, current},
                  // Any Unicode digit begins a version, as in the Claude Desktop catalog.
                  {".local/share/claude/versions/\uFF13.0.0", "Claude CLI · \uFF13.0.0", JunkCategory::devCaches, true,
                   current},
                  {"Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)", "Suporte a iOS · 17.2 (21C62)",
                   JunkCategory::xcode, true, std::nullopt, std::string(DeveloperCatalog::deviceSupportNote)},
              }));
    // Equality with a list of one also shows that nothing else in this crowded home, such as the
    // many absent folders, was reported as an issue.
    EXPECT_EQ(scanner.report.issues,
              (std::vector<std::string>{"Cópia Chrome não reconhecida, preservada: " + strayClone}));
    // The trash was looked at and read even though it gives no row. A location check records what
    // became of a place, apart from whether anything there is offered.
    EXPECT_EQ(checkOf(scanner, home(".Trash")), LocationState::listed);
    EXPECT_EQ(checkOf(scanner, home("Library/Mail")), LocationState::absent);
    // This place is outside the generated home, so the answer depends on the machine that runs the
    // test: it must not have that folder.
    EXPECT_EQ(checkOf(scanner, "/opt/homebrew/share/android-commandlinetools"), LocationState::absent);
    // The sibling .gradle/wrapper exists, so the absence is recorded for the exact folder and not
    // for the tool as a whole.
    EXPECT_EQ(checkOf(scanner, home(".gradle/caches")), LocationState::absent);
    // Only the presence of the timings is checked, since their values change from run to run.
    for (const char* key : {"cat.dev", "cat.repositorios", "cat.artefatos"}) {
        EXPECT_TRUE(scanner.phaseSeconds.contains(key)) << key;
    }
}

// A JDK's archive is an installer where its vendor named it so and what it
// holds shows no other content; the user's own archives are not, whatever
// words their names share with a JDK's.
TEST_F(CatalogTest, AnArchiveInDownloadsIsAJdkInstallerWhenItIsOne) {
    using test::ArchiveBuilder;
    using Format = ArchiveBuilder::Format;
    // A JDK as its vendors pack it: one top folder holding bin/java and release.
    const auto packedJdk = [](Format format, const std::string& top) {
        // The java entry starts with the first four bytes of an ELF program. The octal escape ends
        // after three digits, so the E that follows stays a letter; written as a hexadecimal
        // escape, it would be taken for one more digit of the number.
        return ArchiveBuilder(format)
            .folder(top)
            .file(top + "/NOTICE", "notice")
            .file(top + "/bin/java", "\177ELF")
            .file(top + "/release", "JAVA_VERSION=\"21\"\n");
    };
    // An archive with a single top folder, as a JDK has, but with neither bin/java nor a release
    // file in it. The table uses it under a user's name and under vendors' names, so that content
    // and name can be varied apart.
    const auto results = [](Format format) {
        return ArchiveBuilder(format).folder("results").file("results/run-1.csv", "gc,ms\nG1,12\n");
    };
    // The two expectations are separate because the verdict needs both halves. The layout tells
    // what the content shows: a JDK, something else, or unknown. In the cases below a file is an
    // installer exactly when its name has a vendor's form and its layout is not "other". So a JDK
    // in java-linux-jdk-backup.tar.gz is refused for its name, and the results in
    // jdk-21_linux-x64_bin.tar.gz are refused for their content.
    struct Case {
        std::string name;
        std::optional<ArchiveBuilder> archive;  // none: bytes no archive reader takes
        bool installer;
        JdkArchives::Layout layout;
    };
    using enum JdkArchives::Layout;
    // 9 << 20 is 9,437,184 bytes, or 9 MiB. Placed ahead of the release file in the archive, it
    // pushes that file out of reach. A lower bound on reading keeps the case valid; a bound raised
    // past this size would turn its layout from unknown into jdk.
    std::string noise(9 << 20, '\0');  // past what the look reads, and not compressible
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. Left as
    // zeros, the string would shrink to very little under gzip and no longer stand in the way.
    std::mt19937 random(109);
    for (auto& byte : noise) byte = static_cast<char>(random());
    const Case cases[] = {
        {"jdk-21_linux-x64_bin.tar.gz", packedJdk(Format::tarGz, "jdk-21.0.1"), true, jdk},
        {"jdk-17.0.9_linux-aarch64_bin.tar.gz", packedJdk(Format::tarGz, "jdk-17.0.9"), true, jdk},
        {"jdk-8u202-linux-x64.tar.gz", packedJdk(Format::tarGz, "jdk1.8.0_202"), true, jdk},
        {"OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz", packedJdk(Format::tarGz, "jdk-21.0.2+13"), true,
         jdk},
        {"OpenJDK17U-jre_aarch64_linux_hotspot_17.0.9_9.tar.gz", packedJdk(Format::tarGz, "jdk-17.0.9+9-jre"),
         true, jdk},
        {"OpenJDK8U-jdk_x64_linux_hotspot_8u392b08.tar.gz", packedJdk(Format::tarGz, "jdk8u392-b08"), true,
         jdk},
        {"amazon-corretto-17.0.9.8.1-linux-x64.tar.gz",
         packedJdk(Format::tarGz, "amazon-corretto-17.0.9.8.1-linux-x64"), true, jdk},
        {"amazon-corretto-21-x64-linux-jdk.tar.gz",
         packedJdk(Format::tarGz, "amazon-corretto-21.0.1.12.1-linux-x64"), true, jdk},
        {"zulu17.46.19-ca-jdk17.0.9-linux_x64.tar.gz",
         packedJdk(Format::tarGz, "zulu17.46.19-ca-jdk17.0.9-linux_x64"), true, jdk},
        {"zulu21.30.15-ca-jdk21.0.1-linux_aarch64.zip",
         packedJdk(Format::zip, "zulu21.30.15-ca-jdk21.0.1-linux_aarch64"), true, jdk},
        // A download no archive reader takes is judged by its name alone.
        {"jdk-21_linux-x64_bin.zip", std::nullopt, true, unknown},
        // The release file lies past what the look reads: the name decides.
        {"OpenJDK11U-jdk_x64_linux_hotspot_11.0.21_9.tar.gz",
         ArchiveBuilder(Format::tarGz)
             .folder("jdk-11.0.21+9")
             .file("jdk-11.0.21+9/lib/modules", noise)
             .file("jdk-11.0.21+9/release", "JAVA_VERSION=\"11\"\n"),
         true, unknown},
        // The user's own archives.
        {"jdk17-on-linux-benchmark-results.zip", results(Format::zip), false, other},
        {"thesis-openjdk-linux-gc-notes.tar.gz", ArchiveBuilder(Format::tarGz).file("notes.md", "# GC\n"),
         false, other},
        {"java-linux-jdk-backup.tar.gz", packedJdk(Format::tarGz, "jdk-21.0.1"), false, jdk},
        // A vendor's name on what is not a JDK.
        {"jdk-21_linux-x64_bin.tar.gz", results(Format::tarGz), false, other},
        {"OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.zip", results(Format::zip), false, other},
        {"amazon-corretto-17.0.9.8.1-linux-x64.tar.gz",
         ArchiveBuilder(Format::tarGz)
             .file("run.log", "x")
             .folder("amazon-corretto-17")
             .file("amazon-corretto-17/bin/java", "x"),
         false, other},
        {"zulu17.46.19-ca-jdk17.0.9-linux_x64.tar.gz",
         ArchiveBuilder(Format::tarGz).file("one/notes.txt", "x").file("two/bin/java", "x"), false, other},
        // No vendor names its archive so.
        {"jdk-21_linux-sparcv9_bin.tar.gz", packedJdk(Format::tarGz, "jdk-21"), false, jdk},
        {"jdk-21_windows-x64_bin.zip", packedJdk(Format::zip, "jdk-21"), false, jdk},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own because some names come twice with opposite verdicts,
        // such as amazon-corretto-17.0.9.8.1-linux-x64.tar.gz, and the file name itself must stay
        // as the vendor writes it. The number is the distance of c from the start of the array,
        // which works only while the loop takes c by reference. The folders lie beside the home,
        // so the Downloads scan further down does not meet them.
        const std::string folder = dir_.makeDir("archives/" + std::to_string(&c - cases));
        const std::string path = folder + "/" + c.name;
        if (c.archive) {
            c.archive->write(path);
        } else {
            // Bytes that are no archive under an archive's name. The layout is then unknown, and
            // unknown does not speak against a vendor's name.
            test::writeFile(path, "not an archive");
        }
        // Checking the layout as well as the verdict shows which half went wrong, and guards the
        // cases where a wrong layout would still end in the right verdict, as when the name alone
        // already refuses the file.
        EXPECT_EQ(JdkArchives::layout(path), c.layout) << c.name;
        EXPECT_EQ(JdkArchives::isInstaller(path), c.installer) << c.name;
    }

    // In Downloads: the installer is offered, the user's archives are not.
    packedJdk(Format::tarGz, "jdk-21.0.2+13")
        .write(dir_.makeDir("home/Downloads") + "/OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz");
    // This write and the next rely on Downloads having been made by the statement before them.
    // Both files hold real archives, so here the catalog reaches its verdict from readable
    // content, unlike in the main test with its one-byte files.
    results(Format::zip).write(home("Downloads/jdk17-on-linux-benchmark-results.zip"));
    ArchiveBuilder(Format::tarGz)
        .file("notes.md", "# GC\n")
        .write(home("Downloads/thesis-openjdk-linux-gc-notes.tar.gz"));
    std::vector<std::string> offered;
    // The scanner that planned() returns is a temporary, gone before the loop body runs. That does
    // no harm because rows() copies the texts into a list of its own, and the loop keeps that list
    // alive.
    for (const auto& row : rows(planned(scanFiles))) {
        if (row.location.starts_with("Downloads/")) offered.push_back(row.title);
    }
    EXPECT_EQ(offered,
              std::vector<std::string>{"Instalador · OpenJDK21U-jdk_x64_linux_hotspot_21.0.2_13.tar.gz"});
}

// Shows the line between rows the catalog knows by their fixed place and rows it finds by listing
// a folder. The Firefox cache, the device support folder 17.2 and node 20.1.0 exist here, but each
// would have to be found in a listing, so none of them appears. The five fixed places are still
// planned, in the catalog's order.
TEST_F(CatalogTest, AStoppedAnalysisStillPlansTheFixedRowsButListsNothing) {
    makeFolders({"Library/Caches/org.mozilla.firefox", ".npm/_cacache", "Library/Developer/Xcode/Products",
                 "Library/Developer/Xcode/iOS DeviceSupport/17.2", ".m2/repository", ".local/share/mise/installs/node/20.1.0",
                 ".local/share/mise/downloads"});
    // The stop has to come before planned(), which passes this same control_ to the scanner and
    // runs the catalog at once.
    control_.stop();
    const auto scanner = planned(scanFiles);
    std::vector<std::string> titles;
    for (const auto& row : rows(scanner)) titles.push_back(row.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"npm", "Suporte a dispositivos iOS", "Xcode · produtos exportados",
                                                "Maven · repositório local", "mise · downloads em cache"}));
}

// The rows come in the catalog's order and not by name: xrOS stands before visionOS. Within one
// support folder, what it holds is offered entry by entry, each with the shared note and up for
// review, while the Previews data needs no review.
TEST_F(CatalogTest, XcodeLeftoversListEveryDeviceSupportFolder) {
    makeFolders({"Library/Developer/Xcode/xrOS DeviceSupport/1.0 (21N1)", "Library/Developer/Xcode/visionOS DeviceSupport/2.0",
                 "Library/Developer/Xcode/UserData/Previews", "Library/Developer/XCPGDevices"});
    // A plain file among the version folders. It is expected as a row like the folders beside it,
    // so the catalog offers each entry there whatever its type.
    dir_.writeFile("home/Library/Developer/Xcode/xrOS DeviceSupport/stray.log", "x");
    const auto scanner = planned(scanXcodeLeftovers);
    // Taken from the catalog's own constant, so a change to the wording needs no change here. What
    // the test fixes is which rows carry the note.
    const std::string note(DeveloperCatalog::deviceSupportNote);
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  {"Library/Developer/Xcode/xrOS DeviceSupport/1.0 (21N1)", "Suporte a xrOS · 1.0 (21N1)",
                   JunkCategory::xcode, true, std::nullopt, note},
                  {"Library/Developer/Xcode/xrOS DeviceSupport/stray.log", "Suporte a xrOS · stray.log",
                   JunkCategory::xcode, true, std::nullopt, note},
                  {"Library/Developer/Xcode/visionOS DeviceSupport/2.0", "Suporte a visionOS · 2.0", JunkCategory::xcode,
                   true, std::nullopt, note},
                  {"Library/Developer/Xcode/UserData/Previews", "Xcode · dados das Previews", JunkCategory::xcode},
                  {"Library/Developer/XCPGDevices", "Xcode · dispositivos dos Playgrounds", JunkCategory::xcode, true},
              }));
    // Neither folder was made. Both are recorded as absent, and the empty issue list below shows
    // that a missing folder is no problem to report.
    EXPECT_EQ(checkOf(scanner, home("Library/Developer/Xcode/iOS DeviceSupport")), LocationState::absent);
    EXPECT_EQ(checkOf(scanner, home("Library/Developer/Xcode/Products")), LocationState::absent);
    EXPECT_TRUE(scanner.report.issues.empty());
}

TEST_F(CatalogTest, EditorsOnlyWhenInstalled) {
    // The folders are made with Insiders first, yet the rows are expected with VS Code first: the
    // order comes from the catalog and not from the disk. For the crash reports the row is the
    // "completed" subfolder and not the whole of Crashpad.
    makeFolders({"Library/Application Support/Code - Insiders/logs", "Library/Application Support/Code/Crashpad/completed"});
    // An empty folder is enough for an editor to count as installed, which is what sets its caches
    // to be checked at all.
    dir_.makeDir("home/Library/Application Support/Kiro");
    const auto scanner = planned(scanEditors);
    EXPECT_EQ(rows(scanner), (std::vector<PlannedRow>{
                                 {"Library/Application Support/Code/Crashpad/completed",
                                  "VS Code · Crashpad/completed", JunkCategory::editorCaches},
                                 {"Library/Application Support/Code - Insiders/logs", "VS Code Insiders · logs",
                                  JunkCategory::editorCaches},
                             }));
    // Kiro is installed with none of its caches: nine absent checks. Windsurf
    // is not installed: not a single check.
    const auto checks = scanner.report.locationChecks;
    // Counts the checks made below one editor's folder, whatever their outcome. The closing slash
    // matters: without it, asking for "Code" would also count the checks of "Code - Insiders".
    const auto under = [&](const std::string& folder) {
        return std::count_if(checks.begin(), checks.end(), [&](const LocationCheck& check) {
            return check.path.starts_with(home("Library/Application Support/" + folder + "/"));
        });
    };
    // One check for each cache folder the catalog looks for in an editor, so this number has to
    // follow when a cache is added to or taken from that list.
    EXPECT_EQ(under("Kiro"), 9);
    EXPECT_EQ(under("Windsurf"), 0);
    EXPECT_EQ(checkOf(scanner, home("Library/Application Support/Kiro/Crashpad/completed")), LocationState::absent);
}

// The Linux builds of the same editors keep the same folders under ~/.config,
// each under the name it gives itself there; the macOS rows stay before them.
TEST_F(CatalogTest, EditorCachesAreAlsoFoundWhereTheLinuxBuildsKeepThem) {
    // VS Code has CachedData in both places, which gives two rows with the same title, told apart
    // by their location alone. The other editors exist only under .config, which shows that the
    // Linux folder is looked at without a macOS one beside it.
    makeFolders({"Library/Application Support/Code/CachedData", ".config/Code/CachedData",
                 ".config/Code/CachedExtensionVSIXs", ".config/Cursor/CachedData", ".config/VSCodium/logs",
                 ".config/Code - Insiders/Crashpad/completed"});
    // A folder with a well-known cache name under an application the catalog does not know. It
    // must give no row and, as the last line of the test shows, not even a check.
    dir_.makeDir("home/.config/unrelated/Cache");
    const auto scanner = planned(scanEditors);
    const auto editorCache = [](const char* location, const char* title) {
        return PlannedRow{location, title, JunkCategory::editorCaches};
    };
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  editorCache("Library/Application Support/Code/CachedData", "VS Code · CachedData"),
                  editorCache(".config/Code/CachedData", "VS Code · CachedData"),
                  editorCache(".config/Code/CachedExtensionVSIXs", "VS Code · CachedExtensionVSIXs"),
                  editorCache(".config/Code - Insiders/Crashpad/completed", "VS Code Insiders · Crashpad/completed"),
                  editorCache(".config/Cursor/CachedData", "Cursor · CachedData"),
                  editorCache(".config/VSCodium/logs", "VSCodium · logs"),
              }));
    // Here the two kinds of "not there" differ. Cursor is installed, so its missing Cache is
    // recorded as absent. For Windsurf and the unrelated folder checkOf() finds no entry at all
    // and returns nullopt: those places were never asked about.
    EXPECT_EQ(checkOf(scanner, home(".config/Cursor/Cache")), LocationState::absent);
    EXPECT_EQ(checkOf(scanner, home(".config/Windsurf/Cache")), std::nullopt);
    EXPECT_EQ(checkOf(scanner, home(".config/unrelated/Cache")), std::nullopt);
}

// A service worker's response cache is the editor's only where Chromium's
// "Local State" file stands beside it: VS Code's and Cursor's user-data
// folders. Elsewhere, or beside a "Local State" that is no file, a folder of
// that name is not offered.
TEST_F(CatalogTest, EditorsServiceWorkerCacheBesideTheirLocalState) {
    const std::string cache = "Service Worker/CacheStorage";
    // Each editor without an offer fails in its own way. VSCodium and the macOS folder of VS Code
    // have the cache but no "Local State", Windsurf has a folder of that name, and Kiro gets a
    // link further down. Code and Cursor hold something inside the cache, and the row is still the
    // cache folder itself.
    for (const std::string& folder :
         std::vector<std::string>{".config/Code/" + cache + "/abc", ".config/Cursor/" + cache + "/def",
                                  ".config/VSCodium/" + cache, ".config/Windsurf/" + cache,
                                  ".config/Windsurf/Local State", ".config/Kiro/" + cache,
                                  "Library/Application Support/Code/" + cache}) {
        makeOldFolder(folder);
    }
    dir_.writeFile("home/.config/Code/Local State", "{}");
    dir_.writeFile("home/.config/Cursor/Local State", "{}");
    // A link to a file elsewhere is no Chromium's own.
    dir_.writeFile("home/elsewhere-state", "{}");
    // The link leads to a real file, so a test that follows links would accept it. Kiro stays out
    // of the result only if the entry itself is examined.
    ASSERT_EQ(::symlink(home("elsewhere-state").c_str(), home(".config/Kiro/Local State").c_str()), 0);
    const auto scanner = planned(scanEditors);
    std::vector<PlannedRow> offered;
    for (const auto& row : rows(scanner)) {
        if (row.location.ends_with(cache)) offered.push_back(row);
    }
    EXPECT_EQ(offered, (std::vector<PlannedRow>{
                           {".config/Code/" + cache, "VS Code · " + cache, JunkCategory::editorCaches},
                           {".config/Cursor/" + cache, "Cursor · " + cache, JunkCategory::editorCaches},
                       }));
}

// Caches Linux applications keep outside ~/.cache. Nothing of an application
// that is not installed appears, not even as an absent place.
TEST_F(CatalogTest, LinuxApplicationsCachesAreTheUsersCaches) {
    // The application's whole cache folder is offered, not what lies inside it: gegl-0.4 leads to
    // a row for GIMP's cache. Spotify has no cache folder and gives nothing. Chrome and Brave get
    // no "Local State" here and are offered all the same, from their shared folder and from the
    // profiles Default and Profile 2. Crashpad is no profile, so the Cache inside it is left out.
    makeFolders({".var/app/org.gimp.GIMP/cache/gegl-0.4", ".var/app/org.gimp.GIMP/config",
                 ".var/app/com.spotify.Client/data", "snap/firefox/common/.cache/mozilla", "snap/firefox/4173/.cache",
                 "snap/firefox/4102/.mozilla", ".config/google-chrome/Default/Code Cache/js",
                 ".config/google-chrome/Default/Service Worker/CacheStorage", ".config/google-chrome/Profile 2/GPUCache",
                 ".config/google-chrome/GrShaderCache", ".config/google-chrome/Crashpad/Cache",
                 ".config/BraveSoftware/Brave-Browser/Default/DawnCache", ".config/discord/Cache/Cache_Data",
                 ".config/discord/Code Cache", ".config/Slack/Local Storage",
                 // Named like an Electron cache, in no Chromium user-data folder.
                 ".config/obsidian/Cache/notes",
                 // An Electron snap: caches of its current revision's user-data folders only.
                 "snap/slack/190/.config/Slack/Cache/Cache_Data", "snap/slack/190/.config/Slack/GPUCache",
                 "snap/slack/190/.config/Slack/Local Storage", "snap/slack/190/.config/Slack/IndexedDB",
                 "snap/slack/190/.config/notes/Cache", "snap/slack/180/.config/Slack/Cache",
                 "snap/code/common/.config/Code/Cache", "snap/code/12/.config/Code/DawnCache"});
    // For Electron applications this file makes the difference: discord has it and is offered,
    // while obsidian has a Cache folder without it and is not. Slack's revision 180 and both snap
    // folders of Code have it too, so they are left out for another reason: they are not in the
    // snap's current revision.
    dir_.writeFile("home/.config/discord/Local State", "{}");
    dir_.writeFile("home/snap/slack/190/.config/Slack/Local State", "{}");
    dir_.writeFile("home/snap/slack/180/.config/Slack/Local State", "{}");
    dir_.writeFile("home/snap/code/common/.config/Code/Local State", "{}");
    dir_.writeFile("home/snap/code/12/.config/Code/Local State", "{}");
    // The targets are relative, so they are read from the folder the link stands in and name the
    // revision beside it. Through them 4173 and 190 become the current revisions.
    ASSERT_EQ(::symlink("4173", home("snap/firefox/current").c_str()), 0);
    ASSERT_EQ(::symlink("190", home("snap/slack/current").c_str()), 0);
    // A link that leads out of the snap's own revisions names none of them.
    ASSERT_EQ(::symlink("../slack/190", home("snap/code/current").c_str()), 0);
    const auto scanner = planned(scanLinuxApplicationCaches);
    const auto cache = [](const char* location, const char* title) {
        return PlannedRow{location, title, JunkCategory::userCaches};
    };
    // A title names the revision where the cache belongs to one, as with Firefox 4173, and leaves
    // it out for the folder shared as "common". Slack's Local Storage and IndexedDB lie in the
    // same user-data folder as its caches but are the user's data, so they must not appear.
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  cache(".var/app/org.gimp.GIMP/cache", "Flatpak · org.gimp.GIMP"),
                  cache("snap/firefox/4173/.cache", "Snap · firefox (revisão 4173)"),
                  cache("snap/firefox/common/.cache", "Snap · firefox"),
                  cache("snap/slack/190/.config/Slack/Cache", "Snap · slack · Slack · Cache"),
                  cache("snap/slack/190/.config/Slack/GPUCache", "Snap · slack · Slack · GPUCache"),
                  cache(".config/google-chrome/GrShaderCache", "Google Chrome · GrShaderCache"),
                  cache(".config/google-chrome/Default/Code Cache", "Google Chrome · Default · Code Cache"),
                  cache(".config/google-chrome/Default/Service Worker/CacheStorage",
                        "Google Chrome · Default · Service Worker/CacheStorage"),
                  cache(".config/google-chrome/Profile 2/GPUCache", "Google Chrome · Profile 2 · GPUCache"),
                  cache(".config/BraveSoftware/Brave-Browser/Default/DawnCache", "Brave · Default · DawnCache"),
                  cache(".config/discord/Cache", "Discord · Cache"),
                  cache(".config/discord/Code Cache", "Discord · Code Cache"),
              }));
    // Unlike the editors, where a missing cache of an installed one is recorded as absent, this
    // catalog must stay silent about what it does not find, and the loop holds it to that for each
    // check made.
    for (const auto& check : scanner.report.locationChecks) {
        EXPECT_NE(check.state, LocationState::absent) << check.path;
    }
}

// An IDE's current version is the newest of any of its editions, and an older
// one stays while it is used: only one untouched for 90 days is offered. The
// cache and the plugins of one version never share a title. An IDE no
// version of which was used lately is offered whole.
TEST_F(CatalogTest, JetBrainsVersionsAreJudgedPerIdeAndByTheirUse) {
    using std::chrono::hours;
    const auto days = [](int count) { return hours(24 * count); };
    struct Folder {
        const char* location;
        std::chrono::seconds age;
    };
    // Editions count as one IDE: IdeaIC2023.2 is judged against IntelliJIdea2024.3. A version is
    // as recent as the last used of its folders, so the plugins of 2024.3, 200 days old, stay
    // because its cache was used two hours ago. The limit is framed from both sides: WebStorm at
    // 89 days is kept, PyCharm at 95 is offered. PyCharm2024.2 and PyCharmCE2024.2 tie on the
    // version, and the one used last, 95 days ago against 125, counts as the newest.
    const Folder folders[] = {
        {".cache/JetBrains/IdeaIC2023.2", days(400)},
        {".cache/JetBrains/IntelliJIdea2024.3", hours(2)},
        {".local/share/JetBrains/IntelliJIdea2024.3", days(200)},
        {".cache/JetBrains/IntelliJIdea2023.10", days(120)},
        {".cache/JetBrains/IntelliJIdea2024.1", days(30)},  // older, but used a month ago
        // Its plugins are old, but its cache was used lately: the version is in use.
        {".local/share/JetBrains/IntelliJIdea2024.1", days(300)},
        {".cache/JetBrains/PyCharm2024.1", days(95)},
        {".cache/JetBrains/PyCharmCE2024.2", days(95)},  // the newest PyCharm, but no PyCharm used lately
        // The same version in the other edition, left for that one a month earlier.
        {".cache/JetBrains/PyCharm2024.2", days(125)},
        {".local/share/JetBrains/PyCharm2024.2", days(125)},
        {".cache/JetBrains/GoLand2023.1", days(500)},     // the only GoLand, left long ago
        {".cache/JetBrains/WebStorm2024.1", days(89)},    // the only WebStorm, used lately
        {".cache/JetBrains/Toolbox", days(500)},          // no version
    };
    for (const auto& [location, age] : folders) {
        // The dates are set from the inside out and after the file is written, because creating an
        // entry gives the folder that holds it a fresh date. All three levels need the age: one
        // left at today would make the version look used.
        setModifiedAgo(dir_.writeFile("home/" + std::string(location) + "/log/idea.log", "x"), age);
        setModifiedAgo(home(std::string(location) + "/log"), age);
        setModifiedAgo(home(location), age);
    }
    const auto scanner = planned(scanLinuxApplicationCaches);
    const std::string current(MainCatalog::currentVersionPreserve);
    // Kept versions are still planned, not dropped. They ask for review like the offered ones, and
    // the preserve text is what holds them back, where an offered row has a note with the reason.
    const auto kept = [&](const char* location, const char* title) {
        return PlannedRow{location, title, JunkCategory::devCaches, true, current};
    };
    const auto offered = [](const char* location, const char* title, const char* note) {
        return PlannedRow{location, title, JunkCategory::devCaches, true, std::nullopt, note};
    };
    // The rows run through the cache folder first and the plugins after it. Toolbox is missing
    // because its name holds no version. The day count in a note is that of the row's own version,
    // except where the whole IDE is idle: GoLand's 500 and PyCharmCE's 95 speak for the IDE.
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  // An IDE no version of which was used for 90 days is offered whole, newest version too.
                  offered(".cache/JetBrains/GoLand2023.1", "JetBrains · GoLand2023.1 · cache",
                          "Nenhuma versão deste IDE foi usada nos últimos 500 dias."),
                  offered(".cache/JetBrains/IdeaIC2023.2", "JetBrains · IdeaIC2023.2 · cache",
                          "Versão antiga do IDE, sem uso há 400 dias; a mais recente é a IntelliJIdea2024.3."),
                  offered(".cache/JetBrains/IntelliJIdea2023.10", "JetBrains · IntelliJIdea2023.10 · cache",
                          "Versão antiga do IDE, sem uso há 120 dias; a mais recente é a IntelliJIdea2024.3."),
                  kept(".cache/JetBrains/IntelliJIdea2024.1", "JetBrains · IntelliJIdea2024.1 · cache"),
                  kept(".cache/JetBrains/IntelliJIdea2024.3", "JetBrains · IntelliJIdea2024.3 · cache"),
                  offered(".cache/JetBrains/PyCharm2024.1", "JetBrains · PyCharm2024.1 · cache",
                          "Versão antiga do IDE, sem uso há 95 dias; a mais recente é a PyCharmCE2024.2."),
                  offered(".cache/JetBrains/PyCharm2024.2", "JetBrains · PyCharm2024.2 · cache",
                          "Versão antiga do IDE, sem uso há 125 dias; a mais recente é a PyCharmCE2024.2."),
                  offered(".cache/JetBrains/PyCharmCE2024.2", "JetBrains · PyCharmCE2024.2 · cache",
                          "Nenhuma versão deste IDE foi usada nos últimos 95 dias."),
                  kept(".cache/JetBrains/WebStorm2024.1", "JetBrains · WebStorm2024.1 · cache"),
                  kept(".local/share/JetBrains/IntelliJIdea2024.1", "JetBrains · IntelliJIdea2024.1 · plugins e dados"),
                  kept(".local/share/JetBrains/IntelliJIdea2024.3", "JetBrains · IntelliJIdea2024.3 · plugins e dados"),
                  offered(".local/share/JetBrains/PyCharm2024.2", "JetBrains · PyCharm2024.2 · plugins e dados",
                          "Versão antiga do IDE, sem uso há 125 dias; a mais recente é a PyCharmCE2024.2."),
              }));
}

// A version whose use cannot be read (a folder of it closed to the user) is
// no idle version: it stays, and so does an IDE whose only version it is, with
// no day count read from the folder's own date. Asked as an ordinary user
// (nobody, owning the home, where the tests run as root).
TEST_F(CatalogTest, AJetBrainsVersionWhoseUseCannotBeReadStays) {
    using std::chrono::hours;
    const auto days = [](int count) { return hours(24 * count); };
    // The closed folders are old by their own date, 400 and 500 days. A catalog that fell back on
    // that date when it cannot look inside would offer them, and this is what the test rules out.
    const struct {
        const char* location;
        std::chrono::seconds age;
        bool closed;
    } folders[] = {
        {".cache/JetBrains/IntelliJIdea2024.3", hours(2), false},
        // Its plugins are old, but its cache cannot be read: it may be in use.
        {".cache/JetBrains/IntelliJIdea2023.1", days(400), true},
        {".local/share/JetBrains/IntelliJIdea2023.1", days(400), false},
        // An old version beside them whose use is read: offered.
        {".cache/JetBrains/IntelliJIdea2022.3", days(300), false},
        // The only GoLand, its one folder closed, the folder itself untouched for long.
        {".cache/JetBrains/GoLand2023.1", days(500), true},
    };
    ::chmod(dir_.path().c_str(), 0755);
    for (const auto& folder : folders) {
        setModifiedAgo(dir_.writeFile("home/" + std::string(folder.location) + "/log/idea.log", "x"),
                       folder.age);
        setModifiedAgo(home(std::string(folder.location) + "/log"), folder.age);
        setModifiedAgo(home(folder.location), folder.age);
    }
    // Owned first: a closed folder keeps its change of owner out.
    if (::geteuid() == 0) {
        // Root reads a folder whatever its mode, so under root a closed folder would prove
        // nothing. Handing the files to user 65534 lets the unprivileged child own them and still
        // be shut out by the mode. An ordinary user needs no such change.
        for (const auto& path : test::pathsBelow(dir_.path()))
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    // Closing comes last, after the files are written and dated and the owner is changed, because
    // with mode 0 an ordinary owner can no longer reach what is inside.
    for (const auto& folder : folders) {
        if (folder.closed) {
            ASSERT_EQ(::chmod(home(folder.location).c_str(), 0), 0);
        }
    }
    // The catalog's listings are made ahead, as the analysis makes them, by
    // the read worker this user starts: the child only reads the folders.
    IntelligentStorageScanner scanner(home(), {}, control_);
    // Set by hand because planned() would run the catalog at once in this process, and here the
    // run has to happen in the unprivileged child.
    scanner.planning = true;
    scanner.prefetchChildren({home(".cache/JetBrains"), home(".local/share/JetBrains")});
    // The rows the catalog plans in the child stay in the child's copy of the scanner, so what the
    // test needs is returned as text. The title filter drops rows of other applications.
    const auto answer = test::answerUnprivileged([&] {
        scanLinuxApplicationCaches(scanner);
        std::string text;
        for (const auto& row : rows(scanner)) {
            if (row.title.starts_with("JetBrains"))
                text += row.location + " | " + row.preserve.value_or(*row.note) + "\n";
        }
        return text;
    });
    // Opened again before the comparison, so that the temporary folder can be emptied afterwards
    // by a user who is not root.
    for (const auto& folder : folders) ::chmod(home(folder.location).c_str(), 0755);
    const std::string current(MainCatalog::currentVersionPreserve);
    // The closed cache of 2023.1 protects its plugins too, although those are readable and 400
    // days old, because use is judged for the version as a whole. The readable 2022.3 shows that
    // one unreadable version does not stop the others from being offered.
    EXPECT_EQ(answer,
              ".cache/JetBrains/GoLand2023.1 | " + current + "\n" +
                  ".cache/JetBrains/IntelliJIdea2022.3 | Versão antiga do IDE, sem uso há 300 dias; a mais "
                  "recente é a IntelliJIdea2024.3.\n" +
                  ".cache/JetBrains/IntelliJIdea2023.1 | " + current + "\n" +
                  ".cache/JetBrains/IntelliJIdea2024.3 | " + current + "\n" +
                  ".local/share/JetBrains/IntelliJIdea2023.1 | " + current + "\n");
}

// Android Studio puts the SDK in ~/Android/Sdk on Linux; where a variable
// names the SDK, that one is the SDK and the default is not looked at.
TEST_F(CatalogTest, AndroidStudiosLinuxSdkIsShownUnlessAVariableNamesTheSdk) {
    makeFolders({"Android/Sdk/platform-tools"});
    // Each call plans the main catalog afresh, so it sees the variables as they are at that
    // moment. The filter leaves the default SDK's row, the one place under Android/.
    const auto sdkRows = [&] {
        std::vector<PlannedRow> found;
        for (const auto& row : rows(planned(scanFiles))) {
            if (row.location.starts_with("Android/")) found.push_back(row);
        }
        return found;
    };
    // Both variables are cleared first, since a developer's machine may well have them set, and
    // either would hide the default place.
    env_.unset("ANDROID_HOME");
    env_.unset("ANDROID_SDK_ROOT");
    EXPECT_EQ(sdkRows(), (std::vector<PlannedRow>{{"Android/Sdk", "SDK Android", std::nullopt, false,
                                            "Ferramentas e imagens instaladas; revisar no gerenciador do SDK."}}));
    env_.set("ANDROID_HOME", "relative/sdk");  // not a place: ignored
    EXPECT_EQ(sdkRows().size(), 1u);
    for (const char* variable : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        SCOPED_TRACE(variable);
        env_.unset("ANDROID_HOME");
        // This SDK lies outside the home. Its row, if one were planned, would not pass as missing:
        // rows() expects each location to begin with the home and would fail there.
        env_.set(variable, dir_.makeDir("opt/android-sdk"));
        EXPECT_TRUE(sdkRows().empty());
        env_.unset(variable);
    }
}

TEST_F(CatalogTest, PackageManagersGemsAndOllama) {
    // Some of these folders give no row: konan.properties.d is no Kotlin/Native compiler, and Ruby
    // 3.2.0 has gems but no cache folder. Version 3.3.0 exists under both gem roots, which is why
    // the titles from ~/.local/share/gem name that folder.
    makeFolders({".cargo/git/db", ".m2/repository", ".gem/ruby/3.3.0/cache", ".gem/ruby/3.2.0/gems", ".ollama/models",
                 ".local/share/gem/ruby/3.1.0/cache", ".local/share/gem/ruby/3.3.0/cache",
                 ".konan/kotlin-native-prebuilt-linux-x86_64-1.9.22", ".konan/konan.properties.d"});
    // A file where version folders are expected. The catalog still asks for the cache below it,
    // which is recorded as absent and raises no row.
    dir_.writeFile("home/.gem/ruby/notes", "x");
    dir_.writeFile("home/.kotlin/daemon/kotlin-daemon.2024-11-02.log", "x");
    dir_.writeFile("home/.kotlin/daemon/kotlin-daemon.run", "x");  // how a running daemon is found
    const auto scanner = planned(scanPackageManagers);
    const char* gemNote =
        "Arquivos .gem em cache após a instalação; podem ser removidos sem afetar as gems instaladas.";
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  {".m2/repository", "Maven · repositório local", JunkCategory::devCaches, true, std::nullopt,
                   "Inclui artefatos instalados com mvn install, que precisariam ser publicados de novo."},
                  {".cargo/git/db", "Cargo · dependências Git", JunkCategory::devCaches, true},
                  {".konan/kotlin-native-prebuilt-linux-x86_64-1.9.22",
                   "Kotlin/Native · kotlin-native-prebuilt-linux-x86_64-1.9.22", JunkCategory::devCaches, true,
                   std::nullopt,
                   "Compilador Kotlin/Native baixado pelo plugin do Gradle; o próximo build baixa de novo a versão "
                   "que usar."},
                  {".kotlin/daemon/kotlin-daemon.2024-11-02.log", "Kotlin · log do daemon (kotlin-daemon.2024-11-02.log)",
                   JunkCategory::devCaches, false, std::nullopt,
                   "Log do daemon do Kotlin; um novo é criado quando o daemon inicia."},
                  {".gem/ruby/3.3.0/cache", "RubyGems · pacotes .gem (3.3.0)", JunkCategory::devCaches, false,
                   std::nullopt, gemNote},
                  {".local/share/gem/ruby/3.1.0/cache", "RubyGems · pacotes .gem (3.1.0, ~/.local/share/gem)",
                   JunkCategory::devCaches, false, std::nullopt, gemNote},
                  {".local/share/gem/ruby/3.3.0/cache", "RubyGems · pacotes .gem (3.3.0, ~/.local/share/gem)",
                   JunkCategory::devCaches, false, std::nullopt, gemNote},
                  {".ollama/models", "Modelos do Ollama", std::nullopt, false,
                   "Modelos baixados. Remova os que não usa com ollama rm, sem apagar a pasta inteira."},
              }));
    EXPECT_EQ(checkOf(scanner, home(".gem/ruby/3.2.0/cache")), LocationState::absent);
    EXPECT_EQ(checkOf(scanner, home(".gem/ruby/notes/cache")), LocationState::absent);
    EXPECT_EQ(checkOf(scanner, home(".yarn/berry/cache")), LocationState::absent);
}

// One tool with two versions, run once for each state of the `latest` link. The versions are
// chosen so that number order and text order disagree: 10.0.0 is the higher version, but as text
// "9.9.9" comes last.
TEST_F(CatalogTest, MiseKeepsTheCurrentVersionOfEachTool) {
    struct Case {
        const char* name;
        std::function<void(const std::string& tool)> arrange;
        std::vector<std::string> current;  // versions offered as current, the rest as extra
    };
    // The last case is not like the first: with no link the highest version is kept, but with a
    // link that names none of the versions neither is marked as current. The catalog does not fall
    // back on the highest there.
    const std::vector<Case> cases = {
        {"no latest link: the highest version", [](const std::string&) {}, {"10.0.0"}},
        {"latest names an older version",
         [](const std::string& tool) { ASSERT_EQ(::symlink("9.9.9", (tool + "/latest").c_str()), 0); },
         {"9.9.9"}},
        {"latest points elsewhere",
         [](const std::string& tool) { ASSERT_EQ(::symlink("/nowhere", (tool + "/latest").c_str()), 0); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFolders({".local/share/mise/installs/node/10.0.0", ".local/share/mise/installs/node/9.9.9"});
        const std::string folder = home(".local/share/mise/installs/node");
        ASSERT_EQ(::symlink("10.0.0", (folder + "/20").c_str()), 0);  // an alias, never a version
        // Runs once the version folders exist, as the link is made inside the tool's folder.
        c.arrange(folder);
        const auto scanner = planned(scanVersionManagers);
        std::vector<std::pair<std::string, bool>> offered;  // title, preserved
        for (const auto& row : rows(scanner)) {
            if (row.location.starts_with(".local/share/mise/installs/")) {
                offered.emplace_back(row.title, row.preserve.has_value());
            }
        }
        const auto isCurrent = [&](const char* version) {
            return std::find(c.current.begin(), c.current.end(), version) != c.current.end();
        };
        const auto titled = [&](const char* version) {
            return "mise · node " + std::string(version) +
                   (isCurrent(version) ? " (versão principal)" : " (versão adicional/antiga)");
        };
        // The order stays the same in each case, the higher version first, whichever one is
        // current. Title and preserve text are compared together, so a row named "versão
        // principal" without protection would fail.
        EXPECT_EQ(offered, (std::vector<std::pair<std::string, bool>>{{titled("10.0.0"), isCurrent("10.0.0")},
                                                                      {titled("9.9.9"), isCurrent("9.9.9")}}));
        // Each round starts from nothing. The links `20` and `latest` would otherwise still stand
        // in the next one, where making them again fails.
        std::filesystem::remove_all(home(".local"));
    }
}

// In a home reached through a link (/home -> /var/home) the `latest` link
// resolves to the home's real place; it still names its version.
TEST_F(CatalogTest, MiseFindsTheLatestVersionInAHomeReachedThroughALink) {
    const std::string real = dir_.makeDir("system/var-home/u");
    // The target is relative, so system/home leads to system/var-home beside it, and the same home
    // can be reached under two paths.
    ASSERT_EQ(::symlink("var-home", (dir_ / "system/home").c_str()), 0);
    const std::string linkedHome = dir_ / "system/home/u";
    for (const char* version : {"9.9.9", "10.0.0"}) {
        dir_.makeDir(std::string("system/var-home/u/.local/share/mise/installs/node/") + version);
    }
    // Names the lower version on purpose. If the link were not recognised, 10.0.0 could be kept as
    // the highest, so a protected 9.9.9 proves that the link was followed.
    ASSERT_EQ(::symlink("9.9.9", (real + "/.local/share/mise/installs/node/latest").c_str()), 0);

    // Built here and not by planned(), which starts from the fixture's home(). This scanner must
    // be given the path through the link.
    IntelligentStorageScanner scanner(linkedHome, {}, control_);
    scanner.planning = true;
    scanVersionManagers(scanner);
    std::vector<std::pair<std::string, bool>> offered;  // location, preserved as the current version
    for (const auto& [url, row] : scanner.planned) offered.emplace_back(url, row.preserve.has_value());
    const std::string node = linkedHome + "/.local/share/mise/installs/node/";
    // The rows keep the spelling of the home the scanner was given. Resolving the link serves to
    // find the version and must not leak the real path into what is offered.
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, bool>>{{node + "10.0.0", false}, {node + "9.9.9", true}}));
}

TEST_F(CatalogTest, MiseRowsReadTheToolAndTheVersion) {
    makeFolders({".local/share/mise/installs/node/18.17.0", ".local/share/mise/installs/node/20.11.1",
                 ".local/share/mise/downloads"});
    // The python folder holds nothing but a link, and the link's target does not exist beside it.
    // It must not be taken for a version.
    dir_.makeDir("home/.local/share/mise/installs/python");
    ASSERT_EQ(::symlink("20.11.1", home(".local/share/mise/installs/python/latest").c_str()), 0);
    const auto scanner = planned(scanVersionManagers);
    // The tool and the version in each title and note come from the folder names. The current
    // version carries a preserve text and asks for no review, while the older one asks for review
    // and has a note that names its own version, 18.17.0.
    EXPECT_EQ(rows(scanner),
              (std::vector<PlannedRow>{
                  {".local/share/mise/installs/node/20.11.1", "mise · node 20.11.1 (versão principal)",
                   JunkCategory::devCaches, false, "Versão mais recente/ativa de node no mise; preservada por padrão."},
                  {".local/share/mise/installs/node/18.17.0", "mise · node 18.17.0 (versão adicional/antiga)",
                   JunkCategory::devCaches, true, std::nullopt,
                   "Versão extra de node instalada em ~/.local/share/mise. Se nenhum projeto antigo exigir 18.17.0, "
                   "pode ser removida para liberar espaço."},
                  {".local/share/mise/downloads", "mise · downloads em cache", JunkCategory::devCaches, false,
                   std::nullopt, "Instaladores baixados pelo mise; podem ser apagados com segurança."},
              }));
    // A tool folder holding only links gives no row, only its check.
    EXPECT_EQ(checkOf(scanner, home(".local/share/mise/installs/python")), LocationState::listed);
}

TEST_F(CatalogTest, TemporaryDeveloperJunkLivesInThePerUserTemporaryFolder) {
    // This folder lies beside the home, which is why the test reads scanner.planned itself: rows()
    // would fail for locations outside the home.
    const auto base = dir_.makeDir("per-user");
    for (const char* relative : {"T/node-compile-cache", "C/clang", "T/DockerDesktopUpdates"}) {
        dir_.writeFile(std::string("per-user/") + relative + "/content", "x");
    }
    IntelligentStorageScanner scanner(home(), {}, control_);
    scanner.planning = true;
    // With no temporary folder set, the catalog must not guess one. The second run below uses the
    // same scanner, so it counts on this one having planned nothing.
    scanDarwinTempDeveloperJunk(scanner);
    EXPECT_TRUE(scanner.planned.empty()) << "no per-user temporary folder, nothing to offer";

    scanner.perUserTemporaryFolder = base;
    scanDarwinTempDeveloperJunk(scanner);
    std::vector<std::tuple<std::string, std::string, std::optional<JunkCategory>>> offered;
    for (const auto& [url, row] : scanner.planned) {
        // Cutting off the base leaves a leading slash, hence "/T/..." in the expected list.
        offered.emplace_back(url.substr(base.size()), row.title, row.category);
        EXPECT_EQ(row.note,
                  "Arquivos temporários em /private/var/folders que o sistema/ferramenta recria quando necessário.");
        EXPECT_FALSE(row.review);
    }
    // The folders were made in another order; the rows follow the catalog, with the T folder's two
    // before the one in C. The categories differ although the places are alike: the Docker updates
    // count as installers.
    EXPECT_EQ(offered, (std::vector<std::tuple<std::string, std::string, std::optional<JunkCategory>>>{
                           {"/T/DockerDesktopUpdates", "Docker · atualizações temporárias baixadas",
                            JunkCategory::installers},
                           {"/T/node-compile-cache", "Node.js · cache de compilação temporário", JunkCategory::devCaches},
                           {"/C/clang", "Xcode / Clang · ModuleCache temporário do sistema", JunkCategory::xcode},
                       }));
    EXPECT_EQ(checkOf(scanner, base + "/T/com.docker.install"), LocationState::absent);
    EXPECT_EQ(checkOf(scanner, base + "/T/metro-cache"), LocationState::absent);
}

// Through a whole analysis with the real worker: what the gate makes of the rows.
TEST_F(CatalogTest, TheGateJudgesTheCatalogRows) {
    makeFolders({".cargo/git/db", ".cargo/registry/src", ".m2/repository", ".ollama/models", "Library/Caches/Homebrew",
                 ".cache/huggingface"});
    // The hooks replace what would depend on the machine: the home, the clock, the list of
    // catalogs, the files in use and the simulator's answer. Just the main catalog runs, and with
    // an empty usage snapshot no row is held back for being in use.
    AnalysisHooks hooks;
    hooks.home = home();
    hooks.now = &readingTime;
    hooks.catalogs = {{std::nullopt, scanFiles}};
    hooks.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
    hooks.simulatorDeviceList = noSimulatorDevices;
    const auto report = IntelligentStorageScanner::scan(ScanDepth::quick, {}, ReadInventory::create(), control_, {}, hooks);

    std::vector<std::tuple<std::string, StorageDisposition, std::string>> judged;
    for (const auto& finding : report.findings) judged.emplace_back(finding.title, finding.disposition, finding.reason);
    // Sorting makes the comparison independent of the order of the findings. The titles compare
    // byte by byte, which puts the one that begins with "~" after those that begin with a letter.
    std::sort(judged.begin(), judged.end());
    // Shows which part of a row decides. A preserve text gives "protected" and becomes the reason,
    // even for huggingface, whose row also asks for review. Without one, a review row is judged
    // "review", with its note as the reason if it has one, as for Maven, and the general text
    // otherwise. A row with neither, like Cargo's extracted sources, becomes a candidate.
    EXPECT_EQ(judged,
              (std::vector<std::tuple<std::string, StorageDisposition, std::string>>{
                  {"Cargo · dependências Git", StorageDisposition::review, kReview},
                  {"Cargo · fontes extraídas", StorageDisposition::candidate, kCandidate},
                  {"Homebrew", StorageDisposition::review, kReview},
                  {"Maven · repositório local", StorageDisposition::review,
                   "Inclui artefatos instalados com mvn install, que precisariam ser publicados de novo."},
                  {"Modelos do Ollama", StorageDisposition::protected_,
                   "Modelos baixados. Remova os que não usa com ollama rm, sem apagar a pasta inteira."},
                  {"~/.cache/huggingface", StorageDisposition::protected_,
                   "Runtime ou modelos instalados; preservar funcionalidades e downloads."},
              }));
    EXPECT_TRUE(report.issues.empty());
}

}  // namespace
}  // namespace tidvane
