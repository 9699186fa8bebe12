#pragma once

// The rules of the developer screen as plain functions: which findings are
// selectable, listed, chosen, in which group and order, and what the group
// header and the finding row say about them. The view model runs them again
// on every change of the report, the never-clean list or its view state; the
// benchmark and the tests run them without Qt's object machinery.

#include <QSet>
#include <QString>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/finding_presentation.h"
#include "model/storage_finding.h"
#include "platform/date.h"

namespace tidvane::ui {

// The pill bar's filters, in bar order; the label is the text value.
enum class DevFilterPill { all, safe, projects, ai, mobile, packages, heavyweights };
QString label(DevFilterPill pill);
std::optional<DevFilterPill> devFilterPillFromLabel(const QString& label);
std::span<const DevFilterPill> allDevFilterPills();

// How a group presents itself; `color` names a Theme colour.
struct DevGroupLook {
    const char* title;
    const char* subtitle;
    const char* symbol;
    const char* color;
};
const DevGroupLook& look(DeveloperJunkGroup group);

// A developer finding with what stays fixed while the report does: its group
// (the home folder does not change) and the texts the search reads.
// The content modification date of a path (a link itself, not its target).
using FileDateReader = std::function<std::optional<platform::Date>(const std::string& path)>;

struct DevFinding {
    const StorageFinding* finding = nullptr;
    DeveloperJunkGroup group = DeveloperJunkGroup::xcode;
    QString key;  // the path as stored: the selection key
    QString title;
    QString reason;
    // The three texts the search reads, case-folded once per report so that
    // each keystroke compares folded texts without folding them again.
    QString foldedTitle;
    QString foldedKey;
    QString foldedReason;
    // When its path last changed, read once per report where the analysis
    // gave no idle days and it is no project artifact (whose idle age is its
    // project's): the row's "Alterado hoje" and the "Recomendados" pill both
    // read this one date, so they never disagree.
    std::optional<platform::Date> modified;
};
// The report's developer findings, in report order, with the dates
// `modified` reads (none without a reader).
std::vector<DevFinding> developerFindings(std::span<const StorageFinding> findings, const std::string& home,
                                          const FileDateReader& modified = {});

// Whole days since the finding last changed: the analysis's idle days when it
// gave them, else the days since `modified` (truncated); none when neither is known.
std::optional<std::int64_t> daysUnchanged(const StorageFinding& finding,
                                          const std::optional<platform::Date>& modified, platform::Date now);

struct DevViewState {
    QSet<QString> selection;
    std::set<DeveloperJunkGroup> expanded{
        DeveloperJunkGroup::xcode,    DeveloperJunkGroup::android, DeveloperJunkGroup::claude,
        DeveloperJunkGroup::codex,    DeveloperJunkGroup::otherAI, DeveloperJunkGroup::projects,
        DeveloperJunkGroup::packages, DeveloperJunkGroup::editors, DeveloperJunkGroup::models};
    // Groups the user closed while a search or a pill opens every group:
    // they stay closed until the search or the pill changes.
    std::set<DeveloperJunkGroup> collapsed;
    QString search;
    bool showBlocked = false;
    DevFilterPill activeFilter = DevFilterPill::all;
};

// The reviewable rule of every screen: category or explicit consequence,
// complete, candidate or review, identity known, neither in nor holding a
// never-clean folder (read now).
bool isSelectable(const StorageFinding& finding);

// Every list as indexes into the findings handed to evaluate().
struct DevRules {
    std::vector<bool> selectable;
    std::vector<std::optional<CleanupTier>> tiers;
    std::vector<int> available;
    // The available findings of a safe tier unchanged for at least the idle
    // days: what "Recomendados" lists and the RECOMENDADO tile marks.
    std::vector<int> safeAvailable;
    std::vector<int> chosen;
    std::vector<int> visible;
    std::array<DeveloperJunkGroup, developerJunkGroupCount> groupsBySize{};
    // By group (its enum value): rows largest first, report order on ties.
    std::array<std::vector<int>, developerJunkGroupCount> rows;
    // measuredBytes of the selectable rows, raised to 1: the share bar's 100 %.
    std::array<std::int64_t, developerJunkGroupCount> groupTotal{};
    // measuredBytes of the selectable rows as the header shows them (0 allowed).
    std::array<std::int64_t, developerJunkGroupCount> selectableBytes{};
    std::array<bool, developerJunkGroupCount> open{};
    bool showsHeavyweights = true;
};
// Where `group` sits in the arrays above.
inline std::size_t slot(DeveloperJunkGroup group) { return static_cast<std::size_t>(group); }

// Reads the idle days and the never-clean list now; `now` ages the dates.
DevRules evaluate(const std::vector<DevFinding>& findings, const DevViewState& state,
                  platform::Date now = platform::now());

// The keys of `available` still in `selection`: what survives a new report or
// a newly protected folder.
QSet<QString> keepAvailable(const QSet<QString>& selection, const std::vector<DevFinding>& findings,
                            const DevRules& rules);

// ---- the group header ----
struct DevHeaderCount {
    QString text;
    bool highlighted = false;  // blue: something is marked
};
// k marked of n selectable, `items` listed in the group.
DevHeaderCount headerCount(int marked, int selectableCount, int items);
// The selection after the header's checkbox switched to `on`.
QSet<QString> switchHeader(QSet<QString> selection, const QStringList& selectableKeys, bool on);

// ---- the finding row ----
struct DevBadge {
    QString text;
    QString color;  // a Theme colour name; "secondary" for the system's secondary colour
    bool operator==(const DevBadge&) const = default;
};
DevBadge badge(const StorageFinding& finding, std::optional<CleanupTier> tier, bool selectable);

std::optional<QString> inactivityBadge(const StorageFinding& finding, const FileDateReader& modified,
                                       platform::Date now);

// "1,5 GB", "≥ 1,5 GB" for a partial measurement, "Desconhecido" when nothing was measured.
QString sizeText(const StorageMeasurement& measurement);
// The share of the group total, at least 0.03 and at most 1.
double share(std::int64_t bytes, std::int64_t groupTotal);
// The selection after the row's checkbox switched to `on`.
QSet<QString> switchRow(QSet<QString> selection, const QString& key, bool selectable, bool on);

// The row's context menu: maps of {kind: "reveal" | "divider" | "protect", text, path}.
QVariantList contextMenu(const StorageFinding& finding);

}  // namespace tidvane::ui
