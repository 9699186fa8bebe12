/*
 * Checks the records that describe installed apps, their leftovers and startup agents: which
 * reason blocks an uninstall, how a maker's name is drawn from a label, how stored texts map back
 * to enumerators, and how sizes are summed and worded. Most tests run a table of inputs and
 * expected values through one method. Sizes of related files feed the totals of apps, orphaned
 * groups and trashed-app alerts alike, and an incomplete measurement in a part changes the wording
 * of the sum.
 */
#include "model/application_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/formatting.h"

namespace tidvane {
namespace {

// Varies just the size and the two flags; by default a file is fully measured and not selected.
AppRelatedFile relatedFile(std::int64_t sizeBytes, bool complete = true, bool selected = false) {
    return AppRelatedFile{.url = "/home/a/Library/Caches/x",
                          .locationType = "Caches",
                          .kind = LeftoverKind::caches,
                          .sizeBytes = sizeBytes,
                          .sizeIsComplete = complete,
                          .isSelected = selected};
}

TEST(InstalledApp, UninstallBlockerFirstMatchWins) {
    struct Case {
        std::string name;
        std::string bundleIdentifier;
        std::string bundleURL;
        std::set<std::string> running;
        std::optional<UninstallBlocker> expected;
    };
    // Rows that meet several conditions fix the order: own app, then Apple app, then running app.
    // `com.apple.tidvane`, under `/System` and running, meets all three and gives `selfApp`. Names
    // and identifiers match in any letter case, but the path doesn't, so `/system/Applications`
    // blocks nothing. `com.applefan` shows that the Apple prefix has to end at a dot.
    const std::vector<Case> cases{
        {"Tidvane", "org.example.other", "/Applications/Tidvane.app", {}, UninstallBlocker::selfApp},
        {"TIDVANE", "org.example.other", "/Applications/X.app", {}, UninstallBlocker::selfApp},
        {"Helper", "com.TidVane.helper", "/Applications/Helper.app", {}, UninstallBlocker::selfApp},
        {"Helper",
         "com.apple.tidvane",
         "/System/Applications/Helper.app",
         {"com.apple.tidvane"},
         UninstallBlocker::selfApp},
        {"Safari",
         "COM.APPLE.Safari",
         "/Applications/Safari.app",
         {"com.apple.safari"},
         UninstallBlocker::appleApp},
        {"Notes", "org.example.notes", "/System/Applications/Notes.app", {}, UninstallBlocker::appleApp},
        {"Notes", "org.example.notes", "/system/Applications/Notes.app", {}, std::nullopt},
        {"Apple Thing", "com.applefan.thing", "/Applications/Thing.app", {}, std::nullopt},
        {"Editor",
         "Org.Example.Editor",
         "/Applications/Editor.app",
         {"org.example.editor"},
         UninstallBlocker::runningApp},
        {"Editor", "org.example.editor", "/Applications/Editor.app", {}, std::nullopt},
        {"Editor", "org.example.editor", "/Applications/Editor.app", {"org.example.other"}, std::nullopt},
    };
    for (const auto& c : cases) {
        InstalledApp app{.bundleURL = c.bundleURL, .name = c.name, .bundleIdentifier = c.bundleIdentifier};
        EXPECT_EQ(app.uninstallBlocker(c.running), c.expected) << c.name << " " << c.bundleIdentifier;
    }
}

TEST(UninstallBlocker, TextsNameTheAppExceptForItself) {
    EXPECT_EQ(message(UninstallBlocker::appleApp, "Safari"),
              "Safari é um app da Apple e não é desinstalado por aqui.");
    // The name goes into the text untouched, leading space included; the text for `selfApp`
    // ignores it.
    EXPECT_EQ(message(UninstallBlocker::runningApp, " Editor"),
              " Editor está aberto. Encerre antes de desinstalar.");
    EXPECT_EQ(message(UninstallBlocker::selfApp, "Qualquer"), "O Tidvane não desinstala a si mesmo.");
    EXPECT_EQ(badgeText(UninstallBlocker::appleApp), "App da Apple");
    EXPECT_EQ(badgeText(UninstallBlocker::runningApp), "Encerre o app primeiro");
    EXPECT_EQ(badgeText(UninstallBlocker::selfApp), "Este é o Tidvane");
}

TEST(StartupAgentItem, InferredVendorName) {
    // The maker is the second non-empty piece between dots, with its first letter raised:
    // `com..vendor.agent` skips the gap and gives `Vendor`. With fewer than two such pieces the
    // label comes back unchanged, as for `.only`. `éxito` checks that a letter of more than one
    // byte is raised too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"com.example.agent", "Example"},      {"homebrew.mxcl.redis", "Mxcl"},
        {"standalone", "standalone"},          {".only", ".only"},
        {"com..vendor.agent", "Vendor"},       {"com.éxito.agent", "Éxito"},
        {"com.1password.helper", "1password"}, {"", ""},
    };
    for (const auto& [label, vendor] : cases) {
        StartupAgentItem item{.label = label};
        EXPECT_EQ(item.inferredVendorName(), vendor) << label;
    }
    // A unit's type is no maker; an autostart entry's label keeps every piece.
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> units{
        {"syncthing.service", "syncthing.service", "syncthing"},
        {"org.example.backup.service", "org.example.backup.service", "Example"},
        {"Fotos.service", std::nullopt, "Service"},
        {"limpeza.timer", "limpeza.timer", "limpeza"},
        {"org.example.inbox.path", "org.example.inbox.path", "Example"},
        {"espelho@notas.service", "espelho@notas.service", "espelho@notas"},
    };
    // The type suffix is dropped only when `unitName` is set. `limpeza.timer` as a unit leaves the
    // single piece `limpeza`, whereas `Fotos.service` without a unit keeps both pieces and gives
    // `Service`.
    for (const auto& [label, unit, vendor] : units) {
        StartupAgentItem item{.label = label, .unitName = unit};
        EXPECT_EQ(item.inferredVendorName(), vendor) << label;
    }
}

TEST(StartupAgentScope, ParsesTheLongTitleNotTheBadge) {
    EXPECT_EQ(startupAgentScopeFromRawValue("Global"), std::nullopt);
    EXPECT_EQ(startupAgentScopeFromRawValue("Agente Global (/etc/xdg/autostart)"),
              StartupAgentScope::globalAgent);
    // Stops the test if the count differs, because the loop uses one index for both lists. The
    // badges must follow the order of `allStartupAgentScopes`.
    ASSERT_EQ(allStartupAgentScopes().size(), 3u);
    const std::vector<std::string_view> badges{"Usuário", "Global", "Serviço"};
    for (std::size_t i = 0; i < badges.size(); ++i) {
        StartupAgentScope scope = allStartupAgentScopes()[i];
        EXPECT_EQ(shortBadge(scope), badges[i]);
        EXPECT_EQ(startupAgentScopeFromRawValue(rawValue(scope)), scope);
    }
}

TEST(ApplicationEnumerations, RawValuesParseBackExactly) {
    ASSERT_EQ(allLeftoverKinds().size(), 8u);
    // Every listed kind must survive the trip to text and back, so no two of them can share a
    // text.
    for (LeftoverKind kind : allLeftoverKinds()) EXPECT_EQ(leftoverKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(LeftoverKind::preferences), "Preferências");
    // Parsing is exact: neither a lower-case spelling nor, further down, an enumerator's own name
    // is accepted.
    EXPECT_EQ(leftoverKindFromRawValue("dados"), std::nullopt);
    EXPECT_EQ(leftoverCautionFromRawValue("Todos os usuários"), LeftoverCaution::systemWide);
    EXPECT_EQ(leftoverCautionFromRawValue("Compartilhado"), LeftoverCaution::shared);
    EXPECT_EQ(updateSourceFromRawValue("App Store"), UpdateSource::appStore);
    EXPECT_EQ(updateSourceFromRawValue("appStore"), std::nullopt);
}

TEST(InstalledApp, SizesCountEveryRelatedFileWhateverIsSelected) {
    // One file is selected and the other isn't, yet both count: 100 + 20 + 30 = 150 in total, 50
    // without the app itself.
    InstalledApp app{.appSizeBytes = 100, .relatedFiles = {relatedFile(20, true, true), relatedFile(30)}};
    EXPECT_EQ(app.totalSizeBytes(), 150);
    EXPECT_EQ(app.leftoversSizeBytes(), 50);

    OrphanedLeftoverGroup group{.files = {relatedFile(7), relatedFile(8)}};
    EXPECT_EQ(group.totalSizeBytes(), 15);
    TrashedAppAlert alert{.leftoverFiles = {relatedFile(1), relatedFile(2), relatedFile(3)}};
    EXPECT_EQ(alert.totalLeftoversBytes(), 6);
    EXPECT_EQ(TrashedAppAlert{}.totalLeftoversBytes(), 0);
}

TEST(InstalledApp, MeasuredSizeDescriptionsSayWhenTheyAreALowerBound) {
    // Expected texts come from the same formatter, so the table tests the choice of wording and
    // not how numbers are written.
    const std::string fiveMegabytes = ByteFormatter::string(5'000'000);
    struct Case {
        std::string name;
        std::int64_t appSize;
        bool appComplete;
        std::vector<AppRelatedFile> related;
        std::string total;
        std::string relatedOnly;
    };
    // An incomplete size above zero reads "Ao menos", and an incomplete zero reads "Não
    // verificado", since nothing was measured. One incomplete part marks the whole sum: 4,000,000
    // + 1,000,000 gives "Ao menos" before five megabytes. An incomplete app leaves the text for
    // its related files alone.
    const std::vector<Case> cases{
        {"complete and empty", 0, true, {}, "0 MB", "0 MB"},
        {"incomplete and empty", 0, false, {}, "Não verificado", "0 MB"},
        {"incomplete app", 5'000'000, false, {}, "Ao menos " + fiveMegabytes, "0 MB"},
        {"complete app", 5'000'000, true, {}, fiveMegabytes, "0 MB"},
        {"incomplete related file",
         4'000'000,
         true,
         {relatedFile(1'000'000, false)},
         "Ao menos " + fiveMegabytes,
         "Ao menos " + ByteFormatter::string(1'000'000)},
        {"related file measured as nothing",
         0,
         true,
         {relatedFile(0, false)},
         "Não verificado",
         "Não verificado"},
        {"complete related files",
         2'000'000,
         true,
         {relatedFile(1'000'000), relatedFile(2'000'000)},
         fiveMegabytes,
         ByteFormatter::string(3'000'000)},
    };
    for (const auto& c : cases) {
        InstalledApp app{
            .appSizeBytes = c.appSize, .sizeIsComplete = c.appComplete, .relatedFiles = c.related};
        EXPECT_EQ(app.measuredSizeDescription(), c.total) << c.name;
        EXPECT_EQ(app.measuredRelatedSizeDescription(), c.relatedOnly) << c.name;
        // A group holding the same files must word their size just as the app does for its related
        // files.
        OrphanedLeftoverGroup group{.files = c.related};
        EXPECT_EQ(group.measuredSizeDescription(), c.relatedOnly) << c.name;
    }
}

TEST(ApplicationRecords, EqualOnlyWhenEveryFieldIs) {
    const AppRelatedFile file = relatedFile(10);
    AppRelatedFile reselected = file;
    // Even the selection flag counts towards equality, so a file ticked by the user differs from
    // its unticked copy.
    reselected.isSelected = true;
    EXPECT_NE(file, reselected);

    InstalledApp app{.name = "X", .relatedFiles = {file}};
    // A deep copy: the vector duplicates its elements, so the issue added below leaves `app` as it
    // was. The comparison then has to reach a list inside a nested record to see the difference.
    InstalledApp changedBelow = app;
    changedBelow.relatedFiles[0].sizeIssues.push_back("Leitura parcial: /x");
    EXPECT_EQ(app, InstalledApp(app));
    EXPECT_NE(app, changedBelow);
}

}  // namespace
}  // namespace tidvane
