/*
 * Holds the titles of a development resource's kinds and states and turns them back into
 * enumerators. Each enumeration has one constant table, indexed by value for a title and searched
 * by text for the reverse. A resource's id starts with its kind's title, so rewording a title
 * changes ids too.
 */
#include "model/development_resource.h"

#include "model/enum_table.h"

namespace tidvane {
namespace {

using Kind = DevelopmentResource::Kind;
using State = DevelopmentResource::State;

struct KindRow {
    Kind value;
    std::string_view title;
};

constexpr std::array<KindRow, 4> kKinds{{
    {Kind::worktree, "Projetos e worktrees"},
    {Kind::ios, "Simuladores iOS"},
    {Kind::android, "Emuladores Android"},
    {Kind::agent, "Ferramentas de IA"},
}};
// rowOf indexes by value without a check, so a misplaced row has to stop the build here.
static_assert(enum_table::inDeclarationOrder(kKinds));
constexpr auto kAllKinds = enum_table::casesOf(kKinds);

struct StateRow {
    State value;
    std::string_view title;
};

constexpr std::array<StateRow, 4> kStates{{
    {State::inUse, "Em uso"},
    {State::preserved, "Preservado"},
    {State::review, "Sem uso detectado · revisar"},
    {State::unknown, "Não verificado"},
}};
static_assert(enum_table::inDeclarationOrder(kStates));
constexpr auto kAllStates = enum_table::casesOf(kStates);

}  // namespace

std::string DevelopmentResource::id() const {
    // The qualifier is needed because the member title hides the free functions here. A worktree
    // at /home/u/dev/app gives "Projetos e worktrees:/home/u/dev/app".
    std::string id{tidvane::title(kind)};
    id += ':';
    id += url ? *url : title;
    return id;
}

std::string_view title(Kind kind) { return enum_table::rowOf(kKinds, kind).title; }
std::string_view title(State state) { return enum_table::rowOf(kStates, state).title; }

std::optional<Kind> developmentKindFromTitle(std::string_view title) {
    return enum_table::parse(kKinds, &KindRow::title, title);
}

std::optional<State> developmentStateFromTitle(std::string_view title) {
    return enum_table::parse(kStates, &StateRow::title, title);
}

std::span<const Kind> allDevelopmentKinds() { return kAllKinds; }
std::span<const State> allDevelopmentStates() { return kAllStates; }

}  // namespace tidvane
