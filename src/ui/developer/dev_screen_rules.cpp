/*
 * Turns figures and flags into the texts, colours and enabled states of the developer screen. The
 * functions keep no state and read neither the clock nor the report: the caller passes in all they
 * need. Sizes of findings go through findingsBytes() before they become text, which keeps nested
 * paths from counting twice. Where a function returns an optional, an empty one means that nothing
 * is to be shown.
 */
#include "dev_screen_rules.h"

#include <QStringList>

#include "model/cleanup_plan.h"
#include "model/finding_presentation.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/texts.h"
#include "ui/shell/menu_bar_label.h"

namespace tidvane::ui {

// Sums the outermost findings only, since a folder's size already covers what lies inside it: /a
// with 10 GB and /a/b with 4 GB give 10 GB, not 14. An empty list gives 0.
std::int64_t findingsBytes(std::span<const StorageFinding* const> findings) {
    std::int64_t total = 0;
    for (const StorageFinding* finding : path_nesting::outermost(findings))
        total += measuredBytesOf(*finding);
    return total;
}

QString findingsByteText(std::span<const StorageFinding* const> findings) {
    return byteText(findingsBytes(findings));
}

// In the title a running scan wins over an earlier analysis, so a repeated one reads "Analisando…"
// while the badge still shows the available figure. The first-run state needs both flags to be
// false.
DevHeader devHeader(bool analysed, bool scanning, const QString& availableBytes) {
    DevHeader header;
    if (analysed) header.badge = availableBytes;
    header.actionTitle = scanning   ? QStringLiteral("Analisando…")
                         : analysed ? QStringLiteral("Analisar de novo")
                                    : QStringLiteral("Analisar agora");
    header.showsFirstRun = !analysed && !scanning;
    return header;
}

// The note explains why two figures differ, so equal ones need none: 5 GB in the plan against 5 GB
// available gives nothing, 5 GB against 3 GB gives a note that names the 5.
std::optional<QString> sidebarFigureNote(bool analysed, std::int64_t planBytes, std::int64_t availableBytes) {
    // The badge is drawn only from 1 byte on.
    if (!analysed || planBytes < 1 || planBytes == availableBytes) return std::nullopt;
    return QStringLiteral(
               "A medição conta só o que esta tela pode remover. Os %1 na barra lateral somam tudo o que a "
               "análise sugere limpar, em todas as seções.")
        .arg(MenuBarLabel::compact(planBytes));
}

// All three tiles are returned whatever the counts. At zero the first and the last swap their
// invitation to tap for a plain statement.
std::array<DevTile, 3> summaryTiles(int idleDays, const DevListFigures& safeAvailable,
                                    const DevListFigures& available, const DevListFigures& chosen) {
    return {{
        {.kind = DevTileKind::recommended,
         .badge = QStringLiteral("RECOMENDADO"),
         .title = QStringLiteral("Seguros e parados há %1+ dias").arg(idleDays),
         .value = safeAvailable.bytes,
         .caption = safeAvailable.count == 0
                        ? QStringLiteral("Nada pendente")
                        : QStringLiteral("Toque para marcar ") + amountOf(safeAvailable.count, {"item", "itens"}),
         .color = QStringLiteral("green")},
        {.kind = DevTileKind::available,
         .badge = QStringLiteral("DISPONÍVEL"),
         .title = QStringLiteral("Tudo o que pode ser removido"),
         .value = available.bytes,
         .caption = amountOf(available.count, {"item", "itens"}) + QStringLiteral(" · toque para marcar todos"),
         .color = QStringLiteral("orange")},
        {.kind = DevTileKind::selected,
         .badge = QStringLiteral("SELECIONADO"),
         .title = QStringLiteral("Pronto para limpar"),
         .value = chosen.bytes,
         .caption = chosen.count == 0 ? QStringLiteral("Nenhum item marcado")
                                      : amountOf(chosen.count, {"item", "itens"}) + QStringLiteral(" · toque para revisar"),
         .color = QStringLiteral("blue")},
    }};
}

// `cleaning` changes only the detail line. The button depends on the count and on `busy`, so the
// caller must pass `busy` as true during a cleanup to have it disabled.
DevCleanupBar cleanupBar(const DevListFigures& chosen, bool cleaning, const QString& progress, bool busy) {
    DevCleanupBar bar;
    if (chosen.count == 0)
        bar.title = QStringLiteral("Marque itens na lista ou use \"Marcar recomendados\"");
    else
        bar.title = amountOf(chosen.count, {"item marcado", "itens marcados"}) + QStringLiteral(" · ") + chosen.bytes;
    bar.detail = cleaning ? progress
                          : QStringLiteral("Na confirmação você escolhe entre apagar agora ou mover para a Lixeira.");
    bar.buttonTitle = chosen.count == 0 ? QStringLiteral("Limpar seleção") : QStringLiteral("Limpar ") + chosen.bytes;
    bar.enabled = chosen.count > 0 && !busy;
    return bar;
}

// The texts land in rich text, so they are escaped: an owner called "A<b>" would otherwise be read
// as markup. Passing both to one arg() call fills the places in a single pass, so a "%2" inside
// the first text is not taken for a placeholder.
QString DevBlockedBanner::richText() const {
    return QStringLiteral("<b>%1</b> presos por apps abertos: %2. Feche o app e analise de novo.")
        .arg(total.toHtmlEscaped(), list.toHtmlEscaped());
}

std::optional<DevBlockedBanner> blockedBanner(const std::vector<BlockedGroup>& groups) {
    if (groups.empty()) return std::nullopt;
    std::int64_t total = 0;
    QStringList listed;
    for (const BlockedGroup& group : groups) {
        total += group.bytes;
        // Only the first four groups are named, in the order given, but all of them count in the
        // total: six groups of 1 GB show a total of 6 GB and four names.
        if (listed.size() < 4)
            listed << QStringLiteral("%1 (%2)").arg(QString::fromStdString(group.owner),
                                                    byteText(group.bytes));
    }
    return DevBlockedBanner{.total = byteText(total), .list = listed.join(QStringLiteral(", "))};
}

std::optional<DevEmptyMessage> emptyFilterMessage(bool analysed, bool nothingVisible, DevFilterPill pill,
                                                  bool scanning, const QString& search) {
    // Before an analysis and during a scan an empty list says nothing about the filter, so no
    // message appears. The heavyweights pill is left to emptyHeavyweightsMessage().
    if (!analysed || !nothingVisible || pill == DevFilterPill::heavyweights || scanning) return std::nullopt;
    // A search term decides the message even when a pill narrows the list as well.
    if (!search.isEmpty())
        return DevEmptyMessage{.title = QStringLiteral("Nenhum resultado para '%1'").arg(search),
                               .symbol = fromUtf8(symbolName("magnifyingglass")),
                               .description = QStringLiteral("Tente outro termo de busca.")};
    return DevEmptyMessage{
        .title = QStringLiteral("Nenhum item neste filtro"),
        .symbol = fromUtf8(symbolName("checkmark.seal")),
        .description = QStringLiteral(
            "Escolha outro filtro ou ative \"Protegidos e em uso\" para ver o que está bloqueado.")};
}

std::optional<DevEmptyMessage> emptyHeavyweightsMessage(bool analysed, bool panelHasContent, bool scanning) {
    if (!analysed || panelHasContent || scanning) return std::nullopt;
    return DevEmptyMessage{.title = QStringLiteral("Nenhum peso pesado encontrado"),
                           .symbol = fromUtf8(symbolName("checkmark.seal")),
                           .description = QStringLiteral(
                               "A última análise não encontrou emuladores Android nem um Docker Engine "
                               "local.")};
}

}  // namespace tidvane::ui
