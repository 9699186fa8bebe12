// Emptying one item of the Trash for good, as the Trash screen does.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/trash.h"
#include "safety/guarded_removal.h"
#include "safety/safety_test_home.h"
#include "support/child_process.h"
#include "support/du_bytes.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

using test::exists;

class TrashRemovalTest : public test::SafetyHomeTest {};

// A deletion that stops once part of the item went says how much went and
// where it stopped, whatever order the item's entries are met in: the one
// folder of the item (another owner's, which the user may read but not
// change) keeps its only folder, which the user empties. What went stays
// gone; the rest stays in the Trash with its info file. Run as an ordinary
// user (nobody, owning all but that folder).
TEST_F(TrashRemovalTest, ADeletionThatStopsPartwaySaysHowMuchWentAndWhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder another owner";
    writeHomeFile("project/box/big.bin", std::string(300'000, 'b'));
    writeHomeFile("project/box/small.txt", "s");
    const platform::Trash trash;
    const std::string trashed = trash.trashItem(home("project"));
    const auto identity = FileIdentity::read(trashed);
    ASSERT_TRUE(identity.has_value());
    const std::string info = trash.infoFolder() + "/project.trashinfo";
    ASSERT_TRUE(exists(info));
    ::chmod(dir_.path().c_str(), 0755);
    const auto before = test::duBytes(trashed);
    ASSERT_TRUE(before.has_value());

    const auto answer = test::answerUnprivileged(
        [&]() -> std::string {
            platform::RemovalTally tally;
            try {
                SafetyGuard::removeFromTrash(trashed, identity, trash, &tally);
            } catch (const SafetyGuard::PartialRemovalError& partial) {
                return std::to_string(partial.entries()) + " " + std::to_string(partial.bytes()) + " " +
                       std::to_string(tally.bytes.load()) + " " + partial.stoppedAt() + ": " + partial.reason();
            } catch (const std::exception& error) {
                return std::string("error ") + error.what();
            }
            return "removed";
        },
        test::pathsBelow(dir_.path(), {trashed}));
    const auto after = test::duBytes(trashed);
    ASSERT_TRUE(after.has_value());
    const std::string went = std::to_string(*before - *after);
    // big.bin and small.txt
    EXPECT_EQ(answer, "2 " + went + " " + went + " " + trashed + "/box: Permission denied");
    EXPECT_GT(*before - *after, 300'000);
    EXPECT_TRUE(exists(trashed + "/box"));
    EXPECT_FALSE(exists(trashed + "/box/big.bin"));
    EXPECT_TRUE(exists(info));
}

}  // namespace
}  // namespace tidvane
