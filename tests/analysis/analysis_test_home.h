#pragma once

// A temporary home for the analysis tests, and a scripted read worker whose
// size records the test chooses, so every rung of the gate can be reached with
// exact byte counts while the locations themselves are real files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/intelligent_storage_scanner.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "readcore/summary_stream.h"
#include "safety/safety_guard.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tidvane::test {

// The gate's notes on a location left for review and on a recreatable one.
inline constexpr const char* kReview = "Revisão manual; tamanho não garante espaço recuperável.";
inline constexpr const char* kCandidate = "Recriável; sem uso detectado. Uso será conferido novamente ao limpar.";

// Sets the modification time of the entry itself (not a link's target).
inline void setModifiedAgo(const std::string& path, std::chrono::seconds age) {
    const auto when = std::chrono::system_clock::now() - age;
    const auto since = when.time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec stamp{static_cast<time_t>(secs.count()),
                         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count())};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The same for the entry and everything below it, links as links: a place
// made now reads as one untouched for `age`.
inline void setTreeModifiedAgo(const std::string& path, std::chrono::seconds age) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        setModifiedAgo(entry.path().string(), age);
    }
    setModifiedAgo(path, age);
}

// A size record as the worker would write it for `path`.
inline SummaryRecord record(const std::string& path, std::int64_t allocated, std::vector<std::string> issues = {},
                            bool containsProtected = false, bool containsSecrets = false) {
    SummaryRecord result;
    result.path = platform::standardizePath(path);
    result.kind = SummaryKind::directory;
    result.allocated = allocated;
    result.logical = allocated;
    result.entries = 1;
    result.containsProtected = containsProtected;
    result.containsSecrets = containsSecrets;
    result.issues = std::move(issues);
    return result;
}

class AnalysisHomeTest : public ::testing::Test {
protected:
    AnalysisHomeTest() : home_(dir_.makeDir("home")) {
        // The worker the build made, unless a test scripts another.
        env_.unset("TIDVANE_READ_WORKER");
    }

    std::string home(const std::string& relative = {}) const {
        return relative.empty() ? home_ : platform::appendPath(home_, relative);
    }
    // The scanners of these tests read their homes this long after making
    // them, as an analysis reads a user's files long after they were
    // written: the change times of the making, which no program can set
    // back, are past the hour of a recent change. A test of that hour dates
    // its files from readingTime().
    static constexpr std::chrono::hours readLater{2};
    static platform::Date readingTime() { return platform::now() + readLater; }
    // A folder in the home, with one small file, changed two hours ago so no
    // recent-change rule applies to it.
    std::string makeOldFolder(const std::string& relative) const {
        const auto folder = dir_.makeDir("home/" + relative);
        setModifiedAgo(dir_.writeFile("home/" + relative + "/content", "x"), std::chrono::hours(2));
        setModifiedAgo(folder, std::chrono::hours(2));
        return folder;
    }

    // Replaces the read worker by a script that keeps each request it gets
    // (requests() reads them back) and answers every summary run with
    // `records`; the real worker answers the other modes.
    void useScriptedWorker(const std::vector<SummaryRecord>& records) {
        std::string lines;
        for (const auto& entry : records) {
            lines +=
                encodeSummaryEvent(SummaryEvent{.kind = SummaryEventKind::record, .record = entry}) + "\n";
        }
        lines += encodeSummaryEvent(SummaryEvent{.kind = SummaryEventKind::done}) + "\n";
        const auto answer = dir_.writeFile("worker/answer.jsonl", lines);
        const auto requests = dir_.makeDir("worker/requests");
        const auto script = dir_.writeFile(
            "worker/fake-worker",
            "#!/bin/sh\n"
            // Listings and other journal modes go to the real worker.
            "grep -q '\"mode\":\"summary\"' \"$1\" || exec '" TIDVANE_WORKER_PATH "' \"$1\"\n"
            "journal=$(sed -n 's/.*\"journal\":\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
            "n=$(ls '" + requests + "' | wc -l)\n"
            "cp \"$1\" '" + requests + "'/request-$n.json\n"
            "cat '" + answer + "' >> \"$journal\"\n");
        ::chmod(script.c_str(), 0755);
        requestsFolder_ = requests;
        // Every session of the engine runs it, those it makes itself included:
        // a program of the build tree takes its worker from this variable.
        env_.set("TIDVANE_READ_WORKER", script);
    }

    // The targets of each summary request the scripted worker received, in order.
    std::vector<std::vector<std::string>> requests() const {
        std::vector<std::vector<std::string>> all;
        for (int n = 0;; ++n) {
            const auto text = readFile(requestsFolder_ + "/request-" + std::to_string(n) + ".json");
            if (text.empty()) break;
            all.push_back(nlohmann::json::parse(text).at("targets").get<std::vector<std::string>>());
        }
        return all;
    }

    TempDir dir_;
    ScopedEnv env_;
    std::string home_;
    std::string requestsFolder_;
    ScanControl control_;
};

}  // namespace tidvane::test
