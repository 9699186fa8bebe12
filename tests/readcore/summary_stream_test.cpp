/*
 * Checks the stream of summary events, one JSON object per line, and the reader that follows the
 * file they are appended to. The first tests encode and decode single events and fix which keys
 * are written, which may be absent and which mistakes make a line undecodable. The reader tests
 * then play the writer: they append bytes to a file, call update and look at what the reader has
 * gathered. The reader keeps its records and progress from one update to the next, so the order of
 * appends and updates within a test matters.
 */
#include "readcore/summary_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace tidvane {
namespace {

using nlohmann::json;

// The inode is the largest unsigned 64-bit value, which a signed integer or a double could not
// carry. The two flags differ, so swapping them would show. The optional parts (freed,
// linkedOutside, unremovable) are left unset, and tests that need one set it on their copy.
SummaryRecord sampleRecord(std::string path = "/a") {
    return SummaryRecord{.path = std::move(path),
                         .kind = SummaryKind::directory,
                         .device = 2049,
                         .inode = 18446744073709551615ULL,
                         .allocated = 4096,
                         .logical = 12,
                         .entries = 3,
                         .containsProtected = true,
                         .containsSecrets = false,
                         .issues = {"Sem acesso: /a/b"}};
}

// The encoder returns the object without a line feed; it is added here because the reader takes a
// line only once its line feed is there.
std::string recordLine(const SummaryRecord& record) {
    return encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record}) + "\n";
}

std::string progressLine(std::int64_t entries, std::optional<std::string> path, std::int64_t finished,
                         std::int64_t total) {
    return encodeSummaryEvent({.kind = SummaryEventKind::progress,
                               .entries = entries,
                               .path = std::move(path),
                               .finishedRoots = finished,
                               .totalRoots = total}) +
           "\n";
}

// Comparing the whole set of keys catches an extra key as well as a lost one.
std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) keys.insert(item.key());
    return keys;
}

TEST(SummaryEventCoding, WritesOnlyThePresentKeysOnOneLine) {
    // The path is empty but present, so its key must still be written. The done event below has no
    // path at all, and its key is left out.
    std::string progress = encodeSummaryEvent(
        {.kind = SummaryEventKind::progress, .entries = 7, .path = "", .finishedRoots = 1, .totalRoots = 2});
    std::string record = encodeSummaryEvent({.kind = SummaryEventKind::record, .record = sampleRecord()});
    std::string done = encodeSummaryEvent({.kind = SummaryEventKind::done, .entries = 9, .finishedRoots = 2, .totalRoots = 2});

    EXPECT_EQ(keysOf(json::parse(progress)),
              (std::set<std::string>{"kind", "entries", "path", "finishedRoots", "totalRoots"}));
    EXPECT_EQ(keysOf(json::parse(record)), (std::set<std::string>{"kind", "record"}));
    EXPECT_EQ(keysOf(json::parse(record)["record"]),
              (std::set<std::string>{"path", "kind", "device", "inode", "allocated", "logical", "entries",
                                     "containsProtected", "containsSecrets", "issues"}));
    EXPECT_EQ(keysOf(json::parse(done)), (std::set<std::string>{"kind", "entries", "finishedRoots", "totalRoots"}));
    // A line feed inside an event would split it into two broken lines for the reader.
    for (const std::string& line : {progress, record, done}) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// "freed" is written only when removing the target frees less than its size,
// and a record without it (an older worker's) frees all of it.
TEST(SummaryEventCoding, WritesWhatRemovingFreesOnlyWhenItDiffers) {
    SummaryRecord record = sampleRecord();
    record.freed = 512;
    const json written =
        json::parse(encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record}));
    EXPECT_EQ(written["record"]["freed"], 512);
    EXPECT_EQ(written["record"]["allocated"], 4096);
    const std::string older =
        R"({"kind":"record","record":{"path":"/a","kind":"directory","device":1,"inode":5,"allocated":4096,)"
        R"("logical":3,"entries":1,"containsProtected":false,"containsSecrets":false,"issues":[]}})";
    // Without the key the value stays absent and does not become 0, which would mean that removing
    // the target frees nothing.
    EXPECT_EQ(decodeSummaryEvent(older)->record->freed, std::nullopt);
    // The first argument is the allocated size and the second what removal frees. Equal values
    // give nullopt, so no "freed" key is written; 0 differs from 4096 and is kept as a real value.
    EXPECT_EQ(freedUnlessAllocated(4096, 4096), std::nullopt);
    EXPECT_EQ(freedUnlessAllocated(4096, 0), std::optional<std::int64_t>(0));
}

