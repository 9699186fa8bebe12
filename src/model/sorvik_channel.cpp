/*
 * Keeps the fixed texts, symbol, colour and shortcut key of the app's sections in one compile-time
 * table, one row per section. The accessors look up a section's row and return a single column of
 * it, while the conversion from a raw value goes the other way and uses the number directly as a
 * row index. That works only while the rows stand in the order of the enum, which is checked when
 * the program is built. Nothing here changes at run time.
 */
#include "model/sorvik_channel.h"

#include "model/enum_table.h"

namespace tidvane {
namespace {

// The text columns are views of string literals, so what the accessors return stays valid for the
// whole run.
struct ChannelRow {
    SorvikChannel value;
    std::string_view title;
    std::string_view subtitle;
    std::string_view symbol;
    SystemColor accentColor;
    char shortcutKey;
};

using C = SorvikChannel;
using Color = SystemColor;

// The size is written out, so a new section needs both a new row and a higher count. With a count
// too high, the spare rows would be zero-filled and carry the value of home with empty texts. In
// the first ten rows the shortcut digit equals the raw value; the last three use letters, and a
// new key must differ from all of these.
constexpr std::array<ChannelRow, 13> kChannels{{
    {C::home, "Visão geral", "Quanto espaço há, o que dá para liberar agora e onde está o resto", "sparkles",
     Color::blue, '0'},
    {C::systemJunk, "Lixo do Sistema",
     "Caches de apps, logs, npm, pnpm, bun, Cargo e Gradle",
     "internaldrive.trianglebadge.exclamationmark", Color::orange, '1'},
    {C::diskMap, "Mapa do Disco", "Mapa visual do seu disco em anéis interativos por nível de pasta",
     "circle.hexagongrid.fill", Color::cyan, '2'},
    {C::largeAndOld, "Grandes e Antigos", "Arquivos enormes e esquecidos filtrados por tipo e idade",
     "doc.badge.clock", Color::purple, '3'},
    {C::uninstaller, "Desinstalador",
     "Desinstale apps junto com tudo o que eles espalharam (suporta arrastar e soltar)",
     "square.stack.3d.up.slash.fill", Color::red, '4'},
    {C::leftovers, "Restos de Apps", "Arquivos órfãos deixados por apps que você já apagou",
     "puzzlepiece.extension.fill", Color::indigo, '5'},
    {C::trash, "Lixeira", "O que está na Lixeira ainda ocupa o disco; esvazie para liberar", "trash.fill",
     Color::pink, '6'},
    {C::appUpdater, "Atualizador de Apps", "Atualizações em 1 clique via Flatpak",
     "arrow.triangle.2.circlepath.circle.fill", Color::green, '7'},
    {C::devAndAI, "Dev, IA & Projetos",
     "Android, projetos, agentes de IA, pacotes e Docker, agrupados por ferramenta",
     "hammer.circle.fill", Color::mint, '8'},
    {C::startupItems, "Inicialização & Serviços",
     "Gerencie entradas de início automático e serviços que iniciam junto com o computador", "bolt.horizontal.circle.fill",
     Color::yellow, '9'},
    {C::duplicates, "Arquivos Duplicados", "Compare arquivos idênticos e escolha quais cópias manter",
     "doc.on.doc.fill", Color::teal, 'd'},
    {C::developerStorage, "Inventário completo",
     "Inspecione todos os itens do catálogo, incluindo dados preservados", "checklist", Color::cyan, 'e'},
    {C::history, "Histórico", "Acompanhe o crescimento, os resultados e as opções de restauração",
     "clock.arrow.circlepath", Color::blue, 'h'},
}};
// Guards the lookup by position in sorvikChannelFromRawValue: two swapped rows would turn a raw
// value into the wrong section.
static_assert(enum_table::inDeclarationOrder(kChannels));
constexpr auto kAllChannels = enum_table::casesOf(kChannels);

}  // namespace

std::string_view title(SorvikChannel channel) { return enum_table::rowOf(kChannels, channel).title; }
std::string_view subtitle(SorvikChannel channel) { return enum_table::rowOf(kChannels, channel).subtitle; }
std::string_view symbol(SorvikChannel channel) { return enum_table::rowOf(kChannels, channel).symbol; }
SystemColor accentColor(SorvikChannel channel) { return enum_table::rowOf(kChannels, channel).accentColor; }
char shortcutKey(SorvikChannel channel) { return enum_table::rowOf(kChannels, channel).shortcutKey; }

// Both bounds are tested before the cast, since a negative number would become a huge index. With
// 13 rows, 12 gives history, while 13 and -1 give nullopt.
std::optional<SorvikChannel> sorvikChannelFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int>(kChannels.size())) return std::nullopt;
    return kChannels[static_cast<std::size_t>(rawValue)].value;
}

std::span<const SorvikChannel> allSorvikChannels() { return kAllChannels; }

}  // namespace tidvane
