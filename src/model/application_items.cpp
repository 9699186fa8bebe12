/*
 * Holds the texts shown for the model's enumerations and computes what its records derive from
 * their fields: size totals, uninstall blockers and vendor names. Each enumeration has a constant
 * table with one row per value; lookups go from value to row, and the FromRawValue functions
 * search the rawValue column the other way. The records add up their file lists on each call
 * through two shared helpers, so a changed list or size shows at once and nothing has to be
 * refreshed.
 */
#include "model/application_items.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "model/enum_table.h"
#include "model/formatting.h"
#include "platform/unicode.h"

namespace tidvane {
namespace {

struct LeftoverKindRow {
    LeftoverKind value;
    std::string_view rawValue;
    std::string_view consequence;
};

// A new kind needs a row at its place in the enum and a larger array size. If the size grew
// without the row, the last element would be zero-initialized, a second `app` with no text.
constexpr std::array<LeftoverKindRow, 8> kLeftoverKinds{{
    {LeftoverKind::app, "App",
     "Atalho ou ícone de um programa que não existe mais: removê-lo tira o item do menu, sem apagar dados."},
    {LeftoverKind::caches, "Caches",
     "Cache que o aplicativo recria se for instalado de novo; não guarda configurações."},
    {LeftoverKind::cookies, "Cookies",
     "Cookies e dados de sites do aplicativo: os logins feitos nele se perdem."},
    {LeftoverKind::data, "Dados",
     "Estes dados podem incluir configurações e histórico. A ausência de um aplicativo não prova que sejam "
     "descartáveis."},
    {LeftoverKind::logs, "Logs",
     "Registros de atividade do aplicativo; não guardam configurações nem documentos."},
    {LeftoverKind::preferences, "Preferências",
     "Preferências do aplicativo: se ele for instalado de novo, volta às configurações padrão."},
    {LeftoverKind::savedState, "Estado salvo",
     "Estado salvo das janelas do aplicativo; não guarda documentos."},
    {LeftoverKind::startup, "Inicialização",
     "Entrada de início automático de um programa que não existe mais; removê-la não apaga dados."},
}};
static_assert(enum_table::inDeclarationOrder(kLeftoverKinds));
// Lives as long as the program, so the span allLeftoverKinds returns never dangles.
constexpr auto kAllLeftoverKinds = enum_table::casesOf(kLeftoverKinds);

// The text works in both directions: it is shown, and leftoverCautionFromRawValue matches against
// it. Rewording one therefore also changes which text is recognized.
struct LeftoverCautionRow {
    LeftoverCaution value;
    std::string_view rawValue;
};

constexpr std::array<LeftoverCautionRow, 3> kLeftoverCautions{{
    {LeftoverCaution::shared, "Compartilhado"},
    {LeftoverCaution::systemWide, "Todos os usuários"},
    {LeftoverCaution::installationUnreachable, "Instalação Flatpak indisponível"},
}};
static_assert(enum_table::inDeclarationOrder(kLeftoverCautions));

struct UpdateSourceRow {
    UpdateSource value;
    std::string_view rawValue;
};

constexpr std::array<UpdateSourceRow, 4> kUpdateSources{{
    {UpdateSource::sparkle, "Sparkle"},
    {UpdateSource::appStore, "App Store"},
    {UpdateSource::homebrew, "Homebrew"},
    {UpdateSource::flatpak, "Flatpak"},
}};
static_assert(enum_table::inDeclarationOrder(kUpdateSources));

// Only rawValue is matched when a scope is read from text; shortBadge is for display and can't be
// turned back into a scope.
struct StartupAgentScopeRow {
    StartupAgentScope value;
    std::string_view rawValue;
    std::string_view shortBadge;
};

constexpr std::array<StartupAgentScopeRow, 3> kStartupAgentScopes{{
    {StartupAgentScope::userAgent, "Agente do Usuário (~/.config/autostart e systemd do usuário)", "Usuário"},
    {StartupAgentScope::globalAgent, "Agente Global (/etc/xdg/autostart)", "Global"},
    {StartupAgentScope::systemDaemon, "Serviço do sistema (/etc/systemd/system)", "Serviço"},
}};
static_assert(enum_table::inDeclarationOrder(kStartupAgentScopes));
constexpr auto kAllStartupAgentScopes = enum_table::casesOf(kStartupAgentScopes);

struct StartupStateRow {
    StartupState value;
    std::string_view rawValue;
};

constexpr std::array<StartupStateRow, 5> kStartupStates{{
    {StartupState::starts, "Ativo"},
    {StartupState::paused, "Pausado"},
    {StartupState::masked, "Mascarado"},
    {StartupState::invalid, "Inválido"},
    {StartupState::unknown, "Desconhecido"},
}};
static_assert(enum_table::inDeclarationOrder(kStartupStates));

struct UninstallBlockerRow {
    UninstallBlocker value;
    std::string_view badgeText;
    std::string_view messageAfterName;  // appended to the app's name
};

// Messages are appended directly to the app's name, hence their leading space. message() answers
// for selfApp before it reaches this table, so that row's messageAfterName is not used.
constexpr std::array<UninstallBlockerRow, 3> kUninstallBlockers{{
    {UninstallBlocker::appleApp, "App da Apple", " é um app da Apple e não é desinstalado por aqui."},
    {UninstallBlocker::runningApp, "Encerre o app primeiro", " está aberto. Encerre antes de desinstalar."},
    {UninstallBlocker::selfApp, "Este é o Tidvane", ""},
}};
static_assert(enum_table::inDeclarationOrder(kUninstallBlockers));

// The std::int64_t start value sets the type of the running sum; a plain 0 would make
// std::accumulate narrow every step to int.
std::int64_t sumOfSizes(const std::vector<AppRelatedFile>& files) {
    return std::accumulate(files.begin(), files.end(), std::int64_t{0},
                           [](std::int64_t sum, const AppRelatedFile& file) { return sum + file.sizeBytes; });
}

// False for an empty list, so an app without related files is not marked incomplete on their
// account.
bool anyIncomplete(const std::vector<AppRelatedFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const AppRelatedFile& file) { return !file.sizeIsComplete; });
}

}  // namespace

