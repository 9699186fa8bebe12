#pragma once

// The rules of the uninstaller screen that need no service: which installed
// apps a search keeps and in which order, which app the detail pane shows,
// and the texts built from sizes and alerts. Pure; any thread.

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/application_items.h"
#include "platform/uuid.h"

namespace tidvane::ui {

// How the app list is ordered. The text value is the segment's label.
enum class AppSortOption { size, name, lastUsed };

std::string_view rawValue(AppSortOption option);
// Only exactly "Tamanho", "Nome" or "Último uso".
std::optional<AppSortOption> appSortOptionFromRawValue(std::string_view text);
std::span<const AppSortOption> allAppSortOptions();

// The apps a search keeps, in the order the sort puts them, as positions in
// `apps`. A search of spaces and tabs only keeps every app; any other is
// looked for, whole and untrimmed, in the lower-cased name or identifier.
// The sorts are stable: size largest first, names in Brazilian Portuguese
// order ignoring case, last use most recent first with undated apps last.
std::vector<std::size_t> filteredApps(const std::vector<InstalledApp>& apps, const QString& searchText,
                                      AppSortOption sort);

// The selected app wherever it is in the whole list (a search may hide its
// row); otherwise the first kept app; none when nothing is kept.
const InstalledApp* activeApp(const std::vector<InstalledApp>& apps, const std::vector<std::size_t>& filtered,
                              const std::optional<platform::Uuid>& selected);

// The size of one item (the bundle or one file): its byte text when measured
// whole, "Não verificado" when nothing was measured, else "Ao menos <bytes>".
QString singleSizeText(std::int64_t bytes, bool complete);

// Each app's size issues followed by those of its files, in list order.
QStringList coverageIssues(const std::vector<InstalledApp>& apps);

// The lower-cased identifiers of running applications.
std::set<std::string> lowerCasedIdentifiers(const std::vector<std::string>& identifiers);

// The texts of one Trash watcher card.
struct TrashedAppAlertTexts {
    QString title;   // "Vigia da Lixeira: <app> foi apagado ..."
    QString detail;  // "Encontramos <n> restos (<size>) de <app> ..."
    QString button;  // "Limpar Restos (<size>)"
};
TrashedAppAlertTexts alertTexts(const TrashedAppAlert& alert);

}  // namespace tidvane::ui
