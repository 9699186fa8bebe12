#pragma once

// The rules of the dashboard's cards after an analysis, as plain functions
// of the plan, the report and the scanner's growth: the recommended card's
// texts, what grew, the more-space rows' facts and the largest locations'
// badges. The card view models turn them into rows; the tables of cases
// reach them here without services.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cleanup_plan.h"
#include "model/storage_report.h"
#include "services/scanner/storage_history.h"

namespace tidvane::ui::home {

inline constexpr std::int64_t hundredMiB = 104'857'600;

// ---- recommended card ----

struct DetailLine {
    std::string text;
    std::string symbol;
    bool operator==(const DetailLine&) const = default;
};

struct RecommendedSummary {
    std::string header;  // "PRONTO PARA LIBERAR", "... NO DOCKER", "NADA PENDENTE", "LEITURA INCOMPLETA"
                         // or "RESTAURAÇÃO RECENTE"
    std::string amount;       // the bytes, "até <bytes>", "Tudo limpo" or "Não verificado"
    bool recommends = false;  // green amount, the details and "Limpar agora"
    std::vector<DetailLine> details;
    std::string explanation;  // only without a recommendation
    bool operator==(const RecommendedSummary&) const = default;
};

// `idleDays` is the user's idle-days setting. `unfinishedRead`: the issue
// that says the report's read stopped short; a plan that then recommends
// nothing says the analysis could not read, and why, never that all is clean.
// `restoredSinceAnalysis`: an undo brought files back that the plan never
// saw, so the card says it does not know until the next analysis ends.
RecommendedSummary recommendedSummary(const CleanupPlan& plan, int idleDays,
                                      const std::optional<std::string>& unfinishedRead = std::nullopt,
                                      bool restoredSinceAnalysis = false);
// "<n> imagem(ns) sem container" and "cache de builds sem uso", joined by " e ".
std::string dockerSummary(const DockerRecommendation& docker);

// ---- growth card ----

// The entries that grew by at least 100 MiB, in the scanner's order.
std::vector<StorageGrowth> grownEntries(const std::vector<StorageGrowth>& growth);
inline constexpr std::size_t shownGrowthRows = 4;

struct FreeSpaceLine {
    std::string text;   // "Livre: <before> → <after>[ (±<bytes>)]"
    bool fell = false;  // free space fell by 100 MiB or more: shown in orange
    bool operator==(const FreeSpaceLine&) const = default;
};
// Nothing without a change or when the report's free bytes are unknown.
std::optional<FreeSpaceLine> freeSpaceLine(std::optional<std::int64_t> delta, std::int64_t freeNow);

// ---- more-space card ----

struct Heavyweight {
    std::string name;
    std::int64_t bytes = 0;
    bool operator==(const Heavyweight&) const = default;
};
// The known large developer folders (exact paths under `home`) that the
// report measured at 100 MiB or more, largest first, ties in table order.
std::vector<Heavyweight> heavyweights(const StorageReport& report, const std::string& home);
// Findings whose blocks are shared (Chrome's update copies), in report order.
std::vector<StorageFinding> chromeCopies(const StorageReport& report);
inline constexpr std::size_t shownBlockedGroups = 8;

// ---- largest locations ----

struct LocationBadge {
    std::string text;
    std::string tone;  // a Theme colour name; "secondary" for the grey ones
    bool operator==(const LocationBadge&) const = default;
};
LocationBadge locationBadge(const StorageFinding& finding);
inline constexpr std::size_t shownLargestLocations = 7;
// The first seven of the report's largest locations.
std::vector<StorageFinding> topLocations(const StorageReport& report);
// A bar's share of its region: bytes ÷ scale, where scale is the first
// row's bytes (at least 1); the 4-point minimum is the view's.
double barFraction(std::int64_t bytes, std::int64_t largest);

}  // namespace tidvane::ui::home
