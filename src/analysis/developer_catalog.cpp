#include "analysis/developer_catalog.h"

#include <chrono>

#include "analysis/antigravity_catalog.h"
#include "analysis/claude_catalog.h"
#include "analysis/codex_catalog.h"
#include "analysis/jupyter_runtime.h"
#include "analysis/model_store_catalog.h"
#include "analysis/temporary_developer_junk.h"
#include "analysis/tool_catalogs.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

// The sub-catalogs in the order the driver runs them; the first row offered
// for a path wins, so the order is part of what the user sees.
constexpr std::array<void (*)(IntelligentStorageScanner&), 10> subCatalogs{
    scanXcodeLeftovers,  scanClaudeCode,      scanCodex,           scanAntigravityAndAI,
    scanEditors,         scanPackageManagers, scanModelStores,     scanVersionManagers,
    scanDarwinTempDeveloperJunk, scanJupyterRuntime,
};

std::string deviceSupportFolder(const IntelligentStorageScanner& scanner, std::string_view system) {
    return platform::appendPath(scanner.home, "Library/Developer/Xcode/" + std::string(system) + " DeviceSupport");
}

}  // namespace

void scanDeveloperJunk(IntelligentStorageScanner& scanner) {
    // The folders the sub-catalogs list first, side by side.
    std::vector<std::string> listed;
    for (const auto system : DeveloperCatalog::deviceSupportPlatforms) {
        listed.push_back(deviceSupportFolder(scanner, system));
    }
    for (const auto folder : {".gem/ruby", ".local/share/gem/ruby", ".konan", ".kotlin/daemon"}) {
        listed.push_back(platform::appendPath(scanner.home, folder));
    }
    listed.push_back(platform::appendPath(scanner.home, ".local/share/mise/installs"));
    scanner.prefetchChildren(listed);

    for (const auto run : subCatalogs) run(scanner);
    // Project artifacts are discovered in the background and applied by the
    // analysis itself; the step keeps its timing entry, close to zero.
    scanner.timed("cat.artefatos", [](IntelligentStorageScanner&) {});
}

void scanXcodeLeftovers(IntelligentStorageScanner& scanner) {
    for (const auto system : DeveloperCatalog::deviceSupportPlatforms) {
        for (const auto& child : scanner.children(deviceSupportFolder(scanner, system))) {
            scanner.append(child, {.title = "Suporte a " + std::string(system) + " · " +
                                            platform::lastPathComponent(child),
                                   .category = JunkCategory::xcode,
                                   .review = true,
                                   .note = std::string(DeveloperCatalog::deviceSupportNote)});
        }
    }
    for (const auto& [path, title, review] : DeveloperCatalog::xcodeLeftoverLocations) {
        scanner.append(platform::appendPath(scanner.home, path),
                       {.title = std::string(title), .category = JunkCategory::xcode, .review = review});
    }
}

}  // namespace tidvane
