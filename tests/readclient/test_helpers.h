#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "readclient/read_inventory.h"
#include "readclient/read_process.h"
#include "readcore/read_journal.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {

// Bodies of fake read workers (/bin/sh scripts).
namespace scripts {
inline constexpr const char* neverEnds = "exec sleep 3600";
// Sets $journal to the output file named in the request ($1).
inline constexpr const char* findJournal = R"sh(journal=$(sed -n 's/.*"journal":"\([^"]*\)".*/\1/p' "$1"))sh";
}  // namespace scripts

// Writes an executable /bin/sh script with `body` and returns its path.
inline std::string writeScript(const test::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.writeFile(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// A fake worker that appends `text` to the output file of its request, then
// runs `tail` (how it ends).
inline std::string writeJournalWorker(const test::TempDir& dir, const std::string& name, const std::string& text,
                                      const std::string& tail = "exit 0") {
    const auto lines = dir.writeFile(name + ".lines", text);
    return writeScript(dir, name,
                       std::string(scripts::findJournal) + "\ncat '" + lines + "' >> \"$journal\"\n" + tail);
}

using test::readFile;

inline ReadEntry makeEntry(const std::string& path, EntryKind kind, std::uint64_t inode,
                           std::int64_t allocated = 0, std::int64_t logical = 0, bool sensitive = false) {
    ReadEntry entry;
    entry.path = path;
    entry.device = 1;
    entry.inode = inode;
    entry.allocated = allocated;
    entry.logical = logical;
    entry.kind = kind;
    entry.sensitive = sensitive;
    return entry;
}

inline std::string entryLine(const ReadEntry& entry) {
    return encodeEventLine(ReadEvent{EventKind::entry, entry.path, entry, std::nullopt, std::nullopt});
}
inline std::string eventLine(EventKind kind, const std::string& path,
                             std::optional<std::string> message = std::nullopt) {
    return encodeEventLine(ReadEvent{kind, path, std::nullopt, std::move(message), std::nullopt});
}

// Read sessions made inside a temporary folder, with the worker the build made
// unless a test chooses another. Sessions made with `context` look up the
// chosen worker and runner at each read, so a test may change them between
// two reads of one session.
class ReadClientTest : public ::testing::Test {
protected:
    ReadClientTest() {
        context.workerLocation = [this] { return std::optional(worker_); };
        context.runWorker = [this](const std::string& executable, const std::vector<std::string>& arguments,
                                   double timeoutSeconds, const ScanControl& control,
                                   const std::function<void()>& tick) {
            return (runner_ ? runner_ : ReadProcess::Runner(&ReadProcess::run))(executable, arguments, timeoutSeconds,
                                                                               control, tick);
        };
    }
    void SetUp() override {
        platform::preparePrivateFolder(privateRoot);
        context.temporaryRoot = privateRoot;
    }

    void chooseWorker(const std::string& worker) { worker_ = worker; }
    void useBuiltWorker() { worker_ = TIDVANE_WORKER_PATH; }
    // Worker runs go to `runner` (nothing: real processes).
    void useRunner(ReadProcess::Runner runner) { runner_ = std::move(runner); }

    test::TempDir dir;
    ReadContext context;
    const std::string privateRoot = dir / "private";
    const std::string tree = dir.makeDir("tree");
    ScanControl control;

private:
    std::string worker_ = TIDVANE_WORKER_PATH;
    ReadProcess::Runner runner_;
};

}  // namespace tidvane
