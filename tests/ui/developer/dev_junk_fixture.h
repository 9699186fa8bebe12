/*
 * Builds the sample findings and the temporary preference store that developer tests run on.
 * devFinding makes one fully measured finding, devFindings adjusts copies of it for the special
 * cases, and devReport wraps the list in a report. DevPreferences swaps the process-wide standard
 * defaults, so it has to be constructed before code that reads the never-clean list and outlive
 * that code. Totals, orders and counts expected by the tests are derived from the sizes here, so
 * changing one finding moves several expectations.
 */
#pragma once

// A small developer report over the home "/home/al": a finding of each kind
// the developer screen treats apart (safe, idle, unused, recently used,
// tier "choose", shared blocks, in use, protected, excluded by the user,
// partial, nothing measured, equal sizes) and one finding of no developer
// group. The never-clean list holds "/home/al/code/keep" in an in-memory
// store that replaces the standard one while the fixture lives.

#include <gtest/gtest.h>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "model/storage_report.h"
#include "platform/user_defaults.h"
#include "support/byte_units.h"

namespace tidvane::test {

// Two of the report's folders as the developer screen keys their rows.
inline const QString kDerived = QStringLiteral("/home/al/Library/Developer/Xcode/DerivedData");
// Both strings must match the url in devFindings character for character, because rows are looked
// up by path.
inline const QString kApp = QStringLiteral("/home/al/code/app/node_modules");

// Defaults to a complete measurement and a candidate for cleaning, so a caller changes only what
// makes its case special. Allocated and logical size are equal, so a test cannot tell which of the
// two a total was built from.
inline StorageFinding devFinding(std::string url, std::string title, std::optional<JunkCategory> category,
                                 std::int64_t bytes,
                                 StorageDisposition disposition = StorageDisposition::candidate) {
    StorageFinding finding;
    finding.url = std::move(url);
    finding.title = std::move(title);
    finding.category = category;
    finding.measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true};
    finding.disposition = disposition;
    // Reads finding.title and not the parameter, which was moved from above and no longer has a
    // dependable value.
    finding.reason = "Motivo de " + finding.title;
    // Every finding gets this same identity, so the findings can be told apart by url but not by
    // identity.
    finding.identity = FileIdentity{.device = 1, .inode = 7, .stamp = 1};
    return finding;
}

// Eight of the findings can be selected: three under Xcode, two projects, and one each for Claude,
// Codex and the editors. Five are blocked, and the installer belongs to no developer group.
inline std::vector<StorageFinding> devFindings() {
    using C = JunkCategory;
    using D = StorageDisposition;
    std::vector<StorageFinding> all;
    all.push_back(
        devFinding("/home/al/Library/Developer/Xcode/DerivedData", "DerivedData", C::xcode, 4 * GB));
    // The category is empty, yet the tests find this finding among the Xcode rows, so its group
    // does not come from the category.
    auto oldSim =
        devFinding("/home/al/Library/Developer/CoreSimulator/Devices/A1", "iPhone antigo", {}, 2 * GB);
    oldSim.explicitRemovalConsequence = "Apaga o simulador e seus apps.";
    oldSim.removal = RemovalMethod::simulator("A1");
    oldSim.idleDays = 40;
    all.push_back(oldSim);
    // Same 3 GB and same disposition as the .build folder below. The idle days, 45 against 2, are
    // what makes one recommended and the other not.
    auto idle = devFinding("/home/al/code/app/node_modules", "node_modules de app", C::projectArtifacts,
                           3 * GB, D::review);
    idle.idleDays = 45;
    all.push_back(idle);
    auto busyProject =
        devFinding("/home/al/code/tool/.build", ".build de tool", C::projectArtifacts, 3 * GB, D::review);
    busyProject.idleDays = 2;
    all.push_back(busyProject);
    all.push_back(
        devFinding("/home/al/.claude/projects/velho", "Conversas antigas", C::aiTools, GB, D::review));
    auto shared = devFinding("/home/al/.codex/sessions", "Sessões do Codex", C::aiTools, 5 * GB);
    shared.sharedBlocks = true;
    all.push_back(shared);
    auto avd = devFinding("/home/al/.android/avd/Pixel.avd", "Pixel", {}, 6 * GB, D::inUse);
    avd.explicitRemovalConsequence = "Apaga o dispositivo virtual.";
    avd.removal = RemovalMethod::androidAVD();
    avd.blockedBy = "qemu-system";
    all.push_back(avd);
    all.push_back(
        devFinding("/home/al/.cargo/registry", "Registro do Cargo", C::devCaches, GB, D::protected_));
    // Built as an ordinary candidate; it is blocked only while DevPreferences lists its parent
    // folder. At 8 GB it is larger than the 6 GB its group can free.
    all.push_back(
        devFinding("/home/al/code/keep/node_modules", "node_modules de keep", C::projectArtifacts, 8 * GB));
    auto partial = devFinding("/home/al/.npm/_cacache", "Cache do npm", C::devCaches, 700 * MB);
    partial.measurement.complete = false;
    all.push_back(partial);
    all.push_back(devFinding("/home/al/.config/Code/Cache", "Cache do VS Code", C::editorCaches, GB));
    // Zero bytes with an incomplete measurement means the size is unknown, not that the folder is
    // empty.
    auto unread = devFinding("/home/al/.cursor/cache", "Cache do Cursor", C::editorCaches, 0, D::unverified);
    unread.measurement.complete = false;
    all.push_back(unread);
    // The largest finding of all, so it would be plain in the totals if it slipped into a
    // developer group.
    all.push_back(devFinding("/home/al/Downloads/instalador.dmg", "instalador.dmg", C::installers, 9 * GB));
    auto freshSim =
        devFinding("/home/al/Library/Developer/CoreSimulator/Devices/B2", "iPad recente", {}, GB);
    freshSim.explicitRemovalConsequence = "Apaga o simulador e seus apps.";
    freshSim.removal = RemovalMethod::simulator("B2");
    freshSim.idleDays = 3;
    all.push_back(freshSim);
    return all;
}

inline StorageReport devReport() {
    StorageReport report;
    report.findings = devFindings();
    return report;
}

// The never-clean list and idle days live in the standard defaults.
class DevPreferences {
public:
    // The old store is saved before the new one goes in. Writing the excluded path must come after
    // the swap, or it would land in the store that was there before.
    DevPreferences() : previous_(platform::UserDefaults::standard()) {
        platform::UserDefaults::setStandard(store_);
        CleanupPreferences::setExcludedPaths({"/home/al/code/keep"});
    }
    ~DevPreferences() { platform::UserDefaults::setStandard(previous_); }
    // A copy would put the previous store back a second time when it is destroyed, so copying is
    // ruled out.
    DevPreferences(const DevPreferences&) = delete;
    DevPreferences& operator=(const DevPreferences&) = delete;

    // Lets a test hand this same store to a service that takes its defaults explicitly, so both
    // see one never-clean list.
    std::shared_ptr<platform::UserDefaults> store() const { return store_; }

private:
    std::shared_ptr<platform::UserDefaults> previous_;
    // Created by its initialiser, so it already exists when the constructor's body installs it.
    std::shared_ptr<platform::UserDefaults> store_ = std::make_shared<platform::InMemoryUserDefaults>();
};

}  // namespace tidvane::test
