#pragma once

// A fixture for the catalogs on generated homes: runs one catalog in planning
// mode, as the analysis does, and reads back the rows it planned with their
// locations relative to the home.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/analysis_test_home.h"
#include "analysis/deferred.h"

namespace tidvane {

// A planned row as the tests spell it: the location relative to the home.
struct PlannedRow {
    std::string location;
    std::string title;
    std::optional<JunkCategory> category = std::nullopt;
    bool review = false;
    std::optional<std::string> preserve = std::nullopt;
    std::optional<std::string> note = std::nullopt;
    bool shared = false;

    bool operator==(const PlannedRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PlannedRow& row) {
    out << row.location << " | " << row.title << " | review " << row.review;
    if (row.preserve) out << " | preserve " << *row.preserve;
    if (row.note) out << " | note " << *row.note;
    return out;
}

// The simulator service answering with no device at all, so the mobile
// catalog has nothing to report about devices.
inline InspectionCommandResult noSimulatorDevices(const ScanControl&) {
    return {.output = R"({"devices":{}})", .error = "", .exitCode = 0};
}

class CatalogTest : public test::AnalysisHomeTest {
protected:
    CatalogTest() {
        // The tools' own variables move their caches out of the home.
        for (const char* variable : {"CARGO_HOME", "GOMODCACHE", "GOPATH", "PNPM_HOME"}) env_.unset(variable);
    }

    // Runs one catalog in planning mode, as the analysis does, with `usage`
    // as what was in use when the analysis began.
    IntelligentStorageScanner planned(void (*catalog)(IntelligentStorageScanner&),
                                      FileUsageSnapshot usage = {}) {
        IntelligentStorageScanner scanner(home(), std::move(usage), control_);
        scanner.now = &readingTime;
        scanner.planning = true;
        scanner.cloneRoot = dir_.makeDir("clones");
        scanner.simulatorDevices = std::make_shared<Deferred<InspectionCommandResult>>(
            [this] { return noSimulatorDevices(control_); });
        catalog(scanner);
        return scanner;
    }

    std::vector<PlannedRow> rows(const IntelligentStorageScanner& scanner) const {
        std::vector<PlannedRow> result;
        for (const auto& [url, row] : scanner.planned) {
            const std::string prefix = home() + "/";
            EXPECT_TRUE(url.starts_with(prefix)) << url;
            result.push_back({url.substr(prefix.size()), row.title, row.category, row.review, row.preserve,
                              row.note, row.shared});
            EXPECT_EQ(row.removal, RemovalMethod::file());
            EXPECT_FALSE(row.idleDays.has_value());
            EXPECT_FALSE(row.consequence.has_value());
        }
        return result;
    }

    std::optional<LocationState> checkOf(const IntelligentStorageScanner& scanner,
                                         const std::string& path) const {
        for (const auto& check : scanner.report.locationChecks) {
            if (check.path == path) return check.state;
        }
        return std::nullopt;
    }

    void makeFolders(std::initializer_list<const char*> relatives) const {
        for (const char* relative : relatives) makeOldFolder(relative);
    }
};

}  // namespace tidvane
