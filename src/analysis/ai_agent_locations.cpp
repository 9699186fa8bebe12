/*
 * Reports what coding agents and Android tooling keep under scanner.home, in three passes. Each
 * known agent folder that exists gets a development resource, with a state drawn from
 * scanner.usage, and a row carrying a preserve reason. Two fixed Gradle and Android folders follow
 * as review rows, then the Android Studio children of two Google folders. scanner.usage has to be
 * filled beforehand, because the agent states and evidence are read from it.
 */
#include "analysis/ai_agent_locations.h"

#include <sys/stat.h>

#include <string_view>

#include "model/development_resource.h"
#include "platform/file_url.h"

namespace tidvane {
namespace {

constexpr std::string_view kAgentPreserve =
    "Sessões, configurações e projetos preservados. Ausência de uso não autoriza apagar o histórico do "
    "agente.";
constexpr std::string_view kNoBlockerEvidence =
    "Sem arquivo aberto detectado neste caminho; isso não prova que o conteúdo seja descartável.";
constexpr std::string_view kContentEvidence =
    "Inclui sessões, configurações, extensões e possíveis projetos. Não lemos o conteúdo das conversas para "
    "decidir "
    "a limpeza.";
constexpr std::string_view kAgentGuidance =
    "A pasta completa é preservada. Caches reconhecidos são listados separadamente para revisão.";

struct ReviewLocation {
    std::string_view path;  // relative to the home folder
    std::string_view title;
};
constexpr ReviewLocation kGradleAndAndroidLocations[] = {
    {".gradle/daemon", "Logs e registros do Gradle"},
    {".android/cache", "Cache de downloads Android"},
};

constexpr std::string_view kAndroidStudioRoots[] = {"Library/Caches/Google", "Library/Logs/Google"};
constexpr std::string_view kAndroidStudioPrefix = "AndroidStudio";

CatalogRow cacheReviewRow(std::string title) {
    return {.title = std::move(title), .category = JunkCategory::devCaches, .review = true};
}

DevelopmentResource agentResource(const IntelligentStorageScanner& scanner,
                                  const DevelopmentLocations::Agent& agent, const std::string& folder) {
    const auto blocker = scanner.usage.blockerDetail(folder);
    // Issues are tested before the blocker: while usage.issues is non-empty the state is unknown
    // even if a blocker was found, and the evidence below still gives that blocker's reason.
    // Preserved therefore needs both no issues and no blocker.
    const auto state = !scanner.usage.issues.empty() ? DevelopmentResource::State::unknown
                       : blocker                     ? DevelopmentResource::State::inUse
                                                     : DevelopmentResource::State::preserved;
    return {
        .kind = DevelopmentResource::Kind::agent,
        .title = std::string(agent.name),
        .url = folder,
        .state = state,
        .evidence = {blocker ? blocker->reason : std::string(kNoBlockerEvidence),
                     std::string(kContentEvidence)},
        .guidance = std::string(kAgentGuidance),
    };
}

}  // namespace

void scanAgentLocations(IntelligentStorageScanner& scanner) {
    for (const auto& agent : DevelopmentLocations::agents) {
        if (scanner.control->stopped()) break;
        const std::string folder = platform::appendPath(scanner.home, agent.folder);
        struct stat info {};
        // lstat looks at the entry itself, so a link whose target is gone still counts as present.
        // Any failure skips the resource and the row together, so an agent is handed over as both
        // or not at all.
        if (::lstat(folder.c_str(), &info) != 0) continue;
        scanner.report.developmentResources.push_back(agentResource(scanner, agent, folder));
        scanner.append(folder, {.title = std::string(agent.name) + " · dados locais",
                                .preserve = std::string(kAgentPreserve)});
    }

    for (const auto& [path, title] : kGradleAndAndroidLocations) {
        scanner.append(platform::appendPath(scanner.home, path), cacheReviewRow(std::string(title)));
    }

    for (const auto root : kAndroidStudioRoots) {
        for (const auto& child : scanner.children(platform::appendPath(scanner.home, root))) {
            const std::string name = platform::lastPathComponent(child);
            // The Google folders can hold other programs' data, so only names with this prefix go
            // on: AndroidStudio2024.1 passes, Chrome does not. The test is case-sensitive.
            if (!name.starts_with(kAndroidStudioPrefix)) continue;
            scanner.append(child, cacheReviewRow("Android Studio · " + name));
        }
    }
}

}  // namespace tidvane
