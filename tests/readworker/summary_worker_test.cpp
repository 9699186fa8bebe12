// Summary mode through the worker program, read back the way the app reads it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/spawn.h"
#include "readcore/read_request.h"
#include "readcore/summary_stream.h"
#include "readcore/summary_test_trees.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::TempDir;

// Runs the worker binary as a child process on a summary request and compares the stream it leaves
// on disk with figures the test helpers work out from the same folders. A test builds its folders
// in `data`, has the request encoded and passed to the worker, then loads the stream through
// `SummaryReader`. Request, stream and captured standard error lie in `session`, so a run's own
// files do not change the sizes being measured.
struct Finished {
    platform::ExitStatus status;
    std::string standardError{};
};

class SummaryWorkerTest : public ::testing::Test {
protected:
    Finished runWorker(const ReadRequest& request) {
        // The request travels as a file whose path is the worker's sole argument.
        const std::string requestFile = session.writeFile("summary-request.json", encodeReadRequest(request));
        platform::SpawnOptions options;
        options.executable = TIDVANE_WORKER_PATH;
        options.arguments = {requestFile};
        options.stderrPath = session / "stderr";
        auto worker = platform::ChildProcess::spawn(options);
        // Waiting comes before the read below: until the child has ended, its standard error may
        // be incomplete.
        Finished finished{.status = worker.wait()};
        std::ifstream error(session / "stderr");
        std::ostringstream text;
        text << error.rdbuf();
        finished.standardError = text.str();
        return finished;
    }

    // Passing `{}` gives a target list that is present but empty, which differs from having none;
    // a test that wants none must reset the field.
    ReadRequest summaryRequest(std::vector<std::string> targets) const {
        ReadRequest request;
        request.root = "/";
        request.journal = stream;
        request.mode = ReadMode::summary;
        request.seconds = 120;
        request.maxEntries = 1'000'000;
        request.sensitiveNames = {"id_rsa"};
        request.targets = std::move(targets);
        request.rootSeconds = 60;
        return request;
    }

    TempDir session;
    TempDir data;
    // Built from `session`, so it has to be declared after it: members are initialised in
    // declaration order.
    std::string stream = session / "summary.jsonl";
};

TEST_F(SummaryWorkerTest, MeasuresEveryTargetAsDuDoes) {
    const std::string tree = data / "tree";
    test::makeMixedTree(tree, 7, 60);
    // `inner` lies inside `tree`, so the two targets overlap, and `absent` is a path that is not
    // created.
    const std::string inner = tree + "/d0", absent = data / "absent";  // d0 always hangs from the top

    Finished finished = runWorker(summaryRequest({tree, inner, absent}));

    ASSERT_TRUE(finished.status.exited);
    EXPECT_EQ(finished.status.code, 0) << finished.standardError;
    EXPECT_EQ(finished.standardError, "");
    SummaryReader reader;
    reader.update(stream);
    EXPECT_TRUE(reader.done());
    // The absent target gets a record too, hence three and not two.
    ASSERT_EQ(reader.records().size(), 3u);
    for (const std::string& folder : {tree, inner}) {
        const SummaryRecord& record = reader.records().at(folder);
        EXPECT_EQ(record.allocated, test::duAllocatedBytes(folder)) << folder;
        EXPECT_EQ(record.logical, test::referenceFacts(folder).logical) << folder;
        EXPECT_EQ(record.entries, test::referenceFacts(folder).entries) << folder;
        EXPECT_TRUE(record.complete()) << folder;
    }
    EXPECT_EQ(reader.records().at(absent).kind, SummaryKind::missing);
    // Overlap is not counted twice: if `tree` holds 60 entries and 10 of them are under `inner`,
    // the total is 60, not 70, though `inner` has its own record.
    EXPECT_EQ(reader.entries(), reader.records().at(tree).entries);
}

TEST_F(SummaryWorkerTest, MeasuresTargetsWrittenInAnotherFormUnderTheirStandardForm) {
    const std::string tree = data / "tree";
    test::makeMixedTree(tree, 5, 40);
    const std::string inner = tree + "/d0";

    // Both spellings reduce to the plain paths: the doubled slash goes, `/.` goes, and `x/..`
    // cancels out.
    ASSERT_EQ(runWorker(summaryRequest({tree + "//", inner + "/./x/../"})).status.code, 0);

    SummaryReader reader;
    reader.update(stream);
    ASSERT_EQ(reader.records().size(), 2u);
    for (const std::string& folder : {tree, inner}) {
        // Stops the test here, because `at` would throw on a missing key.
        ASSERT_TRUE(reader.records().contains(folder)) << folder;
        EXPECT_EQ(reader.records().at(folder).allocated, test::duAllocatedBytes(folder)) << folder;
        EXPECT_TRUE(reader.records().at(folder).complete()) << folder;
    }
}

TEST_F(SummaryWorkerTest, SummarisesTheRootWhenNoTargetsAreGiven) {
    const std::string folder = data.makeDir("only");
    // The name matches `sensitiveNames` in the request, which is what the secrets flag below
    // depends on.
    data.writeFile("only/id_rsa", "secret");
    ReadRequest request = summaryRequest({});
    request.root = folder;
    // Makes the targets absent instead of empty, so the root itself is measured.
    request.targets.reset();

    ASSERT_EQ(runWorker(request).status.code, 0);

    SummaryReader reader;
    reader.update(stream);
    ASSERT_EQ(reader.records().size(), 1u);
    const SummaryRecord& record = reader.records().at(folder);
    // The one file counts and the folder being measured does not.
    EXPECT_EQ(record.entries, 1);
    EXPECT_TRUE(record.containsProtected && record.containsSecrets);
}

TEST_F(SummaryWorkerTest, AStreamThatCannotBeWrittenFailsTheRun) {
    ReadRequest request = summaryRequest({data.path()});
    // The parent folder is not created, so the stream cannot be opened.
    request.journal = session / "missing-folder/summary.jsonl";

    Finished finished = runWorker(request);

    EXPECT_EQ(finished.status.code, 1);
    EXPECT_THAT(finished.standardError, ::testing::StartsWith("Leitura não concluída: "));
    EXPECT_THAT(finished.standardError, ::testing::EndsWith("\n"));
}

}  // namespace
}  // namespace tidvane