// The files of a target with names outside it travel as compact lists, in
// their order, full range kept; a record without them (an older worker's) has none.
TEST(SummaryEventCoding, CarriesTheFilesLinkedFromOutsideTheTarget) {
    SummaryRecord record = sampleRecord();
    // The first file takes the extremes: a negative device, the largest 64-bit inode and the
    // largest 32-bit link count. The second has a size of 0, which must not be dropped.
    record.linkedOutside = {
        {.device = -1, .inode = 18446744073709551615ULL, .allocated = 8192, .linkCount = 4294967295U, .namesHere = 2},
        {.device = 2049, .inode = 7, .allocated = 0, .linkCount = 2, .namesHere = 1}};
    const std::string line = encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record});
    // Each file is an array of five numbers without names: device, inode, allocated, linkCount,
    // namesHere. Their order is therefore part of the format, and changing it would misread lines
    // written by another build.
    EXPECT_EQ(json::parse(line)["record"]["linkedOutside"][1], json::array({2049, 7, 0, 2, 1}));
    const auto decoded = decodeSummaryEvent(line);
    // Stops the test before the dereferences below, which would be undefined on an empty optional.
    ASSERT_TRUE(decoded && decoded->record);
    EXPECT_EQ(*decoded->record, record);
    const json plain = json::parse(encodeSummaryEvent({.kind = SummaryEventKind::record, .record = sampleRecord()}));
    // An empty list is expressed by leaving the key out, not by writing [].
    EXPECT_FALSE(plain["record"].contains("linkedOutside"));
}

// The entry this user cannot delete is written, with why, only when there is
// one, and every obstacle reads back as written; a record without it (an
// older worker's) has none, and one of another type, or an obstacle this
// build does not know, breaks the record as any other wrong key does.
TEST(SummaryEventCoding, WritesTheEntryThisUserCannotDeleteOnlyWhenThereIsOne) {
    SummaryRecord record = sampleRecord();
    const json without =
        json::parse(encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record}));
    // The path and its obstacle are written as a pair or not at all.
    EXPECT_FALSE(without["record"].contains("unremovable"));
    EXPECT_FALSE(without["record"].contains("unremovableObstacle"));
    using enum platform::RemovalObstacle;
    // Only the first element spells out its type; the others are converted to it. An obstacle
    // added to the enum needs a row here to have its name checked.
    for (const auto& [obstacle, text] : {std::pair{othersFolder, "othersFolder"}, {stickyFolder, "stickyFolder"},
                                         {immutable, "immutable"}, {appendOnly, "appendOnly"},
                                         {mountPoint, "mountPoint"}}) {
        record.unremovable = {.path = "/a/cache/sub", .obstacle = obstacle};
        const std::string line = encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record});
        EXPECT_EQ(json::parse(line)["record"]["unremovable"], "/a/cache/sub");
        EXPECT_EQ(json::parse(line)["record"]["unremovableObstacle"], text);
        // Comparing the whole record shows that both the path and the obstacle came back and that
        // nothing else changed.
        EXPECT_EQ(decodeSummaryEvent(line)->record, record) << text;
    }
    // Stops right after the issues, with the record and the event still open, so each ending below
    // can add keys before closing both with "}}".
    const std::string head =
        R"({"kind":"record","record":{"path":"/a","kind":"directory","device":1,"inode":5,"allocated":4096,)"
        R"("logical":3,"entries":1,"containsProtected":false,"containsSecrets":false,"issues":[])";
    EXPECT_EQ(decodeSummaryEvent(head + "}}")->record->unremovable, platform::UnremovableEntry{});
    // In turn: a path that is a number, an obstacle with an unknown name, "none" spelled out, and
    // a path without its obstacle. "none" is refused because having no such entry is said by
    // omitting both keys.
    for (const std::string wrong : {R"(,"unremovable":7,"unremovableObstacle":"immutable"}})",
                                    R"(,"unremovable":"/a/x","unremovableObstacle":"chattr"}})",
                                    R"(,"unremovable":"/a/x","unremovableObstacle":"none"}})",
                                    R"(,"unremovable":"/a/x"}})"}) {
        EXPECT_EQ(decodeSummaryEvent(head + wrong), std::nullopt) << wrong;
    }
}