std::string_view rawValue(LeftoverKind kind) { return enum_table::rowOf(kLeftoverKinds, kind).rawValue; }

std::optional<LeftoverKind> leftoverKindFromRawValue(std::string_view text) {
    return enum_table::parse(kLeftoverKinds, &LeftoverKindRow::rawValue, text);
}

std::span<const LeftoverKind> allLeftoverKinds() { return kAllLeftoverKinds; }

std::string_view removalConsequence(LeftoverKind kind) {
    return enum_table::rowOf(kLeftoverKinds, kind).consequence;
}

std::string_view rawValue(LeftoverCaution caution) {
    return enum_table::rowOf(kLeftoverCautions, caution).rawValue;
}

std::optional<LeftoverCaution> leftoverCautionFromRawValue(std::string_view text) {
    return enum_table::parse(kLeftoverCautions, &LeftoverCautionRow::rawValue, text);
}

std::string_view rawValue(UpdateSource source) { return enum_table::rowOf(kUpdateSources, source).rawValue; }

std::optional<UpdateSource> updateSourceFromRawValue(std::string_view text) {
    return enum_table::parse(kUpdateSources, &UpdateSourceRow::rawValue, text);
}

std::string_view rawValue(StartupAgentScope scope) {
    return enum_table::rowOf(kStartupAgentScopes, scope).rawValue;
}

std::string_view shortBadge(StartupAgentScope scope) {
    return enum_table::rowOf(kStartupAgentScopes, scope).shortBadge;
}

std::optional<StartupAgentScope> startupAgentScopeFromRawValue(std::string_view text) {
    return enum_table::parse(kStartupAgentScopes, &StartupAgentScopeRow::rawValue, text);
}

std::span<const StartupAgentScope> allStartupAgentScopes() { return kAllStartupAgentScopes; }

