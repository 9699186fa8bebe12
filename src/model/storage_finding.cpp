/*
 * Holds the fixed texts and flags of three enums: the verdict on a finding, the way of removing it
 * and the kind of junk it is. Each enum has its own compile-time table, from which its accessors
 * read one column and its parser searches a text column to get back to the enum value. The lists
 * of all cases are derived from the same tables, so a case and its texts are kept in one place.
 */
#include "model/storage_finding.h"

#include <sys/stat.h>

#include <array>

#include "model/enum_table.h"

namespace tidvane {
namespace {

// There is no separate raw text here: the title is also what storageDispositionFromTitle looks up.
struct DispositionRow {
    StorageDisposition value;
    std::string_view title;
    bool allowsSelection;
};

// Only candidate and review may be selected. An unverified finding may not, and since that is the
// default disposition of a StorageFinding, one that was never judged cannot be ticked.
constexpr std::array<DispositionRow, 5> kDispositions{{
    {StorageDisposition::candidate, "Candidato à limpeza", true},
    {StorageDisposition::review, "Revisar", true},
    {StorageDisposition::inUse, "Em uso", false},
    {StorageDisposition::protected_, "Dados preservados", false},
    {StorageDisposition::unverified, "Não verificado", false},
}};
// The row order must follow the enum, and kAllDispositions takes its order from these rows.
static_assert(enum_table::inDeclarationOrder(kDispositions));
constexpr auto kAllDispositions = enum_table::casesOf(kDispositions);

// Unlike the other two tables, this one keeps the text value apart from the title, so the title
// can be reworded without changing what removalModeFromRawValue accepts.
struct RemovalModeRow {
    RemovalMode value;
    std::string_view rawValue;
    std::string_view title;
    std::string_view subtitle;
};

constexpr std::array<RemovalModeRow, 2> kRemovalModes{{
    {RemovalMode::trash, "trash", "Mover para a Lixeira",
     "Dá para recuperar tudo na Lixeira até você esvaziá-la."},
    {RemovalMode::permanent, "permanent", "Apagar permanentemente",
     "Os itens não passam pela Lixeira e pedem para segurar o botão por 1s."},
}};
static_assert(enum_table::inDeclarationOrder(kRemovalModes));
constexpr auto kAllRemovalModes = enum_table::casesOf(kRemovalModes);

// The title doubles as the category's text value, so rewording one also changes what
// junkCategoryFromTitle recognises, and two rows must not share a title.
struct JunkCategoryRow {
    JunkCategory value;
    std::string_view title;
    std::string_view symbol;
    std::string_view description;
    bool selectedByDefault;
};

// The last column is the default selection. It is off for dotCache, browserClones, installers,
// aiTools and projectArtifacts, whose descriptions mostly warn of something to weigh first, such
// as downloaded models or shared blocks, and on for the other six. A new category needs a row at
// its place in the enum and a higher count than 11.
constexpr std::array<JunkCategoryRow, 11> kJunkCategories{{
    {JunkCategory::userCaches, "Caches do usuário", "memorychip",
     "Arquivos temporários que os apps recriam quando precisam.", true},
    {JunkCategory::userLogs, "Logs do usuário", "doc.text.magnifyingglass",
     "Registros de atividade e relatórios de falhas dos apps.", true},
    {JunkCategory::xcode, "Lixo do Xcode", "hammer.fill",
     "DerivedData, símbolos de dispositivos e caches do simulador.", true},
    {JunkCategory::devCaches, "Caches de desenvolvimento", "terminal.fill",
     "Caches de gerenciadores de pacotes: npm, pnpm, Bun, Gradle, Cargo.", true},
    {JunkCategory::dotCache, "Outros caches (~/.cache)", "folder.badge.questionmark",
     "Caches de ferramentas de linha de comando. Pode incluir modelos baixados, então revise antes.", false},
    {JunkCategory::incompleteDownloads, "Downloads incompletos", "arrow.down.circle.dotted",
     "Downloads interrompidos que ficaram na pasta Downloads.", true},
    {JunkCategory::browserClones, "Cópias temporárias do Chrome", "doc.on.doc",
     "Cópias do aplicativo; blocos podem ser compartilhados.", false},
    {JunkCategory::installers, "Instaladores", "opticaldisc",
     "Pacotes baixados que exigem revisão antes da remoção.", false},
    {JunkCategory::aiTools, "Ferramentas de IA", "brain.head.profile",
     "Temporários, logs e sessões antigas de Claude Code, Codex e outros agentes.", false},
    {JunkCategory::editorCaches, "Caches de editores", "chevron.left.forwardslash.chevron.right",
     "Caches e logs de VS Code, Cursor, Windsurf e editores semelhantes.", true},
    {JunkCategory::projectArtifacts, "Artefatos de projetos", "shippingbox.fill",
     "node_modules, builds e Pods ignorados pelo Git; recriados no próximo install ou build.", false},
}};
static_assert(enum_table::inDeclarationOrder(kJunkCategories));
constexpr auto kAllJunkCategories = enum_table::casesOf(kJunkCategories);

}  // namespace

std::string_view title(StorageDisposition disposition) {
    return enum_table::rowOf(kDispositions, disposition).title;
}

bool allowsSelection(StorageDisposition disposition) {
    return enum_table::rowOf(kDispositions, disposition).allowsSelection;
}

// The member pointer names the column to search, here the displayed Portuguese title, accents
// included: "Revisar" gives review.
std::optional<StorageDisposition> storageDispositionFromTitle(std::string_view title) {
    return enum_table::parse(kDispositions, &DispositionRow::title, title);
}

std::span<const StorageDisposition> allStorageDispositions() { return kAllDispositions; }

std::string_view rawValue(RemovalMode mode) { return enum_table::rowOf(kRemovalModes, mode).rawValue; }
std::string_view title(RemovalMode mode) { return enum_table::rowOf(kRemovalModes, mode).title; }
std::string_view subtitle(RemovalMode mode) { return enum_table::rowOf(kRemovalModes, mode).subtitle; }

// Searches the rawValue column, so "trash" is the text for RemovalMode::trash and the displayed
// title is not.
std::optional<RemovalMode> removalModeFromRawValue(std::string_view text) {
    return enum_table::parse(kRemovalModes, &RemovalModeRow::rawValue, text);
}

std::span<const RemovalMode> allRemovalModes() { return kAllRemovalModes; }

std::string_view title(JunkCategory category) { return enum_table::rowOf(kJunkCategories, category).title; }
std::string_view symbol(JunkCategory category) { return enum_table::rowOf(kJunkCategories, category).symbol; }

std::string_view description(JunkCategory category) {
    return enum_table::rowOf(kJunkCategories, category).description;
}

// This is a default for the category as a whole; it looks at no finding, so a finding's
// disposition has to be asked separately through allowsSelection.
bool selectedByDefault(JunkCategory category) {
    return enum_table::rowOf(kJunkCategories, category).selectedByDefault;
}

std::optional<JunkCategory> junkCategoryFromTitle(std::string_view title) {
    return enum_table::parse(kJunkCategories, &JunkCategoryRow::title, title);
}

// The span refers to a constant with static storage, so callers may keep it.
std::span<const JunkCategory> allJunkCategories() { return kAllJunkCategories; }


}  // namespace tidvane