TEST(SummaryEventCoding, RoundTripsEveryKind) {
    // Picks values that are easily lost: a path with a line feed and quotes, which must be escaped
    // to stay on one line, a freed of 0 beside a partial one, and counts of 0, which must come
    // back as 0 and not as absent.
    std::vector<SummaryEvent> events{
        {.kind = SummaryEventKind::record, .record = sampleRecord()},
        {.kind = SummaryEventKind::record,
         .record = SummaryRecord{.path = "/x\n\"y\"", .kind = SummaryKind::missing, .issues = {}}},
        {.kind = SummaryEventKind::record,
         .record = SummaryRecord{.path = "/n", .allocated = 8192, .freed = 4096}},
        {.kind = SummaryEventKind::record,
         .record = SummaryRecord{.path = "/n", .allocated = 8192, .freed = 0}},
        {.kind = SummaryEventKind::progress,
         .entries = 0,
         .path = "/çã",
         .finishedRoots = 0,
         .totalRoots = 3},
        {.kind = SummaryEventKind::done, .entries = 5, .finishedRoots = 3, .totalRoots = 3},
        {.kind = SummaryEventKind::unknown},
    };
    for (const SummaryEvent& event : events) {
        // On failure the encoded line is printed, since the event alone would not show which side
        // went wrong.
        EXPECT_EQ(decodeSummaryEvent(encodeSummaryEvent(event)), event) << encodeSummaryEvent(event);
    }
}

// The names of both vocabularies of the stream, spelled as the lines spell them.
TEST(SummaryEventCoding, EachKindIsWrittenAsItsNameAndReadBack) {
    const std::vector<std::pair<SummaryEventKind, std::string>> eventKinds = {
        {SummaryEventKind::record, "record"},
        {SummaryEventKind::progress, "progress"},
        {SummaryEventKind::done, "done"},
        {SummaryEventKind::unknown, "unknown"},
    };
    for (const auto& [kind, text] : eventKinds) {
        SCOPED_TRACE(text);
        const std::string line = R"({"kind":")" + text + R"("})";
        // The whole text is compared, so an event with only a kind must produce exactly that one
        // key.
        EXPECT_EQ(encodeSummaryEvent({.kind = kind}), line);
        // Even "record" decodes here without a "record" key. Code that handles a record event
        // therefore has to check that the record is there before using it.
        EXPECT_EQ(decodeSummaryEvent(line)->kind, kind);
    }
    const std::vector<std::pair<SummaryKind, std::string>> recordKinds = {
        {SummaryKind::directory, "directory"}, {SummaryKind::file, "file"},       {SummaryKind::link, "link"},
        {SummaryKind::other, "other"},         {SummaryKind::missing, "missing"}, {SummaryKind::unknown, "unknown"},
    };
    for (const auto& [kind, text] : recordKinds) {
        SCOPED_TRACE(text);
        SummaryRecord record = sampleRecord();
        record.kind = kind;
        const std::string line = encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record});
        EXPECT_EQ(json::parse(line)["record"]["kind"], text);
        // The kind inside the record has its own vocabulary, apart from that of the event; only
        // the word "unknown" belongs to both.
        EXPECT_EQ(decodeSummaryEvent(line)->record->kind, kind);
    }
}

// A later build may write kinds this one does not know: the lines still
// decode, and a record of another kind is kept like any record.
TEST(SummaryEventCoding, ReadsKindsItDoesNotKnowAsUnknown) {
    // Names are matched exactly: "Record" and "done " are not taken for the kinds they resemble,
    // and an empty name is no error either.
    for (const std::string text : {"future", "Record", "done ", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeSummaryEvent(R"({"kind":")" + text + R"(","entries":3})")->kind, SummaryEventKind::unknown);
        json record = json::parse(encodeSummaryEvent({.kind = SummaryEventKind::record, .record = sampleRecord()}));
        // Changes only the inner kind. The event itself is still a record, so the rest of its data
        // must survive.
        record["record"]["kind"] = text;
        EXPECT_EQ(decodeSummaryEvent(record.dump())->record->kind, SummaryKind::unknown);
    }
}

