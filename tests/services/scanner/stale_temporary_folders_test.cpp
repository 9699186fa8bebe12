/*
 * Checks which leftover temporary entries the service removes and which it must leave alone. The
 * tests lay out entries with chosen names, kinds and ages, call cleanupStaleReadWorkerDirectories
 * with an explicit "now", or build a service that calls it, and then look at what still exists.
 * Ages are set through age() after an entry's contents are written, because creating something in
 * a folder renews the folder's modification time.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/date.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using std::chrono::minutes;

using test::exists;

// Sets the modification time of the entry itself (a link's own, not its target's).
void age(const std::string& path, platform::Date now, std::chrono::seconds howOld) {
    // timespec wants whole seconds and a remainder below one second: 1,500,000,000 ns becomes {1,
    // 500000000}. The first element is the access time, the second the modification time.
    const auto unixNanos = platform::toUnixNanoseconds(now - howOld);
    const timespec times[2] = {{unixNanos / 1'000'000'000, unixNanos % 1'000'000'000},
                               {unixNanos / 1'000'000'000, unixNanos % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(StaleTemporaryFolders, RemovesOnlyOldEntriesOfOursWithOurNamesDirectlyInTheRoot) {
    test::TempDir root;
    test::TempDir elsewhere;
    const platform::Date now = platform::now();
    const std::string outsideFile = elsewhere.writeFile("keep/photo.jpg", "x");
    // Only root may hand a folder to another user, so without it the check of the foreign folder
    // is left out at the end.
    const bool canGiveAway = ::geteuid() == 0;

    struct Entry {
        const char* name;
        enum Kind { folder, file, link } kind;
        std::chrono::seconds howOld;
        bool removed;
    };
    // The rows of 9 and 11 minutes lie on either side of the age limit. The near-miss names are an
    // hour old, so nothing but their name can keep them: "Tidvane-readings" has no dash after
    // "read", "Tidvane-inspection" none at its end.
    const Entry entries[] = {
        {"Tidvane-read-0E5B2D3C", Entry::folder, minutes(11), true},
        {"Tidvane-read-FRESH", Entry::folder, minutes(9), false},
        {"Tidvane-inspection-1A2B", Entry::folder, minutes(60), true},
        {"Tidvane-measure-Q7x9Zk", Entry::folder, minutes(11), true},
        {"Tidvane-update-a1B2c3", Entry::folder, minutes(30), true},
        {"Tidvane-measure-FRESH", Entry::folder, minutes(9), false},
        {"Tidvane-read-plain-file", Entry::file, minutes(11), true},
        // The link goes, never what it points at.
        {"Tidvane-read-link", Entry::link, minutes(11), true},
        {"Tidvane-readings", Entry::folder, minutes(60), false},
        {"Tidvane-inspection", Entry::folder, minutes(60), false},
        {"tidvane-read-lower", Entry::folder, minutes(60), false},
        {"old-Tidvane-read-x", Entry::folder, minutes(60), false},
    };
    for (const Entry& entry : entries) {
        const std::string path = root / entry.name;
        switch (entry.kind) {
            case Entry::folder:
                root.writeFile(std::string(entry.name) + "/journal.jsonl", "{}\n");
                // A subfolder without write permission must not keep the folder around it from
                // being removed.
                root.makeDir(std::string(entry.name) + "/locked");
                ::chmod((path + "/locked").c_str(), 0500);
                break;
            case Entry::file:
                root.writeFile(entry.name, "x");
                break;
            case Entry::link:
                ASSERT_EQ(::symlink((elsewhere / "keep").c_str(), path.c_str()), 0);
                break;
        }
        if (entry.kind == Entry::folder) {
            // The contents are aged as well, since a recently changed file inside marks its folder
            // as in use.
            age(path + "/journal.jsonl", now, entry.howOld);
            age(path + "/locked", now, entry.howOld);
        }
        age(path, now, entry.howOld);
    }
    // Only direct entries of the root are looked at.
    root.writeFile("Tidvane-readings/Tidvane-read-deep/x", "x");
    age(root / "Tidvane-readings/Tidvane-read-deep", now, minutes(60));
    // Aged a second time, because writing the deeper folder into it has just renewed its
    // modification time.
    age(root / "Tidvane-readings", now, minutes(60));
    // Another user's folder of the same name stays.
    const std::string foreign = root.makeDir("Tidvane-read-foreign");
    if (canGiveAway) {
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    age(foreign, now, minutes(60));

    // A download still being written into an old folder: the folder is in use.
    const std::string downloading = root.writeFile("Tidvane-update-LONG/package.tar.gz", "part");
    age(downloading, now, minutes(1));
    // The folder itself is well past the limit; only the file inside, changed a minute ago, can
    // keep it.
    age(root / "Tidvane-update-LONG", now, minutes(45));

    DiskScannerService::cleanupStaleReadWorkerDirectories(root.path(), now);

    EXPECT_TRUE(exists(downloading)) << "a folder whose file changed a minute ago is in use";
    for (const Entry& entry : entries) {
        EXPECT_EQ(exists(root / entry.name), !entry.removed) << entry.name;
    }
    // The removed link pointed at the folder of this file, so a removal that followed links would
    // have taken it.
    EXPECT_TRUE(exists(outsideFile));
    EXPECT_TRUE(exists(root / "Tidvane-readings/Tidvane-read-deep/x"));
    if (canGiveAway) {
        EXPECT_TRUE(exists(foreign));
    }
}

TEST(StaleTemporaryFolders, TheServiceTidiesItsRootWhenItStartsAndAMissingRootChangesNothing) {
    test::ServiceFixture fixture;
    const std::string stale = fixture.temporaryRoot.makeDir("Tidvane-inspection-OLD");
    age(stale, fixture.now, minutes(30));
    const auto service = fixture.makeService();
    EXPECT_FALSE(exists(stale));

    // Neither building a service on a root that does not exist nor calling the cleanup on it
    // directly may throw.
    fixture.context.temporaryRoot = fixture.temporaryRoot / "não existe";
    EXPECT_NO_THROW(fixture.makeService());
    DiskScannerService::cleanupStaleReadWorkerDirectories(fixture.temporaryRoot / "não existe", fixture.now);
}

}  // namespace
}  // namespace tidvane
