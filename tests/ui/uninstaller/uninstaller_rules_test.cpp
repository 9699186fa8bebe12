#include "ui/uninstaller/uninstaller_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/date.h"

namespace tidvane::ui {
namespace {

InstalledApp listedApp(std::string name, std::string identifier, std::int64_t bytes = 0,
                       std::optional<double> lastUsedSeconds = std::nullopt) {
    return InstalledApp{.id = platform::Uuid(),
                        .bundleURL = "/Applications/" + name + ".app",
                        .name = std::move(name),
                        .bundleIdentifier = std::move(identifier),
                        .version = "1.0",
                        .appSizeBytes = bytes,
                        .sizeIsComplete = true,
                        .lastUsedDate = lastUsedSeconds
                                            ? std::optional(platform::fromReferenceSeconds(*lastUsedSeconds))
                                            : std::nullopt};
}

std::vector<std::string> names(const std::vector<InstalledApp>& apps, const std::vector<std::size_t>& kept) {
    std::vector<std::string> result;
    for (std::size_t index : kept) result.push_back(apps[index].name);
    return result;
}

// The scanner's order: largest first, as a scan publishes it.
std::vector<InstalledApp> library() {
    return {listedApp("Visual Studio Code", "com.microsoft.VSCode", 900),
            listedApp("Slack", "com.tinyspeck.slackmacgap", 700),
            listedApp("Code Runner", "io.example.runner", 500), listedApp("Notas", "com.example.Notes", 100)};
}

TEST(UninstallerRules, SearchKeepsNamesAndIdentifiersThatHoldTheWholeText) {
    const auto apps = library();
    struct Case {
        const char* search;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"", {"Visual Studio Code", "Slack", "Code Runner", "Notas"}},
        // Only spaces and tabs: every app, though the clear button shows.
        {"   ", {"Visual Studio Code", "Slack", "Code Runner", "Notas"}},
        {"\t ", {"Visual Studio Code", "Slack", "Code Runner", "Notas"}},
        // The untrimmed text is looked for: " code" needs the space before it.
        {" code", {"Visual Studio Code"}},
        {"code ", {"Code Runner"}},
        {"CODE", {"Visual Studio Code", "Code Runner"}},
        // Part of an identifier, in any case.
        {"TINYSPECK", {"Slack"}},
        {"vscode", {"Visual Studio Code"}},
        {"com.example.n", {"Notas"}},
        {"xyz", {}},
        // A line break is no blank: it is looked for, and found nowhere.
        {"\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(names(apps, filteredApps(apps, QString::fromUtf8(c.search), AppSortOption::size)), c.expected);
    }
}

TEST(UninstallerRules, SortsAreStable) {
    // Equal totals (bundle plus files: D is 50 + 250) keep the scanner's order.
    std::vector<InstalledApp> sized{listedApp("B", "b", 100), listedApp("A", "a", 300),
                                    listedApp("C", "c", 100), listedApp("D", "d", 50)};
    sized[3].relatedFiles = {AppRelatedFile{.sizeBytes = 250, .sizeIsComplete = true}};
    EXPECT_EQ(names(sized, filteredApps(sized, "", AppSortOption::size)),
              (std::vector<std::string>{"A", "D", "B", "C"}));

    // Names in Brazilian Portuguese order, case and accents aside; equal names keep their order.
    std::vector<InstalledApp> named{listedApp("Zoom", "z"),   listedApp("Ábaco", "a1"),
                                    listedApp("editor", "e"), listedApp("Éter", "e2"),
                                    listedApp("abaco", "a2"), listedApp("Ábaco", "a3")};
    const auto byName = filteredApps(named, "", AppSortOption::name);
    EXPECT_EQ(names(named, byName), (std::vector<std::string>{"abaco", "Ábaco", "Ábaco", "editor", "Éter", "Zoom"}));
    // The two "Ábaco" keep their order: a1 before a3.
    EXPECT_EQ(named[byName[1]].bundleIdentifier, "a1");
    EXPECT_EQ(named[byName[2]].bundleIdentifier, "a3");

    // Last use: most recent first; apps never used last, in their order.
    std::vector<InstalledApp> used{listedApp("Nunca1", "n1", 0), listedApp("Antigo", "o", 0, 1000.0),
                                   listedApp("Nunca2", "n2", 0), listedApp("Recente", "r", 0, 5000.0),
                                   listedApp("Empate", "t", 0, 1000.0)};
    EXPECT_EQ(names(used, filteredApps(used, "", AppSortOption::lastUsed)),
              (std::vector<std::string>{"Recente", "Antigo", "Empate", "Nunca1", "Nunca2"}));
}

TEST(UninstallerRules, TheSelectedAppStaysActiveWhereverTheSearchLeavesIt) {
    const auto apps = library();
    const auto all = filteredApps(apps, "", AppSortOption::size);
    const auto onlyNotes = filteredApps(apps, "notas", AppSortOption::size);
    const auto nothing = filteredApps(apps, "xyz", AppSortOption::size);

    EXPECT_EQ(activeApp(apps, all, std::nullopt), &apps[0]);
    EXPECT_EQ(activeApp(apps, onlyNotes, std::nullopt), &apps[3]);
    // Selected Slack, then a search that hides it: Slack stays in the pane.
    EXPECT_EQ(activeApp(apps, onlyNotes, apps[1].id), &apps[1]);
    EXPECT_EQ(activeApp(apps, nothing, apps[1].id), &apps[1]);
    EXPECT_EQ(activeApp(apps, nothing, std::nullopt), nullptr);
    // A selection from before a rescan names nothing: the first kept app.
    EXPECT_EQ(activeApp(apps, all, platform::Uuid()), &apps[0]);
    EXPECT_EQ(activeApp({}, {}, platform::Uuid()), nullptr);
}

TEST(UninstallerRules, SingleSizeTexts) {
    struct Case {
        std::int64_t bytes;
        bool complete;
        const char* expected;
    };
    const std::vector<Case> cases{
        {0, true, "0 MB"},
        {0, false, "Não verificado"},
        {5'000'000, true, "5 MB"},
        {5'000'000, false, "Ao menos 5 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(singleSizeText(c.bytes, c.complete).toStdString(), c.expected);
    }
}

TEST(UninstallerRules, SortOptionsByTheirLabelsOnly) {
    EXPECT_EQ(appSortOptionFromRawValue("Tamanho"), AppSortOption::size);
    EXPECT_EQ(appSortOptionFromRawValue("Nome"), AppSortOption::name);
    EXPECT_EQ(appSortOptionFromRawValue("Último uso"), AppSortOption::lastUsed);
    for (const char* other : {"tamanho", "Nome ", "Ultimo uso", "", "size"}) {
        EXPECT_EQ(appSortOptionFromRawValue(other), std::nullopt) << other;
    }
    ASSERT_EQ(allAppSortOptions().size(), 3U);
    EXPECT_EQ(rawValue(allAppSortOptions()[2]), "Último uso");
}

TEST(UninstallerRules, AlertTexts) {
    TrashedAppAlert alert{.id = platform::Uuid(), .appName = "Gravador"};
    auto texts = alertTexts(alert);
    EXPECT_EQ(texts.title.toStdString(), "Vigia da Lixeira: Gravador foi apagado no gerenciador de arquivos!");
    EXPECT_EQ(texts.detail.toStdString(),
              "Encontramos 0 restos (0 MB) de Gravador que ficaram para trás.");
    EXPECT_EQ(texts.button.toStdString(), "Limpar Restos (0 MB)");

    // Files of zero bytes still count as remains; one reads in the singular.
    alert.leftoverFiles = {AppRelatedFile{.sizeBytes = 0}};
    texts = alertTexts(alert);
    EXPECT_EQ(texts.detail.toStdString(),
              "Encontramos 1 resto (0 MB) de Gravador que ficou para trás.");
    EXPECT_EQ(texts.button.toStdString(), "Limpar Restos (0 MB)");

    // A name with a placeholder of its own is shown as it is.
    alert.appName = "%1 App";
    alert.leftoverFiles = {AppRelatedFile{.sizeBytes = 3'000'000}, AppRelatedFile{.sizeBytes = 2'000'000}};
    texts = alertTexts(alert);
    EXPECT_EQ(texts.detail.toStdString(),
              "Encontramos 2 restos (5 MB) de %1 App que ficaram para trás.");
}

TEST(UninstallerRules, CoverageIssuesInListOrder) {
    auto first = listedApp("A", "a");
    first.sizeIssues = {"a1"};
    first.relatedFiles = {AppRelatedFile{.sizeIssues = {"f1", "f2"}}, AppRelatedFile{.sizeIssues = {"a1"}}};
    auto second = listedApp("B", "b");
    second.relatedFiles = {AppRelatedFile{.sizeIssues = {"g1"}}};
    second.sizeIssues = {"b1"};
    EXPECT_EQ(coverageIssues({first, second}), (QStringList{"a1", "f1", "f2", "a1", "b1", "g1"}));
}

}  // namespace
}  // namespace tidvane::ui
