#pragma once

// The rules of the full inventory screen as plain functions: which findings
// the tool filter and the search let through, in which review group each
// sits, which can be ticked, what counts as chosen, which developer
// resources are listed, and the texts of the bottom bar. The view model runs
// them again on each change of the report, the never-clean list or its view
// state; the benchmark and the tests run them without Qt's object machinery.

#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/development_resource.h"
#include "model/finding_presentation.h"
#include "model/storage_finding.h"

namespace tidvane::ui {

// A finding with what stays fixed while the report does: its tool (the home
// folder does not change), its review group, and the texts the search reads.
struct InventoryFinding {
    const StorageFinding* finding = nullptr;
    std::optional<StorageEnvironment> environment;
    ReviewGroup group = ReviewGroup::unknown;
    QString key;  // the path as stored: the selection key
    QString title;
    // Case-folded once per report, so that a keystroke folds only the search.
    QString foldedTitle;
    QString foldedKey;
};
// Every finding of the report, in report order.
std::vector<InventoryFinding> inventoryFindings(std::span<const StorageFinding> findings,
                                                const std::string& home);

// An incomplete measurement is unknown whatever the disposition; otherwise
// candidate → recommended, review → attention, in use and protected →
// preserved, unverified → unknown.
ReviewGroup reviewGroupOf(const StorageFinding& finding);

struct InventoryViewState {
    std::optional<StorageEnvironment> environment;  // none: every tool
    QString search;
    QSet<QString> selection;
    std::set<ReviewGroup> expanded{ReviewGroup::recommended, ReviewGroup::attention, ReviewGroup::unknown};
};

// A finding of tool `environment` passes `filter`: no filter, the same tool,
// or "Outras ferramentas" for a finding of no tool at all.
bool passesTool(std::optional<StorageEnvironment> filter, std::optional<StorageEnvironment> environment);
// Case-insensitive containment of `search` (untrimmed) in `folded`, a
// case-folded text; an empty search passes everything.
bool containsSearch(const QString& folded, const QString& search);

// Every list as indexes into the findings handed to evaluate(), in report order.
struct InventoryRules {
    std::vector<int> items;
    std::array<std::vector<int>, 4> members;  // by ReviewGroup value
    std::vector<int> chosen;
};
// Where `group` sits in `members`.
inline std::size_t slot(ReviewGroup group) { return static_cast<std::size_t>(group); }
// `selectable` holds isReviewable of each finding, read once per report and
// per change of the never-clean list.
InventoryRules evaluate(const std::vector<InventoryFinding>& findings, const std::vector<bool>& selectable,
                        const InventoryViewState& state);

// "Selecionar recomendados deste filtro": the selection with the listed
// candidates that can be ticked added.
QSet<QString> withRecommendedOfFilter(QSet<QString> selection, const std::vector<InventoryFinding>& findings,
                                      const std::vector<bool>& selectable, const InventoryRules& rules);
// A row's checkbox switched to `on`: only a selectable finding goes in.
QSet<QString> switchCheck(QSet<QString> selection, const QString& key, bool selectable, bool on);

// The developer resources the tool filter and the search let through, in order.
std::vector<DevelopmentResource> developmentItems(const std::vector<DevelopmentResource>& resources,
                                                  std::optional<StorageEnvironment> environment,
                                                  const QString& search);

// "1 item selecionado", "<n> itens selecionados".
QString selectedCountText(int count);
// "Revisar 1 item", "Revisar <n> itens".
QString reviewButtonTitle(int count);
// "Recomendados para revisão · <n>".
QString groupHeaderText(ReviewGroup group, int members);

}  // namespace tidvane::ui