// The path comes back byte for byte, so the app finds the record of the
// target it asked for; the texts for people are written with replacements.
TEST(SummaryEventCoding, NamesThatAreNotUtf8KeepTheirLine) {
    // Mixes bytes that are not UTF-8 with a literal "%41", which must not come back as "A" when
    // the path is unescaped.
    SummaryRecord record = sampleRecord("/a/\xff\xfe%41");
    record.issues = {"Sem acesso: /a/\xff"};
    const std::string line = encodeSummaryEvent({.kind = SummaryEventKind::record, .record = record});
    // The parser refuses invalid UTF-8, so this fails if a raw byte of the name reaches the line.
    EXPECT_TRUE(json::accept(line)) << line;
    auto decoded = decodeSummaryEvent(line);
    ASSERT_TRUE(decoded && decoded->record);
    EXPECT_EQ(decoded->record->path, "/a/\xff\xfe%41");
    // The byte 0xFF became U+FFFD, written as the three bytes EF BF BD. That cannot be undone, so
    // an issue text must not be used to find a file.
    EXPECT_EQ(decoded->record->issues, std::vector<std::string>{"Sem acesso: /a/\xEF\xBF\xBD"});
}

TEST(SummaryEventCoding, DecodesByTheRulesOfTheStream) {
    // The device is negative on purpose: it is signed and may be -1, while a negative inode in the
    // cases below breaks the line.
    const std::string fullRecord =
        R"({"path":"/a","kind":"file","device":-1,"inode":5,"allocated":512,"logical":3,"entries":1,)"
        R"("containsProtected":false,"containsSecrets":true,"issues":[]})";
    struct Case {
        const char* name;
        std::string line;
        bool decodes;
    };
    // Unknown keys and null optionals are accepted, but the kind must be there and be text. One
    // wrong field inside the record fails the whole line, so no partly filled record comes out.
    // Types are strict: 0 is not false and "10" is not 10, though 10.0 passes as a whole number. A
    // second object after the first is refused as well.
    const std::vector<Case> cases{
        {"record", R"({"kind":"record","record":)" + fullRecord + "}", true},
        {"unknown keys", R"({"kind":"record","extra":[1,2],"record":)" + fullRecord + "}", true},
        {"what removing it frees",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,)"
         R"("inode":5,"allocated":512,"logical":3,"entries":1,)"
         R"("containsProtected":false,"containsSecrets":true,"issues":[],"freed":0}})",
         true},
        {"freed as text",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,)"
         R"("inode":5,"allocated":512,"logical":3,"entries":1,)"
         R"("containsProtected":false,"containsSecrets":true,"issues":[],"freed":"0"}})",
         false},
        {"null optionals", R"({"kind":"progress","entries":null,"path":null,"record":null})", true},
        {"whole float", R"({"kind":"progress","entries":10.0})", true},
        {"record without issues",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,)"
         R"("inode":5,"allocated":512,"logical":3,"entries":1,)"
         R"("containsProtected":false,"containsSecrets":true}})",
         false},
        {"negative inode",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,"inode":-5,)"
         R"("allocated":512,"logical":3,"entries":1,"containsProtected":false,)"
         R"("containsSecrets":true,"issues":[]}})",
         false},
        {"flag as number",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,"inode":5,)"
         R"("allocated":512,"logical":3,"entries":1,"containsProtected":0,)"
         R"("containsSecrets":true,"issues":[]}})",
         false},
        {"linked files",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,"inode":5,"allocated":512,)"
         R"("logical":3,"entries":1,"containsProtected":false,"containsSecrets":true,"issues":[],)"
         R"("linkedOutside":[[1,5,512,2,1]]}})",
         true},
        {"linked file of four numbers",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,"inode":5,"allocated":512,)"
         R"("logical":3,"entries":1,"containsProtected":false,"containsSecrets":true,"issues":[],)"
         R"("linkedOutside":[[1,5,512,2]]}})",
         false},
        {"linked file with a negative count",
         R"({"kind":"record","record":{"path":"/a","kind":"file","device":1,"inode":5,"allocated":512,)"
         R"("logical":3,"entries":1,"containsProtected":false,"containsSecrets":true,"issues":[],)"
         R"("linkedOutside":[[1,5,512,-2,1]]}})",
         false},
        {"fractional entries", R"({"kind":"progress","entries":10.5})", false},
        {"entries as text", R"({"kind":"progress","entries":"10"})", false},
        {"no kind", R"({"entries":1})", false},
        {"kind null", R"({"kind":null})", false},
        {"not an object", R"(["kind","done"])", false},
        {"empty", "", false},
        {"cut short", R"({"kind":"done","entr)", false},
        {"two objects", R"({"kind":"done"}{"kind":"done"})", false},
        {"garbage", "\x01\xff\xfe garbage", false},
    };
    for (const Case& c : cases) {
        // Checks only whether the line decodes; the values are compared in the other tests.
        EXPECT_EQ(decodeSummaryEvent(c.line).has_value(), c.decodes) << c.name;
    }
}

