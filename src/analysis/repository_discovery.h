#pragma once

// Git repositories and worktrees in the user's project folders, found while
// the catalogs run. Everything found is protected: a project is never offered
// for cleaning; its worktrees become development resources and information rows.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "devtools/worktree_inspection.h"

namespace tidvane {

struct RepositoryDiscovery {
    struct Worktree {
        WorktreeRecord record;
        std::optional<DevelopmentResource> resource;  // none: not assessed in time
    };

    std::vector<std::string> unlisted;  // repositories whose worktree list could not be read
    std::vector<Worktree> worktrees;    // each distinct worktree once, in discovery order
    bool listingPending = false;        // some repository was not asked (stopped, or the window closed)
    std::vector<std::string> errors;    // the walk's error messages
    bool canResume = false;             // the discovery's read session can continue
};

// How much git the discovery may run. The window opens when the walk ends; no
// git command starts after it has closed. Git runs on repositories found on
// disk, a few at a time, so a project folder with hundreds of repositories
// never floods the machine with processes.
struct RepositoryDiscoveryLimits {
    static constexpr double walkSecondsPerRoot = 8;
    static constexpr double walkTotalSeconds = 30;
    static constexpr std::int64_t walkEntryLimit = 500'000;

    double gitWindowSeconds = 35;
    std::size_t gitProcesses = 6;  // git commands running at once, at most
};

// The walk of the project roots, the worktree lists and the assessments.
// Blocking, never throws; touches nothing but its input (the discovery's read
// session included).
RepositoryDiscovery discoverRepositories(const RepositoryDiscoveryInput& input,
                                         const RepositoryDiscoveryLimits& limits = {});

// The discovery's rows (all protected), resources and issues. Runs on the
// analysis thread while the gate plans.
void apply(IntelligentStorageScanner& scanner, const RepositoryDiscovery& discovery);

// The "cat.repositorios" step of the catalog: repositories are found only by
// the background discovery, so the step contributes nothing but its timing.
void scanRepositories(IntelligentStorageScanner& scanner);

}  // namespace tidvane
