// One storage analysis of a given home, for bench/analysis-bench: prints the
// phase laps, the findings, the entries the read worker visited and what the
// deep inventory rows of the home's children measured (checked against du by
// the script).
//
//   analysis_probe HOME [quick|deep]
//
// The main catalog and the artifact discovery are the app's; the repository
// discovery is stood in for by a walk of the project roots in the read
// worker's "repositories" mode.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "analysis/main_catalog.h"
#include "model/development_resource.h"
#include "platform/file_url.h"

namespace {

using namespace tidvane;

std::vector<std::string> projectRoots(const std::string& home, const std::vector<std::string>& extraRoots) {
    std::vector<std::string> roots;
    for (const auto root : DevelopmentLocations::projectRoots) roots.push_back(platform::appendPath(home, root));
    roots.insert(roots.end(), extraRoots.begin(), extraRoots.end());
    std::erase_if(roots, [](const std::string& root) { return ::access(root.c_str(), F_OK) != 0; });
    return roots;
}

AnalysisHooks benchHooks(const std::string& home) {
    AnalysisHooks hooks;
    hooks.home = home;
    hooks.captureUsage = [](const ScanControl& control) { return FileUsageSnapshot::capture(&control); };
    hooks.freeSpace = &IntelligentStorageScanner::freeSpace;
    hooks.catalogs = {{std::nullopt, scanFiles}};
    // The app's own artifact discovery: it asks the removal's gate (and git)
    // about each folder it finds, and the analysis takes those answers.
    hooks.artifactDiscovery = AnalysisHooks::standard(home).artifactDiscovery;
    hooks.repositoryDiscovery = [](const RepositoryDiscoveryInput& input) -> DiscoveryApplication {
        const auto journal = input.discovery->collect(projectRoots(input.home, input.extraRoots),
                                                      ReadMode::repositories, 8, 30, 500'000, *input.control);
        std::vector<std::string> found(journal.repositories.begin(), journal.repositories.end());
        return [found](IntelligentStorageScanner& scanner) {
            for (const auto& path : found) {
                scanner.append(path, {.title = "Projeto · " + platform::lastPathComponent(path),
                                      .preserve = "Projeto preservado."});
            }
        };
    };
    return hooks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOME [quick|deep]\n", argv[0]);
        return 64;
    }
    const std::string home = platform::standardizePath(argv[1]);
    const ScanDepth depth = argc > 2 && std::string(argv[2]) == "quick" ? ScanDepth::quick : ScanDepth::deep;
    const ScanControl control;
    const auto session = ReadInventory::create();
    const auto report = IntelligentStorageScanner::scan(depth, {}, session, control, {}, benchHooks(home));

    double total = 0;
    for (const auto& [key, seconds] : report.phaseSeconds) {
        if (!key.starts_with("cat.")) total += seconds;
        std::printf("phase %s %.3f\n", key.c_str(), seconds);
    }
    std::printf("total %.3f\n", total);
    std::printf("findings %zu\n", report.findings.size());
    std::printf("entries %lld\n", static_cast<long long>(session->summaryEntries()));
    std::printf("issues %zu\n", report.issues.size());
    for (const auto& issue : report.issues) std::printf("issue %s\n", issue.c_str());
    for (const auto& finding : report.findings) {
        if (platform::parentPath(finding.url) == home) {
            std::printf("child %lld %d %s\n", static_cast<long long>(finding.measurement.allocatedBytes),
                        finding.measurement.complete ? 1 : 0, finding.url.c_str());
        }
    }
    return 0;
}