TEST(SummaryRecordTest, IsCompleteOnlyWithoutIssues) {
    SummaryRecord record = sampleRecord();
    record.issues.clear();
    // containsProtected is still true here, so a protected entry alone does not make a record
    // incomplete.
    EXPECT_TRUE(record.complete());
    record.issues = {"Não foi possível ler: /a"};
    EXPECT_FALSE(record.complete());
}

// One reader follows one file through a whole test. dir must stay declared before stream, because
// members are initialised in that order and stream is built from dir.
class SummaryReaderTest : public ::testing::Test {
protected:
    void append(const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next update reads it. The first append creates the file, and binary mode
        // keeps the bytes as given.
        std::ofstream(stream, std::ios::binary | std::ios::app) << bytes;
    }
    void update() { reader.update(stream); }

    test::TempDir dir;
    std::string stream = dir / "summary.jsonl";
    SummaryReader reader;
};

TEST_F(SummaryReaderTest, StartsEmptyAndWaitsForTheFile) {
    // Nothing has been appended yet, so the file does not exist. That counts as nothing to read,
    // and the same reader must pick the file up once it appears.
    update();
    EXPECT_TRUE(reader.records().empty());
    EXPECT_EQ(reader.entries(), 0);
    EXPECT_EQ(reader.currentPath(), "");
    EXPECT_FALSE(reader.done());

    append(progressLine(4, "/a", 0, 1));
    update();
    EXPECT_EQ(reader.entries(), 4);
    EXPECT_EQ(reader.currentPath(), "/a");
    EXPECT_EQ(reader.totalRoots(), 1);
}

TEST_F(SummaryReaderTest, AppliesATornLineOnceWhenItsEndArrives) {
    std::string line = recordLine(sampleRecord());
    // The first 20 bytes end in the middle of the object. The next append brings only the
    // remainder, so the reader has to join it to what came before.
    append(line.substr(0, 20));
    update();
    EXPECT_TRUE(reader.records().empty());
    append(line.substr(20));
    update();
    ASSERT_EQ(reader.records().size(), 1u);
    EXPECT_EQ(reader.records().at("/a"), sampleRecord());
}

TEST_F(SummaryReaderTest, NeverAppliesALastLineWithoutLineFeed) {
    append(progressLine(1, "/a", 0, 1));
    std::string last = progressLine(2, "/b", 0, 1);
    // Only the line feed is cut off, so what remains is a complete, valid object. It still must
    // not count, and repeated updates do not change that.
    append(last.substr(0, last.size() - 1));
    for (int i = 0; i < 3; ++i) update();
    EXPECT_EQ(reader.entries(), 1);
    EXPECT_EQ(reader.currentPath(), "/a");
}

TEST_F(SummaryReaderTest, SkipsEmptyAndBrokenLinesAndKeepsTheRest) {
    SummaryRecord second = sampleRecord("/b");
    // The length is given because the literal contains a NUL, where a string built from the
    // pointer alone would end: ff, fe, 00, 01 and the line feed make 5 bytes.
    const std::string binary("\xff\xfe\0\x01\n", 5);
    // Five lines, of which three are of no use: an empty one, plain text and binary. The last
    // record shows that reading went on after them.
    append(recordLine(sampleRecord()) + "\n" + "not json\n" + binary + recordLine(second));
    update();
    EXPECT_EQ(reader.records().size(), 2u);
    EXPECT_EQ(reader.records().at("/b"), second);
}

