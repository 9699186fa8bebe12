/*
 * Builds a storage report by hand, without touching a disk, Docker or a simulator. The path
 * constants feed the findings, and inventoryReport() joins these with the resources, the Docker
 * data and the runtimes. All ages count back from inventoryNow(), so a test must give the same
 * clock to the code it checks. InventoryPreferences is separate from the report and has to be
 * alive for the never-clean list to apply. Every call builds a fresh value, so a test may change
 * its copy freely.
 */
#pragma once

// A small report over the home "/home/al" for the full inventory screen: a
// finding of each tool (an unclassified one, a browser clone, Docker's disk,
// the Xcode app and DerivedData, Android's Gradle caches, a package cache)
// and of each way a finding cannot be ticked (partial, protected, in use,
// unverified, never-clean, no identity, no category), one developer resource
// of each kind, a Docker inventory with an old and a fresh build cache, three
// disk-usage rows (one of a type Docker may add) and two simulator runtimes,
// one of 0 bytes. The never-clean list holds "/home/al/code/keep" in an
// in-memory store that replaces the standard one while the fixture lives.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_preferences.h"
#include "model/storage_report.h"
#include "platform/user_defaults.h"

namespace tidvane::test {

// Decimal, 10^9 bytes, not the 2^30 of test::GiB.
inline constexpr std::int64_t kInventoryGB = 1'000'000'000;

// The defaults give a finding that can be ticked as long as it has a category: candidate, fully
// measured and with an identity. Callers then take away the one thing they want to test. All
// findings share the same identity values, so only their paths tell them apart.
inline StorageFinding inventoryFinding(std::string url, std::string title,
                                       std::optional<JunkCategory> category, std::int64_t bytes,
                                       StorageDisposition disposition = StorageDisposition::candidate) {
    StorageFinding finding;
    finding.url = std::move(url);
    finding.title = std::move(title);
    finding.category = category;
    finding.measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true};
    finding.disposition = disposition;
    // Reads finding.title because the parameter has been moved from by now.
    finding.reason = "Motivo de " + finding.title;
    finding.identity = FileIdentity{.device = 1, .inode = 9, .stamp = 1};
    return finding;
}

// Paths of the fixture's findings, in report order.
namespace inventory_paths {
// These are shared objects, so a test table may hold references to them instead of copies.
inline const std::string installer = "/home/al/Downloads/instalador.dmg";
inline const std::string chromeClone = "/home/al/.cache/clone-chrome-1";
inline const std::string dockerDisk = "/home/al/Library/Containers/com.docker.docker/Data/vms";
inline const std::string xcodeApp = "/Applications/Xcode.app";
inline const std::string derivedData = "/home/al/Library/Developer/Xcode/DerivedData";
inline const std::string gradle = "/home/al/.gradle/caches";
inline const std::string npm = "/home/al/.npm/_cacache";
// Lies inside the folder on the never-clean list.
inline const std::string kept = "/home/al/code/keep/node_modules";
inline const std::string unread = "/home/al/Library/Caches/Google/AndroidStudio";
inline const std::string unknownIdentity = "/home/al/Downloads/sem-identidade.zip";
inline const std::string noCategory = "/home/al/Documents/Projeto Antigo";
inline const std::string emulator = "/home/al/.android/avd/Pixel_7.avd";
}  // namespace inventory_paths