std::string_view rawValue(StartupState state) { return enum_table::rowOf(kStartupStates, state).rawValue; }

std::string_view badgeText(UninstallBlocker blocker) {
    return enum_table::rowOf(kUninstallBlockers, blocker).badgeText;
}

// For a running app named "Exemplo" this gives "Exemplo está aberto. Encerre antes de
// desinstalar."
std::string message(UninstallBlocker blocker, std::string_view appName) {
    if (blocker == UninstallBlocker::selfApp) return "O Tidvane não desinstala a si mesmo.";
    std::string text(appName);
    text += enum_table::rowOf(kUninstallBlockers, blocker).messageAfterName;
    return text;
}

std::int64_t InstalledApp::totalSizeBytes() const { return appSizeBytes + leftoversSizeBytes(); }

std::int64_t InstalledApp::leftoversSizeBytes() const { return sumOfSizes(relatedFiles); }

std::string InstalledApp::measuredSizeDescription() const {
    // One unfinished part is enough: a fully measured bundle with a single incomplete related file
    // still has an incomplete total.
    return describeMeasuredSize(totalSizeBytes(), !sizeIsComplete || anyIncomplete(relatedFiles));
}

std::string InstalledApp::measuredRelatedSizeDescription() const {
    // The bundle's own sizeIsComplete is left out because its size is not part of this sum.
    return describeMeasuredSize(leftoversSizeBytes(), anyIncomplete(relatedFiles));
}

// The first matching reason wins, so Tidvane itself, though running, is reported as selfApp and
// the user isn't told to close it first.
std::optional<UninstallBlocker> InstalledApp::uninstallBlocker(
    const std::set<std::string>& runningBundleIDs) const {
    // Lower-cased to match the entries of runningBundleIDs; without this, "com.Example.App" would
    // not be found there and a running app would not be blocked.
    const std::string identifier = platform::toLower(bundleIdentifier);
    // The identifier only has to contain the word, but the name must equal it, so another app that
    // merely mentions Tidvane in its name is not caught by the name test.
    if (identifier.find("tidvane") != std::string::npos || platform::toLower(name) == "tidvane") {
        return UninstallBlocker::selfApp;
    }
    // The closing dot and slash make the prefixes end at a whole component:
    // "com.applesauce.editor" does not match.
    if (identifier.starts_with("com.apple.") || bundleURL.starts_with("/System/")) {
        return UninstallBlocker::appleApp;
    }
    if (runningBundleIDs.contains(identifier)) return UninstallBlocker::runningApp;
    return std::nullopt;
}

std::int64_t OrphanedLeftoverGroup::totalSizeBytes() const { return sumOfSizes(files); }

std::string OrphanedLeftoverGroup::measuredSizeDescription() const {
    return describeMeasuredSize(totalSizeBytes(), anyIncomplete(files));
}

std::int64_t TrashedAppAlert::totalLeftoversBytes() const { return sumOfSizes(leftoverFiles); }

std::string StartupAgentItem::inferredVendorName() const {
    std::vector<std::string_view> pieces;
    std::string_view rest = label;
    // The type has to go before the split, or "backup.service" would have two pieces and give
    // "Service". Only the last dot counts, so "com.example.sync.timer" becomes "com.example.sync";
    // a label without a dot stays whole.
    if (unitName) rest = rest.substr(0, rest.rfind('.'));
    while (!rest.empty()) {
        std::size_t dot = rest.find('.');
        std::string_view piece = rest.substr(0, dot);
        // Empty pieces are not counted, so "com..example" still has "example" as its second piece.
        if (!piece.empty()) pieces.push_back(piece);
        // Leaving here keeps the last piece in `rest`, which the return for short labels relies
        // on, and avoids npos + 1 wrapping to 0.
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    // Guards pieces[1]. For the unit "backup.service", `rest` still holds "backup", so the name is
    // returned without its type; an autostart entry returns its label unchanged.
    if (pieces.size() < 2) return std::string(unitName ? rest : std::string_view(label));
    return platform::upperCaseFirst(pieces[1]);
}

}  // namespace tidvane