TEST_F(SummaryReaderTest, ALaterRecordReplacesAndABrokenOneIsIgnored) {
    SummaryRecord first = sampleRecord();
    append(recordLine(first));
    update();

    json broken = json::parse(recordLine(first));
    // Without "issues" the record does not decode. The changed size would show up in the
    // comparison below if the line were applied in part.
    broken["record"].erase("issues");
    broken["record"]["allocated"] = 1;
    append(broken.dump() + "\n");
    update();
    EXPECT_EQ(reader.records().at("/a"), first);

    SummaryRecord replacement = first;
    replacement.allocated = 8192;
    // Records are kept by path, so the last valid one for "/a" wins and the map does not grow.
    append(recordLine(replacement));
    update();
    EXPECT_EQ(reader.records().at("/a"), replacement);
}

TEST_F(SummaryReaderTest, ProgressKeepsWhatALineLeavesOut) {
    append(progressLine(7, "/a", 2, 4));
    // Only entries is present, so it moves from 7 to 8 while the path and both root counts stay as
    // the first line set them.
    append(R"({"kind":"progress","entries":8})" "\n");
    update();
    EXPECT_EQ(reader.entries(), 8);
    EXPECT_EQ(reader.currentPath(), "/a");
    EXPECT_EQ(reader.finishedRoots(), 2);
    EXPECT_EQ(reader.totalRoots(), 4);

    // An empty path is a value, not an absent one: it clears the current path instead of keeping
    // "/a".
    append(progressLine(9, "", 3, 4));
    update();
    EXPECT_EQ(reader.currentPath(), "");
}

TEST_F(SummaryReaderTest, DoneTakesOnlyItsEntries) {
    append(progressLine(7, "/a", 2, 4));
    append(encodeSummaryEvent({.kind = SummaryEventKind::done, .entries = 10, .finishedRoots = 3, .totalRoots = 4}) + "\n");
    update();
    EXPECT_TRUE(reader.done());
    EXPECT_EQ(reader.entries(), 10);
    // The done line says 3 finished roots, but the reader keeps the 2 of the last progress line. A
    // caller should ask done() whether the run has ended and not compare the root counts.
    EXPECT_EQ(reader.finishedRoots(), 2);
}

TEST_F(SummaryReaderTest, IgnoresKindsItDoesNotKnow) {
    // Both lines decode, as events of unknown kind. Their entries and path must be left alone, or
    // a kind from a later build could overwrite the progress.
    append(R"({"kind":"Progress","entries":5,"path":"/x"})" "\n" R"({"kind":"DONE"})" "\n");
    update();
    EXPECT_EQ(reader.entries(), 0);
    EXPECT_EQ(reader.currentPath(), "");
    EXPECT_FALSE(reader.done());

    // Only the kind of the line matters: a record of a kind not known here is kept.
    json future = json::parse(recordLine(sampleRecord("/f")));
    future["record"]["kind"] = "future";
    append(future.dump() + "\n");
    update();
    EXPECT_EQ(reader.records().at("/f").kind, SummaryKind::unknown);
}

TEST_F(SummaryReaderTest, AShrunkFileNeverBringsBackOldLines) {
    // The long path matters: the line written after the truncation differs in length only by its
    // path, 2 characters against 17, so the new file ends 15 bytes before the place already read.
    append(progressLine(7, "/first-run-folder", 1, 2));
    update();
    ASSERT_EQ(reader.entries(), 7);

    // Replaced by something shorter than what was read: nothing to read.
    ::truncate(stream.c_str(), 0);
    append(progressLine(3, "/a", 0, 1));
    update();
    EXPECT_EQ(reader.entries(), 7);
    EXPECT_EQ(reader.currentPath(), "/first-run-folder");

    // Once it grows past the old end only the new bytes are read.
    append(std::string(100, ' ') + "\n" + progressLine(11, "/b", 1, 2));
    // The old end lies 15 bytes beyond the short line, inside the 100 spaces. What is read first
    // is thus the rest of a blank line, and the progress line after it arrives whole. The entries
    // go from 7 to 11 without ever being 3.
    update();
    EXPECT_EQ(reader.entries(), 11);
    EXPECT_EQ(reader.currentPath(), "/b");
}

TEST_F(SummaryReaderTest, ReadsLargeAppendsWhole) {
    std::string bytes;
    // Each path is different, so no record replaces another and the count shows every lost line. A
    // line is over 200 bytes long, which makes more than a million bytes for a single update.
    for (int i = 0; i < 5000; ++i) bytes += recordLine(sampleRecord("/t/" + std::to_string(i)));
    append(bytes);
    update();
    EXPECT_EQ(reader.records().size(), 5000u);
}

}  // namespace
}  // namespace tidvane
