#pragma once

// A generated home for the reviewed cleanup: its Trash inside the test's
// folder, the usage snapshot the test sets (nothing in use unless it says
// so) for both the service and the guarded removal, and findings made the
// way a review offers them.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "services/support/review_home.h"
#include "safety/guarded_removal.h"
#include "support/scoped_env.h"

namespace tidvane::test {

class ReviewedCleanupTest : public ReviewHomeTest {
public:
    // A finding as a review would offer it: measured, identified, selectable.
    static StorageFinding finding(const std::string& path) {
        StorageFinding result;
        result.url = path;
        result.title = std::filesystem::path(path).filename().string();
        result.category = JunkCategory::userCaches;
        result.measurement.allocatedBytes = 4096;
        result.measurement.complete = true;
        result.disposition = StorageDisposition::review;
        result.identity = FileIdentity::read(path);
        result.readAt = platform::now();
        return result;
    }

    static CleanupRequest filesRequest(std::vector<StorageFinding> findings) {
        return {.title = "Arquivos grandes", .target = CleanupRequest::Files{std::move(findings)}};
    }

protected:
    // Small cache files "Caches/<stem><i><suffix>", every one offered and chosen.
    struct Selected {
        std::vector<StorageFinding> findings;
        std::set<std::string> selection;
    };
    Selected selectedCacheFiles(const std::string& stem, const std::string& suffix, int count) {
        Selected selected;
        for (int i = 0; i < count; ++i) {
            selected.findings.push_back(finding(homeFile("Caches/" + stem + std::to_string(i) + suffix, "x")));
            selected.selection.insert(selected.findings.back().url);
        }
        return selected;
    }

    ReviewedCleanupTest() : xdg_("XDG_DATA_HOME", files_.makeDir("data")) {
        usage.capturedAt = platform::now();
        context.captureUsage = [this] { return freshUsage(); };
    }

    // The test's snapshot, taken now.
    FileUsageSnapshot freshUsage() const {
        FileUsageSnapshot fresh = usage;
        fresh.capturedAt = platform::now();
        return fresh;
    }

    // The user's Trash as the removals see it ($XDG_DATA_HOME/Trash/files).
    std::string trashFiles() const { return files_ / "data/Trash/files"; }

    ScopedEnv xdg_;
};

inline constexpr std::string_view kTrashed = "Movido para a Lixeira; pode ser restaurado.";
inline constexpr std::string_view kDeleted = "Apagado permanentemente após nova verificação.";
inline constexpr std::string_view kReguard = "Item protegido, em uso ou sem identidade verificada.";

}  // namespace tidvane::test