// Tests compare lists and group counts against this order and content, so adding or moving a
// finding changes their expected values.
inline std::vector<StorageFinding> inventoryFindings() {
    using C = JunkCategory;
    using D = StorageDisposition;
    namespace p = inventory_paths;
    std::vector<StorageFinding> all;
    all.push_back(inventoryFinding(p::installer, "instalador.dmg", C::installers, 3 * kInventoryGB));
    all.push_back(
        inventoryFinding(p::chromeClone, "Cópia temporária do Chrome", C::browserClones, kInventoryGB));
    // Has a category, an identity and a full measurement, so its disposition alone keeps it from
    // being ticked.
    all.push_back(inventoryFinding(p::dockerDisk, "Disco virtual do Docker", C::userCaches, 20 * kInventoryGB,
                                   D::protected_));
    all.push_back(inventoryFinding(p::xcodeApp, "Xcode.app", {}, 12 * kInventoryGB, D::protected_));
    all.push_back(inventoryFinding(p::derivedData, "DerivedData", C::xcode, 4 * kInventoryGB));
    // Review does not prevent ticking: this finding has everything else it needs and stays
    // selectable.
    all.push_back(inventoryFinding(p::gradle, "Caches do Gradle", C::devCaches, 2 * kInventoryGB, D::review));
    auto partial = inventoryFinding(p::npm, "Cache do npm", C::devCaches, 700'000'000);
    // The incomplete measurement is the only obstacle here; disposition, category and identity are
    // all in order.
    partial.measurement.complete = false;
    partial.measurement.issues = {"Tempo esgotado ao medir"};
    all.push_back(partial);
    // An ordinary candidate in itself. Without InventoryPreferences nothing in the finding would
    // block it.
    all.push_back(inventoryFinding(p::kept, "node_modules de keep", C::projectArtifacts, 8 * kInventoryGB));
    all.push_back(
        inventoryFinding(p::unread, "Caches do Android Studio", C::devCaches, kInventoryGB, D::unverified));
    auto noIdentity = inventoryFinding(p::unknownIdentity, "sem-identidade.zip", C::installers, kInventoryGB);
    noIdentity.identity.reset();
    all.push_back(noIdentity);
    // Same disposition as the Gradle caches, which can be ticked, so the missing category is what
    // makes the difference.
    all.push_back(inventoryFinding(p::noCategory, "Projeto Antigo", {}, kInventoryGB, D::review));
    // Points at the same path as the Android resource below, so the emulator appears both as a
    // finding and as a resource.
    auto avd = inventoryFinding(p::emulator, "Pixel 7", {}, 6 * kInventoryGB, D::inUse);
    avd.explicitRemovalConsequence = "Apaga o dispositivo virtual.";
    avd.removal = RemovalMethod::androidAVD();
    avd.blockedBy = "qemu-system";
    all.push_back(avd);
    return all;
}

inline std::vector<DevelopmentResource> inventoryResources() {
    using K = DevelopmentResource::Kind;
    using S = DevelopmentResource::State;
    // Each entry has a different state as well as a different kind. Some leave evidence and
    // guidance empty, and the last has no path at all, so a reader of this list must cope with
    // those gaps.
    return {
        {.kind = K::worktree,
         .title = "app · feature-x",
         .url = "/home/al/code/app-feature-x",
         .state = S::review,
         .evidence = {"Sem alterações há 40 dias"},
         .guidance = "Remova com git worktree remove."},
        {.kind = K::ios,
         .title = "iPhone 15",
         .url = "/home/al/Library/Developer/CoreSimulator/Devices/A1B2",
         .state = S::preserved,
         .evidence = {},
         .guidance = ""},
        {.kind = K::android,
         .title = "Pixel 7",
         .url = inventory_paths::emulator,
         .state = S::inUse,
         .evidence = {"Emulador aberto"},
         .guidance = ""},
        {.kind = K::agent,
         .title = "Claude Code",
         .url = std::nullopt,
         .state = S::unknown,
         .evidence = {},
         .guidance = ""},
    };
}

// 2026-12-22 09:00:00 UTC, the fixture's present.
inline platform::Date inventoryNow() { return platform::fromReferenceSeconds(819622800.0); }

