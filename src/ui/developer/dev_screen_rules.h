#pragma once

// What the developer screen's frame says around its list: the header's badge
// and button, the three summary tiles, the banner of space held by open apps,
// the cleanup bar and the message of a filter that lists nothing. Plain
// functions over counts and texts the view model computes, so each text can
// be checked without a service.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/cleanup_plan.h"
#include "model/storage_finding.h"
#include "ui/developer/dev_junk_rules.h"

namespace tidvane::ui {

// The bytes of a list of findings: a folder and what lies inside it count
// once, shared blocks not at all.
std::int64_t findingsBytes(std::span<const StorageFinding* const> findings);
// Their byte text; a total below 1 reads "0 MB".
QString findingsByteText(std::span<const StorageFinding* const> findings);

struct DevHeader {
    std::optional<QString> badge;  // none before the first analysis
    QString actionTitle;
    bool showsFirstRun = false;  // the first-run state instead of the list
    bool operator==(const DevHeader&) const = default;
};
// `analysed`: an analysis finished in this run of the app.
DevHeader devHeader(bool analysed, bool scanning, const QString& availableBytes);

// The section's sidebar badge sums the cleanup plan of the whole report
// (`planBytes`), the header's measurement only what this screen can remove
// (`availableBytes`): when both are shown and differ, the line under the
// header that names the badge's figure and says what each counts.
std::optional<QString> sidebarFigureNote(bool analysed, std::int64_t planBytes, std::int64_t availableBytes);

enum class DevTileKind { recommended, available, selected };
struct DevTile {
    DevTileKind kind = DevTileKind::recommended;
    QString badge;
    QString title;
    QString value;
    QString caption;
    QString color;  // a Theme colour name
    bool operator==(const DevTile&) const = default;
};
struct DevListFigures {
    int count = 0;
    QString bytes;  // findingsByteText of the list
};
std::array<DevTile, 3> summaryTiles(int idleDays, const DevListFigures& safeAvailable,
                                    const DevListFigures& available, const DevListFigures& chosen);

struct DevCleanupBar {
    QString title;
    QString detail;
    QString buttonTitle;
    bool enabled = false;  // the button and its keyboard shortcut
    bool operator==(const DevCleanupBar&) const = default;
};
DevCleanupBar cleanupBar(const DevListFigures& chosen, bool cleaning, const QString& progress, bool busy);

// The banner of space held by open apps; nothing without blocked groups.
struct DevBlockedBanner {
    QString total;  // all groups
    QString list;   // the first four, "<owner> (<bytes>)" joined by ", "
    bool operator==(const DevBlockedBanner&) const = default;
    // The sentence with the total in bold, as rich text; owner names are
    // process names, so they are escaped.
    QString richText() const;
};
std::optional<DevBlockedBanner> blockedBanner(const std::vector<BlockedGroup>& groups);

struct DevEmptyMessage {
    QString title;
    QString symbol;
    QString description;
    bool operator==(const DevEmptyMessage&) const = default;
};
// Nothing unless analysed, nothing is listed, the pill is not "Pesos
// pesados" and no analysis runs.
std::optional<DevEmptyMessage> emptyFilterMessage(bool analysed, bool nothingVisible, DevFilterPill pill,
                                                  bool scanning, const QString& search);
// Under "Pesos pesados" the groups give way to the panel: when the panel has
// nothing to show (it is absent, or holds only a VM of 0 bytes), this says
// so instead of a blank list. Nothing unless analysed and no analysis runs.
std::optional<DevEmptyMessage> emptyHeavyweightsMessage(bool analysed, bool panelHasContent, bool scanning);

}  // namespace tidvane::ui
