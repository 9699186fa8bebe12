/*
 * Turns the scanner's installed apps and Trash alerts into the order, selection and wording the
 * uninstaller screen shows. The list is handled as positions into the caller's vector:
 * filteredApps produces them and activeApp falls back to the first one, so both calls need the
 * same, unchanged vector. Labels and sort options are converted both ways through one constant
 * table. Nothing is kept between calls.
 */
#include "ui/uninstaller/uninstaller_rules.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>

#include "platform/unicode.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

namespace {

// The view points at a string literal, so a label handed out by rawValue stays valid for the whole
// run.
struct SortRow {
    AppSortOption value;
    std::string_view text;
};
constexpr std::array<SortRow, 3> kSortOptions{{
    {AppSortOption::size, "Tamanho"},
    {AppSortOption::name, "Nome"},
    {AppSortOption::lastUsed, "Último uso"},
}};
// Kept apart from the label table: a new option needs an entry in both, and a case in the switch
// of filteredApps.
constexpr std::array<AppSortOption, 3> kAllSortOptions{AppSortOption::size, AppSortOption::name,
                                                       AppSortOption::lastUsed};

// An empty text counts as blank, because all_of over no characters is true. Other white space,
// such as a line break, counts as something to search for.
bool isBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

}  // namespace

std::string_view rawValue(AppSortOption option) {
    for (const auto& row : kSortOptions)
        if (row.value == option) return row.text;
    // A value outside the table gives an empty view, not a failure.
    return {};
}

std::optional<AppSortOption> appSortOptionFromRawValue(std::string_view text) {
    for (const auto& row : kSortOptions)
        if (row.text == text) return row.value;
    return std::nullopt;
}

std::span<const AppSortOption> allAppSortOptions() { return kAllSortOptions; }

std::vector<std::size_t> filteredApps(const std::vector<InstalledApp>& apps, const QString& searchText,
                                      AppSortOption sort) {
    std::vector<std::size_t> kept;
    kept.reserve(apps.size());
    // Only the test for an empty search is trimmed: "Code " still looks for the space.
    const bool everything = isBlank(searchText);
    // Both sides are lower-cased, so "CODE" finds "Code"; accents still count, so "video" does not
    // find "Vídeo".
    const QString needle = searchText.toLower();
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (everything || QString::fromStdString(apps[i].name).toLower().contains(needle) ||
            QString::fromStdString(apps[i].bundleIdentifier).toLower().contains(needle)) {
            kept.push_back(i);
        }
    }

    // The sorts move only positions and start from list order, which therefore decides ties: sizes
    // 5, 9, 9 give positions 1, 2, 0.
    switch (sort) {
        case AppSortOption::size: {
            std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
                return apps[a].totalSizeBytes() > apps[b].totalSizeBytes();
            });
            break;
        }
        case AppSortOption::name: {
            QCollator collator{QLocale(QLocale::Portuguese, QLocale::Brazil)};
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            // Indexed by position in the whole list, so the comparison can look names up directly
            // and each is converted once. Slots of apps the search dropped stay empty and are
            // never read.
            std::vector<QString> names(apps.size());
            for (std::size_t i : kept) names[i] = QString::fromStdString(apps[i].name);
            std::stable_sort(kept.begin(), kept.end(),
                             [&](std::size_t a, std::size_t b) { return collator.compare(names[a], names[b]) < 0; });
            break;
        }
        case AppSortOption::lastUsed: {
            // An app never used counts as used at the start of time: last.
            std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
                const auto& first = apps[a].lastUsedDate;
                const auto& second = apps[b].lastUsedDate;
                // The first date must be tested first: two undated apps then compare as equal in
                // both directions. With the tests swapped each would come before the other, which
                // stable_sort does not allow.
                if (!first) return false;
                if (!second) return true;
                return *first > *second;
            });
            break;
        }
    }
    return kept;
}

// The pointer leads into `apps` and is good only until that vector changes. A selected identifier
// that is no longer listed is treated like no selection.
const InstalledApp* activeApp(const std::vector<InstalledApp>& apps, const std::vector<std::size_t>& filtered,
                              const std::optional<platform::Uuid>& selected) {
    if (selected) {
        const auto found =
            std::find_if(apps.begin(), apps.end(), [&](const InstalledApp& app) { return app.id == *selected; });
        if (found != apps.end()) return &*found;
    }
    if (filtered.empty()) return nullptr;
    return &apps[filtered.front()];
}

// Zero bytes measured whole are a real size and get their byte text; only an incomplete zero reads
// "Não verificado".
QString singleSizeText(std::int64_t bytes, bool complete) {
    if (complete) return byteText(bytes);
    if (bytes == 0) return QStringLiteral("Não verificado");
    return QStringLiteral("Ao menos ") + byteText(bytes);
}

QStringList coverageIssues(const std::vector<InstalledApp>& apps) {
    QStringList issues;
    for (const auto& app : apps) {
        for (const auto& issue : app.sizeIssues) issues << QString::fromStdString(issue);
        for (const auto& file : app.relatedFiles)
            for (const auto& issue : file.sizeIssues) issues << QString::fromStdString(issue);
    }
    return issues;
}

// Empty identifiers are dropped, and ones that differ only in case become one entry.
std::set<std::string> lowerCasedIdentifiers(const std::vector<std::string>& identifiers) {
    std::set<std::string> lowered;
    for (const auto& identifier : identifiers)
        if (!identifier.empty()) lowered.insert(platform::toLower(identifier));
    return lowered;
}

// With one file the detail says "resto" and "ficou", otherwise "restos" and "ficaram". Its four
// values go into a single arg call, so an app name that itself contains "%1" is not filled in
// again.
TrashedAppAlertTexts alertTexts(const TrashedAppAlert& alert) {
    const QString name = QString::fromStdString(alert.appName);
    const QString size = byteText(alert.totalLeftoversBytes());
    const auto count = static_cast<qint64>(alert.leftoverFiles.size());
    return {
        .title = QStringLiteral("Vigia da Lixeira: %1 foi apagado no gerenciador de arquivos!").arg(name),
        .detail = QStringLiteral("Encontramos %1 (%2) de %3 que %4 para trás.")
                      .arg(amountOf(count, {"resto", "restos"}), size, name,
                           count == 1 ? QStringLiteral("ficou") : QStringLiteral("ficaram")),
        .button = QStringLiteral("Limpar Restos (%1)").arg(size),
    };
}

}  // namespace tidvane::ui
