// One whole analysis with the real read worker over a generated home of about
// 50,000 entries, its sizes checked against du.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "analysis/analysis_test_home.h"
#include "inspection/inspection_command.h"

namespace tidvane {
namespace {

// Allocated bytes of one path as du counts them (hard links once, links not followed).
std::optional<std::int64_t> duBytes(const std::string& path) {
    // With -s and -B1 du prints one line, the total in bytes, a tab and the path, so "4096\t/x" is
    // cut at the tab and read as 4096.
    const auto result = InspectionCommand::run("/usr/bin/du", {"-s", "-B1", path}, 120);
    // An empty optional never equals the filled one it is compared with below, so a du that fails
    // cannot pass for a size of 0.
    if (result.exitCode != 0) return std::nullopt;
    return std::stoll(result.output.substr(0, result.output.find('\t')));
}

// Makes entries below the home and counts its own calls. Parent folders made along the way are not
// counted, so entries() is a lower bound of what is on disk.
class GeneratedHome {
public:
    explicit GeneratedHome(const std::string& home) : home_(home) {}

    void folder(const std::string& relative) {
        platform::createFolderTree(platform::appendPath(home_, relative));
        ++entries_;
    }
    // A failing ASSERT leaves this helper, not the test that called it: the entry stays uncounted
    // and the caller goes on.
    void file(const std::string& relative, std::size_t bytes) {
        const auto path = platform::appendPath(home_, relative);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        // Real bytes are written because a file merely extended to its length could be a hole
        // without allocated blocks, and allocated blocks are what gets compared.
        const std::string content(bytes, 'a');
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
        ++entries_;
    }
    void hardLink(const std::string& existing, const std::string& relative) {
        ASSERT_EQ(::link(platform::appendPath(home_, existing).c_str(), platform::appendPath(home_, relative).c_str()), 0);
        ++entries_;
    }
    // The target is stored as given, not joined to the home; a relative one is resolved from the
    // folder that holds the link.
    void symbolicLink(const std::string& target, const std::string& relative) {
        ASSERT_EQ(::symlink(target.c_str(), platform::appendPath(home_, relative).c_str()), 0);
        ++entries_;
    }
    // A folder with `count` files in subfolders of 50, sizes drawn from `random`.
    void fill(const std::string& relative, int count, std::mt19937& random, std::size_t largest) {
        folder(relative);
        std::uniform_int_distribution<std::size_t> size(0, largest);
        for (int i = 0; i < count; ++i) {
            // Files 0 to 49 go to d0 and file 50 opens d1. Each subfolder is made just before its
            // first file, since open() makes no folders.
            const std::string sub = relative + "/d" + std::to_string(i / 50);
            if (i % 50 == 0) folder(sub);
            file(sub + "/f" + std::to_string(i), size(random));
        }
    }
    int entries() const { return entries_; }

private:
    std::string home_;
    int entries_ = 0;
};

using EndToEndTest = test::AnalysisHomeTest;

TEST_F(EndToEndTest, AWholeAnalysisOfAGeneratedHomeAgreesWithDu) {
    GeneratedHome generated(home());
    // The fixed seed repeats the same sizes on each run of a build. The fills share this
    // generator, so adding or moving one changes the sizes drawn after it.
    std::mt19937 random(17);
    for (int app = 0; app < 40; ++app) {
        generated.fill("Library/Caches/app" + std::to_string(app), 1050, random, 16384);
    }
    // The first link stays within app0, where the file must count once. The second joins app0 and
    // app1: du runs separately for each finding, so the shared file counts in both.
    generated.hardLink("Library/Caches/app0/d0/f0", "Library/Caches/app0/d0/again");
    generated.hardLink("Library/Caches/app0/d0/f1", "Library/Caches/app1/d0/shared");
    // A short target: du counts the blocks of a long link, the read worker gives links no bytes.
    generated.symbolicLink("../../app2", "Library/Caches/app0/d1/to-app2");
    generated.file("Library/Caches/empty", 0);  // no blocks at all, unlike an empty folder
    for (int log = 0; log < 5; ++log) generated.fill("Library/Logs/tool" + std::to_string(log), 200, random, 4096);
    // Twenty files of at most 8192 bytes hold 160 KiB at the most, while 800 of them average more
    // than 3 MiB together.
    for (int project = 0; project < 10; ++project) {
        const std::string root = "dev/p" + std::to_string(project);
        generated.folder(root);
        generated.file(root + "/package.json", 20);
        // Every other project's dependencies stay under 1 MiB.
        generated.fill(root + "/node_modules", project % 2 == 0 ? 800 : 20, random, 8192);
    }
    generated.fill(".cache/pip", 2000, random, 32768);
    // 40 caches of 1,072 entries (1,050 files, 21 subfolders, the folder itself), 4 extras, 1,025
    // for logs, 4,215 for projects and 2,041 for pip make 50,165. Lowering a count above can break
    // this bound.
    ASSERT_GT(generated.entries(), 50'000);

    // Usage, catalogs and discovery are replaced by fixed answers, so the findings do not depend
    // on what runs or is installed on the machine.
    AnalysisHooks hooks;
    hooks.home = home();
    hooks.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
    hooks.freeSpace = &IntelligentStorageScanner::freeSpace;
    hooks.catalogs = {
        {"caches",
         [](IntelligentStorageScanner& scanner) {
             for (const auto& child : scanner.children(platform::appendPath(scanner.home, "Library/Caches"))) {
                 scanner.append(child, {.title = platform::lastPathComponent(child), .category = JunkCategory::userCaches});
             }
             for (const auto& child : scanner.children(platform::appendPath(scanner.home, "Library/Logs"))) {
                 scanner.append(child, {.title = platform::lastPathComponent(child), .category = JunkCategory::userLogs});
             }
         }},
        {std::nullopt,
         [](IntelligentStorageScanner& scanner) {
             scanner.append(platform::appendPath(scanner.home, ".cache/pip"),
                            {.title = "~/.cache/pip", .category = JunkCategory::dotCache, .review = true});
             // This folder is never made: a missing location must end as an absent check, without
             // an issue.
             scanner.append(platform::appendPath(scanner.home, ".npm/_cacache"),
                            {.title = "npm", .category = JunkCategory::devCaches});
         }},
    };
    // The returned function outlives this call, so it captures its own copy of the home path.
    hooks.artifactDiscovery = [](const std::string& home, const std::vector<std::string>&, const ScanControl&) {
        return DiscoveryApplication([home](IntelligentStorageScanner& scanner) {
            for (int project = 0; project < 10; ++project) {
                const std::string name = "p" + std::to_string(project);
                scanner.append(platform::appendPath(home, "dev/" + name + "/node_modules"),
                               {.title = name + " · node_modules", .category = JunkCategory::projectArtifacts,
                                .review = true});
            }
        });
    };

    const auto session = ReadInventory::create();
    const auto report = IntelligentStorageScanner::scan(ScanDepth::quick, {}, session, control_, {}, hooks);

    // 40 caches, 5 logs, pip and the 5 large dependency folders; the empty
    // cache and the small dependency folders are left out.
    EXPECT_EQ(report.findings.size(), 51u);
    // The message after << is evaluated on failure alone, so front() is not called on an empty
    // list.
    EXPECT_TRUE(report.issues.empty()) << report.issues.front();
    // All but the folders above the measured locations were read.
    EXPECT_GT(session->summaryEntries(), generated.entries() - 100);
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        const auto& finding = report.findings[i];
        SCOPED_TRACE(finding.url);
        EXPECT_TRUE(finding.measurement.complete);
        // The generated tree must stay untouched between the scan and this point, since du reads
        // it again now.
        EXPECT_EQ(std::optional(finding.measurement.allocatedBytes), duBytes(finding.url));
        if (i > 0) {
            EXPECT_LE(finding.measurement.allocatedBytes, report.findings[i - 1].measurement.allocatedBytes);
        }
    }
    // Gives the state of the first check with that path, or an empty optional, which equals no
    // state, so a location without a check fails the comparisons.
    const auto check = [&](const std::string& relative) {
        for (const auto& entry : report.locationChecks) {
            if (entry.path == home(relative)) return std::optional(entry.state);
        }
        return std::optional<LocationState>();
    };
    EXPECT_EQ(check("Library/Caches/empty"), LocationState::empty);
    EXPECT_EQ(check("Library/Caches"), LocationState::listed);
    EXPECT_EQ(check(".npm/_cacache"), LocationState::absent);
    // The small folder of p1 gives no finding but still counts as measured, which tells "too small
    // to offer" from "not read".
    EXPECT_EQ(check("dev/p1/node_modules"), LocationState::measured);
    EXPECT_EQ(check("dev/p0/node_modules"), LocationState::measured);
}

}  // namespace
}  // namespace tidvane