inline DockerInventory inventoryDocker() {
    DockerInventory inventory;
    inventory.socket = "/home/al/.docker/run/docker.sock";
    inventory.daemonID = "ABCD:EFGH";
    // One image has two containers and the other two have none, so a review of unused images
    // counts 2. The second has no name, which leaves its id as the only way to refer to it.
    inventory.images = {
        {.id = "sha256:" + std::string(64, 'a'),
         .names = {"postgres:15"},
         .size = 400'000'000,
         .containers = 2,
         .created = std::nullopt,
         .sharedSize = 0},
        {.id = "sha256:" + std::string(64, 'b'),
         .names = {},
         .size = 900'000'000,
         .containers = 0,
         .created = std::nullopt,
         .sharedSize = 0},
        {.id = "sha256:" + std::string(64, 'c'),
         .names = {"node:20"},
         .size = 300'000'000,
         .containers = 0,
         .created = std::nullopt,
         .sharedSize = 0},
    };
    // Both caches are idle, so age alone separates them: 48 hours counts as old and 2 hours does
    // not.
    inventory.caches = {
        {.id = "velho",
         .inUse = false,
         .lastUsed = inventoryNow() - std::chrono::hours(48),
         .size = 500'000'000},
        {.id = "recente",
         .inUse = false,
         .lastUsed = inventoryNow() - std::chrono::hours(2),
         .size = 100'000'000},
    };
    return inventory;
}

inline StorageReport inventoryReport() {
    StorageReport report;
    report.findings = inventoryFindings();
    report.developmentResources = inventoryResources();
    // Two of the three issues mention Docker, in different letter case and with an unrelated one
    // between them, to exercise a filter that ignores case and keeps the order.
    report.issues = {"Docker: o motor não respondeu a tempo", "Sem acesso a ~/Library/Mail",
                     "Leitura parcial do DOCKER Desktop"};
    report.dockerInventory = inventoryDocker();
    // The texts agree with the inventory above: the images add up to 1.6 GB, of which 1.2 GB (75%)
    // has no container, and the caches add up to 600 MB. They are typed by hand, so a changed size
    // there must be changed here too.
    report.dockerRows = {
        {.type = "Images", .count = "3", .active = "1", .size = "1.6GB", .reclaimable = "1.2GB (75%)"},
        {.type = "Build Cache", .count = "2", .active = "0", .size = "600MB", .reclaimable = "600MB"},
        {.type = "Volume Snapshots", .count = "1", .active = "1", .size = "10MB", .reclaimable = "0B"},
    };
    report.dockerNote = "Docker respondeu pelo socket do usuário.";
    report.simulatorRuntimes = {
        {.id = "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
         .version = "17.2",
         .sizeBytes = 0,
         .lastUsed = "Não informado"},
        {.id = "com.apple.CoreSimulator.SimRuntime.iOS-18-0",
         .version = "18.0",
         .sizeBytes = 7'300'000'000,
         .lastUsed = "2026-11-30"},
    };
    report.simulatorNote = "Runtimes são preservados: o Xcode os gerencia.";
    // Five minutes before the present, which leaves room for a test to publish the same findings
    // with a later scan time as a new analysis.
    report.scannedAt = inventoryNow() - std::chrono::minutes(5);
    return report;
}

// The never-clean list lives in the standard defaults.
class InventoryPreferences {
public:
    // The current store is remembered first, then replaced, and only then is the list written.
    // Written any earlier, the list would end up in the store that was there before.
    InventoryPreferences() : previous_(platform::UserDefaults::standard()) {
        platform::UserDefaults::setStandard(store_);
        CleanupPreferences::setExcludedPaths({"/home/al/code/keep"});
    }
    // Puts back whatever store it found, so nested instances must be destroyed in reverse order.
    ~InventoryPreferences() { platform::UserDefaults::setStandard(previous_); }
    InventoryPreferences(const InventoryPreferences&) = delete;
    InventoryPreferences& operator=(const InventoryPreferences&) = delete;

private:
    // Shared ownership keeps the replaced store alive until it is put back.
    std::shared_ptr<platform::UserDefaults> previous_;
    std::shared_ptr<platform::UserDefaults> store_ = std::make_shared<platform::InMemoryUserDefaults>();
};

}  // namespace tidvane::test
