/*
 * Checks that a file may go as a duplicate only while a separate file with the same content
 * remains. A proof is a hash plus the paths of the copies to keep; verifyDuplicateProof turns it,
 * with the path to remove, into a verified result, or throws. That result is checked again by
 * validate() just before the removal, which the last test does through the callback it hands to
 * SafetyGuard::remove. The tests work on real files in a test home and compare refusals by their
 * exact text.
 */
#include "safety/duplicate_proof.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

#include "readclient/read_inventory.h"
#include "safety/guarded_removal.h"
#include "safety_test_home.h"

namespace tidvane {
namespace {

// SHA-256 of "duplicate content\n".
constexpr const char* kHash = "3a53eb2e7e612a20164e9971cad552f700a458cd00ade9bec3a28722eca7702c";
constexpr const char* kContent = "duplicate content\n";

class DuplicateProofTest : public test::SafetyHomeTest {
protected:
    void SetUp() override {
        removing_ = writeHomeFile("Downloads/a.txt", kContent);
        same_ = writeHomeFile("Downloads/same.txt", kContent);
        other_ = writeHomeFile("Pictures/same-again.txt", kContent);
        edited_ = writeHomeFile("Downloads/edited.txt", "duplicate content, edited\n");
        hardLink_ = home("Downloads/hard-link.txt");
        ASSERT_EQ(::link(removing_.c_str(), hardLink_.c_str()), 0);
    }

    // Moves only the modification time, to 1,000,000 seconds after the epoch; UTIME_OMIT leaves
    // the access time alone. The content keeps its hash, so a refusal after this comes from the
    // file's metadata.
    static void touch(const std::string& path) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // An empty result means the call refused nothing; an exception of another type passes through
    // and fails the test.
    static std::string refusalText(const std::function<void()>& call) {
        try {
            call();
            return "";
        } catch (const SafetyViolationError& error) {
            return error.what();
        }
    }

    std::string removing_, same_, other_, edited_, hardLink_;
};

TEST_F(DuplicateProofTest, KeepsOnlyCopiesThatAreSeparateFilesWithTheSameContent) {
    // Of the four paths, one has other content, one is the same inode as the file to remove and
    // one does not exist, which leaves same_ alone.
    const auto verified =
        verifyDuplicateProof({kHash, {edited_, hardLink_, home("Downloads/gone.txt"), same_}}, removing_);
    EXPECT_EQ(verified.removed.path, removing_);
    ASSERT_EQ(verified.retained.size(), 1u);
    EXPECT_EQ(verified.retained[0].path, same_);
}

TEST_F(DuplicateProofTest, RefusesWhenNoKeptCopyStillProvesTheFile) {
    struct Case {
        const char* situation;
        DuplicateProof proof;
        std::string removing;
    };
    // Each case breaks one condition, on the kept side or on the file to remove, and all of them
    // must give the same text.
    const Case cases[] = {
        {"the only kept copy was edited", {kHash, {edited_}}, removing_},
        {"the only kept copy is a hard link to the file", {kHash, {hardLink_}}, removing_},
        {"the only kept copy is the file itself", {kHash, {removing_}}, removing_},
        {"no kept copy", {kHash, {}}, removing_},
        {"the file no longer has the hash", {kHash, {same_}}, edited_},
        {"the file vanished", {kHash, {same_}}, home("Downloads/gone.txt")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalText([&] { verifyDuplicateProof(c.proof, c.removing); }), duplicateChangedText)
            << c.situation;
    }
}

TEST_F(DuplicateProofTest, ValidationNeedsTheFileAndOneKeptCopyUnchanged) {
    const auto verified = verifyDuplicateProof({kHash, {same_, other_}}, removing_);
    ASSERT_EQ(verified.retained.size(), 2u);
    EXPECT_NO_THROW(verified.validate());

    // With two kept copies, touching the first leaves other_ as proof; touching that one too
    // leaves none.
    touch(same_);
    EXPECT_NO_THROW(verified.validate()) << "the second kept copy still proves the file";
    touch(other_);
    EXPECT_EQ(refusalText([&] { verified.validate(); }), duplicateChangedDuringCheckText);

    // same_ was touched before this proof is taken, so its new time is part of what is recorded;
    // only the touch of removing_ can make validation fail.
    const auto again = verifyDuplicateProof({kHash, {same_}}, removing_);
    touch(removing_);
    EXPECT_EQ(refusalText([&] { again.validate(); }), duplicateChangedDuringCheckText);
}

TEST_F(DuplicateProofTest, AFileTouchedAfterTheProofStaysWhenRemoved) {
    SafetyGuard::RemovalContext removal{.safety = safety_};
    // Past the hour in which the test made its files: the proof, not a recent change, refuses.
    removal.now = [] { return platform::now() + std::chrono::hours(2); };
    removal.captureUsage = [] {
        FileUsageSnapshot snapshot;
        snapshot.capturedAt = platform::now();
        return snapshot;
    };
    const std::string copy = writeHomeFile("Downloads/copy.txt", kContent);
    const auto verified = verifyDuplicateProof({kHash, {same_}}, copy);
    touch(copy);
    // The identity is read after the touch and so matches the file as it is now; the refusal has
    // to come from the callback, and the file must still be there.
    EXPECT_EQ(refusalText([&] {
                  SafetyGuard::remove(copy, RemovalMode::permanent, FileIdentity::read(copy), std::nullopt,
                                      [&] { verified.validate(); }, removal);
              }),
              duplicateChangedDuringCheckText);
    EXPECT_EQ(::access(copy.c_str(), F_OK), 0);

    // A proof taken after the touch lets the same removal through, so it was the outdated proof
    // that held the file back.
    const auto fresh = verifyDuplicateProof({kHash, {same_}}, copy);
    SafetyGuard::remove(copy, RemovalMode::permanent, FileIdentity::read(copy), std::nullopt,
                        [&] { fresh.validate(); }, removal);
    EXPECT_NE(::access(copy.c_str(), F_OK), 0);
    EXPECT_EQ(::access(same_.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace tidvane
