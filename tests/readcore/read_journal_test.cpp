/*
 * Checks the journal of a read from both ends. Events are written as JSON lines and decoded again,
 * and ReadJournal::apply folds them one by one into tables of entries, hashes, errors and listed
 * folders, where the order of the events decides the result. Three settings make the journal keep
 * less: fingerprints for entries, folders by name, and no listing order; each is set here before
 * the first event and must still give the answers a test asks for. JournalReader joins the two
 * ends, reading a growing file in steps of a limited budget and folding the complete lines.
 */
#include "readcore/read_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "readcore/json_line.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::TempDir;

// Fields not given are fixed, so two entries with the same path, kind and logical size are equal,
// and changing one argument makes exactly that difference. The numbers are device 1, inode 2,
// allocated 512, modified 10 and changed 20.
ReadEntry entryAt(std::string path, EntryKind kind = EntryKind::file, std::int64_t logical = 1) {
    return ReadEntry{std::move(path), 1, 2, 512, logical, 10, 20, kind, false, false};
}

// Entry and message stay absent unless given, which matters to the fold: an entry event without an
// entry, or a hash event without a message, has a meaning of its own.
ReadEvent event(EventKind kind, std::string path, std::optional<ReadEntry> entry = std::nullopt,
                std::optional<std::string> message = std::nullopt) {
    return ReadEvent{kind, std::move(path), std::move(entry), std::move(message), std::nullopt};
}

// Starts from an empty journal with none of its settings changed, so the result depends on the
// events and their order alone.
ReadJournal fold(const std::vector<ReadEvent>& events) {
    ReadJournal journal;
    for (const auto& e : events) journal.apply(e);
    return journal;
}

TEST(ReadJournalApplyTest, KeepsAHashOnlyWhileTheEntryIsUnchanged) {
    const ReadEntry a = entryAt("/x", EntryKind::file, 5);
    const ReadEntry b = entryAt("/x", EntryKind::file, 6);
    // The entry is written again unchanged, so the content behind the hash is taken to be the
    // same.
    auto kept = fold({event(EventKind::entry, "/x", a), event(EventKind::hash, "/x", std::nullopt, "D"), event(EventKind::entry, "/x", a)});
    EXPECT_EQ(kept.hashes.at("/x"), "D");
    // The logical size goes from 5 to 6, so "D" no longer describes the file and must go, while
    // the new entry replaces the old.
    auto dropped = fold({event(EventKind::entry, "/x", a), event(EventKind::hash, "/x", std::nullopt, "D"), event(EventKind::entry, "/x", b)});
    EXPECT_FALSE(dropped.hashes.contains("/x"));
    EXPECT_EQ(dropped.entries.at("/x"), b);
    // A hash event without a message takes the stored hash away.
    auto removed = fold({event(EventKind::hash, "/x", std::nullopt, "D"), event(EventKind::hash, "/x")});
    EXPECT_FALSE(removed.hashes.contains("/x"));
}

TEST(ReadJournalFingerprintTest, KeepsWholeOnlyWhatTheWalkReadsAgain) {
    ReadJournal journal;
    // The limit is inclusive: a file of 1,000 bytes is kept whole, one of 999 only as a
    // fingerprint. The size counts for files alone, so the link of 5,000 isn't kept whole.
    journal.keepMembersAsFingerprints(1000);
    const std::vector<ReadEvent> events = {
        event(EventKind::entry, "/r", entryAt("/r", EntryKind::directory)), event(EventKind::entry, "/r/small", entryAt("/r/small", EntryKind::file, 999)),
        event(EventKind::entry, "/r/large", entryAt("/r/large", EntryKind::file, 1000)), event(EventKind::entry, "/r/link", entryAt("/r/link", EntryKind::link, 5000)),
        event(EventKind::entry, "/r/hashed", entryAt("/r/hashed", EntryKind::file, 5)), event(EventKind::hash, "/r/hashed", std::nullopt, "D"),
        event(EventKind::entry, "/r/hashed", entryAt("/r/hashed", EntryKind::file, 5)),
        // A folder replaced by a file: no longer pending, no longer whole.
        event(EventKind::entry, "/r/was-folder", entryAt("/r/was-folder", EntryKind::directory)),
        event(EventKind::entry, "/r/was-folder", entryAt("/r/was-folder", EntryKind::file, 1))};
    // "/r/hashed" is only 5 bytes long. Its first entry becomes a fingerprint, then the hash
    // arrives, and the entry written after that is kept whole because the path now has a hash.
    for (const auto& e : events) journal.apply(e);
    std::set<std::string> whole;
    for (const auto& [path, entry] : journal.entries) whole.insert(path);
    EXPECT_EQ(whole, (std::set<std::string>{"/r", "/r/large", "/r/hashed"}));
    EXPECT_EQ(journal.hashes.at("/r/hashed"), "D");
    // "/r/was-folder" was pending as a folder until its second entry made it a file, so only "/r"
    // is left.
    EXPECT_TRUE(journal.pending("/r") == std::vector<std::string>{"/r"});
    EXPECT_TRUE(journal.holdsAnyEntry());
}

TEST(ReadJournalFingerprintTest, TellsAKnownMemberFromANewOrChangedOne) {
    ReadJournal journal;
    // With the highest limit this small file is kept as a fingerprint and not in entries, so the
    // answers below can come only from the fingerprint.
    journal.keepMembersAsFingerprints(INT64_MAX);
    const ReadEntry recorded = entryAt("/r/a");
    journal.apply(event(EventKind::entry, "/r/a", recorded));
    ASSERT_FALSE(journal.entries.contains("/r/a"));
    using Recorded = ReadJournal::Recorded;
    EXPECT_EQ(journal.recorded(recorded), Recorded::same);
    EXPECT_EQ(journal.recorded(entryAt("/r/b")), Recorded::unknown);
    // Each field on its own makes the member a changed one.
    const std::vector<std::pair<const char*, std::function<void(ReadEntry&)>>> changes = {
        {"device", [](ReadEntry& e) { e.device += 1; }},       {"inode", [](ReadEntry& e) { e.inode += 1; }},
        {"allocated", [](ReadEntry& e) { e.allocated += 512; }}, {"logical", [](ReadEntry& e) { e.logical += 1; }},
        {"modified", [](ReadEntry& e) { e.modified += 1; }},   {"changed", [](ReadEntry& e) { e.changed += 1; }},
        {"kind", [](ReadEntry& e) { e.kind = EntryKind::link; }},        {"sensitive", [](ReadEntry& e) { e.sensitive = true; }},
        {"dataless", [](ReadEntry& e) { e.dataless = true; }},
    };
    for (const auto& [field, change] : changes) {
        // Each change starts from a new copy, so one field differs at a time and the failure
        // message names the right one.
        ReadEntry other = recorded;
        change(other);
        EXPECT_EQ(journal.recorded(other), Recorded::different) << field;
    }
    // A hash stays while the fingerprinted entry written again is the same.
    journal.apply(event(EventKind::hash, "/r/a", std::nullopt, "D"));
    // There is no whole entry to compare with at this point, so the fingerprint alone has to show
    // that nothing changed and that the hash may stay.
    journal.apply(event(EventKind::entry, "/r/a", recorded));
    EXPECT_TRUE(journal.hashes.contains("/r/a"));
}

// The worker's own state keeps folders by name and parent: every question the
// walk asks of it must get the answer the plain fold gives, whatever the
// order of the lines (a folder that becomes a file and back, "listed" before
// any entry, an entry written under another path than its line's, paths
// that differ only in their slashes).
TEST(ReadJournalFoldersByNameTest, AnswersTheWalksQuestionsAsThePlainFold) {
    // The second argument gives the entry a path other than its line's: dir("/r/a",
    // "/r/elsewhere") is a line about "/r/a" holding an entry for "/r/elsewhere".
    auto dir = [](std::string path, std::string own = "") {
        return event(EventKind::entry, path, entryAt(own.empty() ? path : own, EntryKind::directory));
    };
    auto file = [](std::string path) { return event(EventKind::entry, path, entryAt(path)); };
    auto begin = [](std::string path) { return event(EventKind::begin, std::move(path)); };
    auto listed = [](std::string path) { return event(EventKind::listed, std::move(path)); };
    struct Case {
        const char* name;
        std::vector<ReadEvent> events;
    };
    // The cases put events in orders that a tidy walk wouldn't give. In "folder to file and back",
    // "/r/x" is listed as a folder and then becomes a file, while "/r/y" ends as a folder again;
    // in "listed before its entry", "/r/a" is marked before anything says it is a folder.
    const std::vector<Case> cases = {
        {"a walk", {dir("/r"), begin("/r"), dir("/r/a"), file("/r/f"), dir("/r/b"), listed("/r"), begin("/r/b"),
                    dir("/r/b/c"), listed("/r/b"), begin("/r/a")}},
        {"folder to file and back", {dir("/r"), dir("/r/x"), listed("/r/x"), file("/r/x"), dir("/r/y"), file("/r/y"),
                                     dir("/r/y")}},
        {"listed before its entry", {listed("/r/a"), dir("/r"), dir("/r/a"), begin("/r/z"), dir("/r/z")}},
        {"entry under another path", {dir("/r"), dir("/r/a", "/r/elsewhere"), dir("/r/b", "/q"), listed("/r"),
                                      listed("/r/elsewhere")}},
        {"slashes", {dir("/"), dir("/r/"), dir("/r//a"), dir("//r"), listed("/r/"), dir("r"), dir("r/a"), dir("")}},
        {"root and errors", {dir("/"), begin("/"), dir("/a"), event(EventKind::error, "/a", std::nullopt, "x"),
                             listed("/"), dir("/a/b")}},
    };
    // Holds the paths the cases use and also some that no case mentions, such as "/absent", since
    // a wrong "yes" is as harmful as a wrong "no".
    const std::vector<std::string> asked = {"", "/", "//r", "/r", "/r/", "/r//a", "/r/a", "/r/b", "/r/b/c", "/r/elsewhere",
                                            "/r/f", "/r/x", "/r/y", "/r/z", "/q", "/a", "/a/b", "r", "r/a", "/absent"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadJournal plain;
        ReadJournal byName;
        // The settings are made before the first event, so that byName folds the whole case in its
        // compact form while plain keeps the full tables.
        byName.forgetListingOrder();
        byName.keepMembersAsFingerprints(INT64_MAX);
        byName.keepFoldersByName();
        for (const ReadEvent& e : c.events) {
            plain.apply(e);
            byName.apply(e);
        }
        // With folders kept by name the listed table stays empty, so code that reads it directly
        // would find nothing; isListed has to be asked instead.
        EXPECT_TRUE(byName.listed.empty());
        EXPECT_EQ(byName.holdsAnyEntry(), plain.holdsAnyEntry());
        for (const std::string& root : asked) EXPECT_EQ(byName.pending(root), plain.pending(root)) << root;
        for (const std::string& path : asked) {
            SCOPED_TRACE(path);
            EXPECT_EQ(byName.isListed(path), plain.isListed(path));
            EXPECT_EQ(byName.holdsFolderEntry(path), plain.holdsFolderEntry(path));
            // The same path is probed as a folder and as a file, so a journal that remembered only
            // the name and not the kind would be caught.
            for (const EntryKind kind : {EntryKind::directory, EntryKind::file}) {
                const ReadEntry probe = entryAt(path, kind);
                EXPECT_EQ(byName.recorded(probe), plain.recorded(probe));
            }
        }
        // Unlisting changes both journals and adds up over the loop, so it comes after the plain
        // questions. Comparing after each path shows which one made them part.
        for (const std::string& path : asked) {
            plain.unlist(path);
            byName.unlist(path);
            EXPECT_EQ(byName.pending("/"), plain.pending("/")) << "after unlisting " << path;
        }
    }
}

TEST(EntryFingerprintsTest, FindsEveryPathLeftAfterManyAreErased) {
    EntryFingerprints table;
    const auto pathOf = [](int i) { return "/tree/folder-" + std::to_string(i % 97) + "/member-" + std::to_string(i); };
    // The 20,000 members share 97 folders, so many paths differ only near their end. The logical
    // size i gives each member other contents, and a lookup that landed on a neighbour would not
    // match.
    for (int i = 0; i < 20'000; ++i) table.insert(pathOf(i), entryAt(pathOf(i), EntryKind::file, i));
    // Erases 0, 3, up to 19,998, which are 6,667 paths and leave 13,333.
    for (int i = 0; i < 20'000; i += 3) table.erase(pathOf(i));
    EXPECT_EQ(table.size(), 20'000u - 6'667u);
    // Erased paths have to be unknown and the rest the same. Losing a path because another one was
    // erased before it would show here.
    for (int i = 0; i < 20'000; ++i) {
        const auto expected = i % 3 == 0 ? EntryFingerprints::Match::unknown : EntryFingerprints::Match::same;
        ASSERT_EQ(table.match(pathOf(i), entryAt(pathOf(i), EntryKind::file, i)), expected) << i;
    }
    // Erasing a path that isn't there changes nothing, least of all the count.
    table.erase("/not/there");
    EXPECT_EQ(table.size(), 20'000u - 6'667u);
}

TEST(ReadJournalVanishedTest, AnEntryIsGoneOnlyWhenALaterCompleteListingOfItsFolderLeftItOut) {
    const auto dir = [](std::string path) { return event(EventKind::entry, path, entryAt(path, EntryKind::directory)); };
    const auto file = [](std::string path) { return event(EventKind::entry, path, entryAt(path)); };
    // One complete listing of "/r" with a, b and d: the begin and listed events enclose the
    // members found. The cases add their later events to this.
    const std::vector<ReadEvent> firstListing = {dir("/r"), event(EventKind::begin, "/r"), file("/r/a"), file("/r/b"),
                                                 dir("/r/d"), event(EventKind::listed, "/r")};
    struct Case {
        const char* name;
        std::vector<ReadEvent> later;
        std::set<std::string> gone;
    };
    // An entry is gone only if a second begin of its parent folder is closed by listed and the
    // entry wasn't written since that begin. "listing cut" has no closing event, so b may still
    // have been to come. In the last case b is written after the empty listing and so is back,
    // while a and d are gone.
    for (const auto& c : std::vector<Case>{
             {"listed once", {}, {}},
             {"listed again without b",
              {event(EventKind::begin, "/r"), file("/r/a"), dir("/r/d"), event(EventKind::listed, "/r")},
              {"/r/b"}},
             {"listing cut", {event(EventKind::begin, "/r"), file("/r/a")}, {}},
             {"listed again with everything", {event(EventKind::begin, "/r"), file("/r/b"), file("/r/a"), dir("/r/d"),
                                               event(EventKind::listed, "/r")}, {}},
             {"marked listed without a new listing", {event(EventKind::listed, "/r")}, {}},
             {"another folder listed again", {event(EventKind::begin, "/r/d"), event(EventKind::listed, "/r/d")}, {}},
             {"written again after the listing", {event(EventKind::begin, "/r"), event(EventKind::listed, "/r"), file("/r/b")},
              {"/r/a", "/r/d"}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<ReadEvent> events = firstListing;
        events.insert(events.end(), c.later.begin(), c.later.end());
        const ReadJournal journal = fold(events);
        for (const char* path : {"/r", "/r/a", "/r/b", "/r/d"}) {
            EXPECT_EQ(journal.vanished(path), c.gone.contains(path)) << path;
            // A vanished entry stays in the table; vanished only tells about it, and removing it
            // is left to the caller.
            EXPECT_TRUE(journal.entries.contains(path)) << path;
        }
        // The listing order has to travel with a copy, or the copy would no longer know that b was
        // left out.
        EXPECT_TRUE(ReadJournal(journal).vanished("/r/b") == c.gone.contains("/r/b")) << "a copy tells the same";
    }
    // The parent of "/" is "/" itself, so its own listing leaves it out. Without an exception, the
    // root would count as gone.
    EXPECT_FALSE(fold({dir("/"), event(EventKind::begin, "/"), event(EventKind::listed, "/")}).vanished("/"));

    ReadJournal forgetting = fold(firstListing);
    // Once the order is forgotten, the later listing without b proves nothing, and the answer has
    // to be the cautious one: not gone.
    forgetting.forgetListingOrder();
    for (const auto& e : {event(EventKind::begin, "/r"), file("/r/a"), event(EventKind::listed, "/r")}) forgetting.apply(e);
    EXPECT_FALSE(forgetting.vanished("/r/b"));
}

TEST(ReadJournalApplyTest, BeginAndListedFollowTheirOrder) {
    // The later event wins. A folder begun again after being listed is open once more, so an
    // interrupted second listing leaves it to be read again.
    EXPECT_TRUE(fold({event(EventKind::begin, "/f"), event(EventKind::listed, "/f")}).listed.contains("/f"));
    EXPECT_FALSE(fold({event(EventKind::listed, "/f"), event(EventKind::begin, "/f")}).listed.contains("/f"));
}

TEST(ReadJournalApplyTest, ClearsAnErrorOnlyThroughEntryListedOrHash) {
    struct Case {
        const char* name;
        ReadEvent after;
        bool errorStays;
    };
    // Events that show the path could be read clear its error: an entry, a finished listing or a
    // hash. A begin only announces an attempt, and an entry event without its entry proves
    // nothing, so both leave the error.
    const std::vector<Case> cases = {
        {"entry", event(EventKind::entry, "/x", entryAt("/x")), false},
        {"listed", event(EventKind::listed, "/x"), false},
        {"hash", event(EventKind::hash, "/x", std::nullopt, "D"), false},
        {"begin", event(EventKind::begin, "/x"), true},
        {"repository", event(EventKind::repository, "/x"), true},
        {"artifact", event(EventKind::artifact, "/x"), true},
        {"finished", event(EventKind::finished, "/x"), true},
        {"entry without entry object", event(EventKind::entry, "/x"), true},
        {"unknown kind", *decodeEventLine(R"({"kind":"future","path":"/x"})"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error has to come first; folded after the other event, it would stay in every case
        // and the table would test nothing.
        auto journal = fold({event(EventKind::error, "/x", std::nullopt, "Sem acesso: /x"), c.after});
        EXPECT_EQ(journal.errors.contains("/x"), c.errorStays);
    }
}

TEST(ReadJournalApplyTest, FoldsEachKindIntoItsTable) {
    auto journal = fold({event(EventKind::error, "/e"), event(EventKind::repository, "/r"), event(EventKind::artifact, "/a"),
                         event(EventKind::finished, "/f"), event(EventKind::entry, "/n"), event(EventKind::error, "/m", std::nullopt, "M")});
    // An error without a message still needs a text, so the journal puts its own in. "/m" shows
    // that a given message is kept.
    EXPECT_EQ(journal.errors.at("/e"), "Leitura incompleta");
    EXPECT_EQ(journal.errors.at("/m"), "M");
    EXPECT_TRUE(journal.repositories.contains("/r"));
    EXPECT_TRUE(journal.artifacts.contains("/a"));
    EXPECT_TRUE(journal.finished.contains("/f"));
    // The entry event for "/n" carries no entry, so there is nothing to store.
    EXPECT_TRUE(journal.entries.empty());
}

TEST(ReadJournalPendingTest, ListsUnlistedFoldersUnderTheRootInCodePointOrder) {
    // The events come out of order on purpose of the sort. "/a/b" is missing from the results
    // because it is listed, but its child "/a/b/c" is still pending; "/a/file" is no folder.
    auto journal = fold({event(EventKind::entry, "/a/b/c", entryAt("/a/b/c", EntryKind::directory)),
                         event(EventKind::entry, "/a", entryAt("/a", EntryKind::directory)),
                         event(EventKind::entry, "/ab", entryAt("/ab", EntryKind::directory)),
                         event(EventKind::entry, "/a/b", entryAt("/a/b", EntryKind::directory)),
                         event(EventKind::entry, "/a/file", entryAt("/a/file")), event(EventKind::listed, "/a/b")});
    // "/ab" begins with the text "/a" but isn't inside that folder, so it appears only under "/".
    EXPECT_EQ(journal.pending("/a"), (std::vector<std::string>{"/a", "/a/b/c"}));
    EXPECT_EQ(journal.pending("/"), (std::vector<std::string>{"/a", "/a/b/c", "/ab"}));
    EXPECT_TRUE(journal.pending("/z").empty());
}

TEST(ReadJournalPendingTest, SortsComposedAndDecomposedNamesAlike) {
    // "e" + combining acute composes to U+00E9, which sorts after "f".
    auto journal = fold({event(EventKind::entry, "/r/cafe\xCC\x81", entryAt("/r/cafe\xCC\x81", EntryKind::directory)),
                         event(EventKind::entry, "/r/caff", entryAt("/r/caff", EntryKind::directory))});
    // Sorted by raw bytes, "cafe" would come before "caff", as "e" is less than "f". Composed,
    // U+00E9 is greater than "f" (U+0066), so the order turns round. The path comes back in its
    // original, decomposed bytes, which are needed to open it.
    EXPECT_EQ(journal.pending("/r"), (std::vector<std::string>{"/r/caff", "/r/cafe\xCC\x81"}));
}

TEST(ReadJournalPathTest, ParentNameAndContains) {
    struct ParentCase {
        std::string path, parent, name;
    };
    // The path is cut at its last slash and a trailing slash isn't dropped first: "/Users/" gives
    // parent "/Users" and an empty name. A path without a slash has "/" as parent, and "/" is its
    // own parent, so a loop that climbs must stop there itself.
    for (const auto& c : std::vector<ParentCase>{{"/Users/x", "/Users", "x"},
                                                 {"/Users", "/", "Users"},
                                                 {"/", "/", ""},
                                                 {"x", "/", "x"},
                                                 {"/Users/", "/Users", ""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadJournal::parent(c.path), c.parent);
        EXPECT_EQ(ReadJournal::name(c.path), c.name);
    }
    EXPECT_TRUE(ReadJournal::contains("/a", "/a"));
    EXPECT_TRUE(ReadJournal::contains("/a", "/a/b"));
    // Inside means at a slash, so a shared beginning isn't enough.
    EXPECT_FALSE(ReadJournal::contains("/a", "/ab"));
    EXPECT_FALSE(ReadJournal::contains("/a/b", "/a"));
    EXPECT_TRUE(ReadJournal::contains("/", "/anything"));
    // Even "/" contains only absolute paths.
    EXPECT_FALSE(ReadJournal::contains("/", "relative"));
}

TEST(EventLineTest, WritesCompactJsonWithoutAbsentKeys) {
    EXPECT_EQ(encodeEventLine(event(EventKind::listed, "/a")), "{\"kind\":\"listed\",\"path\":\"/a\"}\n");
    EXPECT_EQ(encodeEventLine(event(EventKind::error, "/a", std::nullopt, "Sem acesso: /a")),
              "{\"kind\":\"error\",\"path\":\"/a\",\"message\":\"Sem acesso: /a\"}\n");
    const std::string line = encodeEventLine(event(EventKind::entry, "/a\"b", entryAt("/a\"b")));
    // The only newline is the one that ends the line. The reader splits at newlines, so one inside
    // a record would cut it in two.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    auto parsed = nlohmann::json::parse(line);
    // The three keys are kind, path and entry; message is left out rather than written as null.
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed["entry"].size(), 10u);
}

TEST(EventLineTest, RoundTripsEveryShapeOfEvent) {
    // The texts hold what JSON has to escape (tab, quote, backslash, newline) beside characters
    // outside ASCII. The last event's entry has another path than its line, so neither may be
    // rebuilt from the other.
    const std::vector<ReadEvent> events = {
        event(EventKind::entry, "/dir/名前 \t\"q\"\\", entryAt("/dir/名前 \t\"q\"\\", EntryKind::directory)),
        event(EventKind::error, "/x", std::nullopt, "Não foi possível ler: /x\n"),
        event(EventKind::hash, "/f", std::nullopt, std::string(64, 'a')),
        event(EventKind::entry, "/seen/as", entryAt("/read/as\"quoted\"")),
    };
    for (const auto& e : events) {
        std::string line = encodeEventLine(e);
        // The encoder ends its line with a newline, but the decoder takes the line without it.
        line.pop_back();
        EXPECT_EQ(decodeEventLine(line), e);
    }
}

// The names of both vocabularies of a journal line, spelled as lines on disk spell them.
TEST(JournalVocabularyTest, EachKindIsWrittenAsItsNameAndReadBack) {
    const std::vector<std::pair<EventKind, std::string>> eventKinds = {
        {EventKind::entry, "entry"},     {EventKind::begin, "begin"},
        {EventKind::listed, "listed"},   {EventKind::error, "error"},
        {EventKind::hash, "hash"},       {EventKind::repository, "repository"},
        {EventKind::artifact, "artifact"}, {EventKind::finished, "finished"},
        {EventKind::unknown, "unknown"},
    };
    for (const auto& [kind, text] : eventKinds) {
        SCOPED_TRACE(text);
        // The line is put together by hand, so the spelling is checked against fixed text. Two
        // wrong but matching tables in encoder and decoder would pass a mere round trip.
        const std::string line = R"({"kind":")" + text + R"(","path":"/x"})";
        EXPECT_EQ(encodeEventLine(event(kind, "/x")), line + "\n");
        EXPECT_EQ(decodeEventLine(line)->kind, kind);
        EXPECT_EQ(decodeEventLineAsDocument(line)->kind, kind);
    }
    const std::vector<std::pair<EntryKind, std::string>> entryKinds = {
        {EntryKind::directory, "directory"}, {EntryKind::file, "file"}, {EntryKind::link, "link"},
        {EntryKind::other, "other"},         {EntryKind::unknown, "unknown"},
    };
    for (const auto& [kind, text] : entryKinds) {
        SCOPED_TRACE(text);
        std::string line = encodeEventLine(event(EventKind::entry, "/x", entryAt("/x", kind)));
        // The neighbouring keys fix the place of kind in the entry, between changed (20 from
        // entryAt) and sensitive, and keep the search from matching the kind of the event itself.
        EXPECT_NE(line.find(R"("changed":20,"kind":")" + text + R"(","sensitive")"), std::string::npos) << line;
        line.pop_back();
        EXPECT_EQ(decodeEventLine(line)->entry->kind, kind);
        EXPECT_EQ(decodeEventLineAsDocument(line)->entry->kind, kind);
    }
}

// A later build may write kinds this one does not know: their lines still
// count as records, and nothing is made of them.
TEST(JournalVocabularyTest, AnUnknownKindIsReadAndLeftAlone) {
    // Kinds are matched exactly: a capital letter, a trailing space or an empty text makes an
    // unknown kind, not a near match.
    for (const std::string text : {"future", "Listed", "listed ", ""}) {
        SCOPED_TRACE(text);
        const auto unknownEvent = decodeEventLine(R"({"kind":")" + text + R"(","path":"/x","message":"m"})");
        ASSERT_TRUE(unknownEvent);
        EXPECT_EQ(unknownEvent->kind, EventKind::unknown);
        const ReadJournal journal = fold({*unknownEvent});
        EXPECT_TRUE(journal.entries.empty() && journal.listed.empty() && journal.errors.empty() &&
                    journal.hashes.empty() && journal.repositories.empty() && journal.artifacts.empty() &&
                    journal.finished.empty());

        std::string entryLine = encodeEventLine(event(EventKind::entry, "/x", entryAt("/x", EntryKind::directory)));
        // "directory" is nine letters long and stands only in the entry's kind here, since the
        // event kind is "entry" and the path is "/x"; the rest of the line stays valid.
        entryLine.replace(entryLine.find("directory"), 9, text);
        entryLine.pop_back();
        const auto unknownEntry = decodeEventLine(entryLine);
        ASSERT_TRUE(unknownEntry);
        EXPECT_EQ(unknownEntry->entry->kind, EntryKind::unknown);
        const ReadJournal withEntry = fold({*unknownEntry});
        // Here the event kind is known and only the entry's kind isn't, so the entry is still
        // recorded, unlike the unknown event above.
        EXPECT_TRUE(withEntry.entries.contains("/x"));
        EXPECT_TRUE(withEntry.pending("/").empty());  // of no kind a walk goes into
        // Both entries agree in the other fields, so the kind alone makes them differ: unknown
        // isn't folded into other.
        EXPECT_NE(withEntry.entries.at("/x"), entryAt("/x", EntryKind::other));
    }
}

TEST(EventLineTest, WritesAnEntryLineExactlyAsItsEvent) {
    for (const std::string path : {"/a", "/dir/名前 \t\"q\"\\", "/control\x01"}) {
        const ReadEntry entry = entryAt(path, EntryKind::directory, 7);
        // The buffer already holds a line, which shows that the function appends and leaves
        // earlier text alone.
        std::string out = "kept\n";
        appendEntryEventLine(out, entry);
        EXPECT_EQ(out, "kept\n" + encodeEventLine(event(EventKind::entry, path, entry)));
    }
    std::string out = "kept\n";
    EXPECT_THROW(appendEntryEventLine(out, entryAt("/x\xff")), JsonEncodingError);
    // The byte 0xFF can't occur in UTF-8, so encoding fails. The buffer must then be as it was, or
    // a half-written record would spoil the lines around it.
    EXPECT_EQ(out, "kept\n");
}

TEST(EventLineTest, ReadsLinesOfAnyLayoutLikeTheDocumentDecoder) {
    const std::string canonical = encodeEventLine(event(EventKind::entry, "/a/ç", entryAt("/a/ç", EntryKind::file, 7)));
    // The entry lines try the edges of the numbers: inode 2^64 - 1 fits, device 2^63 is one more
    // than a signed 64-bit field holds, 01 isn't a JSON number, and -0, 1.0 and 1e3 are valid JSON
    // in unusual spellings. The others vary key order, spaces, escapes, a raw tab, a bad byte,
    // trailing text and a null message.
    const std::vector<std::string> lines = {
        canonical.substr(0, canonical.size() - 1),
        R"({"path":"/a","kind":"listed"})",
        R"( {"kind" : "listed", "path" : "/a"} )",
        R"({"kind":"error","path":"/a\/b","message":"Sem acesso: /aç"})",
        R"({"kind":"entry","path":"/a","entry":{"path":"/a","device":-0,"inode":18446744073709551615,"allocated":1.0,"logical":0,"modified":-9223372036854775808,"changed":0,"kind":"file","sensitive":true,"dataless":false}})",
        R"({"kind":"entry","path":"/a","entry":{"path":"/a","device":01,"inode":1,"allocated":1,"logical":0,"modified":0,"changed":0,"kind":"file","sensitive":true,"dataless":false}})",
        R"({"kind":"entry","path":"/a","entry":{"path":"/a","device":1,"inode":-1,"allocated":1,"logical":0,"modified":0,"changed":0,"kind":"file","sensitive":true,"dataless":false}})",
        R"({"kind":"entry","path":"/a","entry":{"path":"/a","device":9223372036854775808,"inode":1,"allocated":1,"logical":0,"modified":0,"changed":0,"kind":"file","sensitive":true,"dataless":false}})",
        R"({"kind":"entry","path":"/a","entry":{"path":"/a","device":1e3,"inode":1,"allocated":1,"logical":0,"modified":0,"changed":0,"kind":"file","sensitive":true,"dataless":false}})",
        "{\"kind\":\"listed\",\"path\":\"/a\tb\"}",
        "{\"kind\":\"listed\",\"path\":\"/a\xff\"}",
        R"({"kind":"listed","path":"/a"}x)",
        R"({"kind":"listed","path":"/a","message":null})",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        // Both decoders have to agree on refusals too, where each gives an empty optional.
        EXPECT_EQ(decodeEventLine(line), decodeEventLineAsDocument(line));
    }
    // Agreement alone would also hold if both decoders refused everything, so some results are
    // fixed here: swapped keys are read, "\/" becomes "/", the largest inode survives, and 01 and
    // the byte 0xFF are refused.
    EXPECT_TRUE(decodeEventLine(lines[1]));
    EXPECT_EQ(decodeEventLine(lines[3])->path, "/a/b");
    EXPECT_EQ(decodeEventLine(lines[4])->entry->inode, 18446744073709551615ull);
    EXPECT_FALSE(decodeEventLine(lines[5]));
    EXPECT_FALSE(decodeEventLine(lines[10]));
}

TEST(EventLineTest, RefusesLinesThatAreNotWholeEvents) {
    nlohmann::json entryWithoutKey = {{"kind", "entry"}, {"path", "/a"}, {"entry", entryAt("/a")}};
    // One missing key makes the entry incomplete, and the whole line is refused with it; the event
    // isn't kept without its entry.
    entryWithoutKey["entry"].erase("changed");
    for (const std::string& line : {std::string(), std::string("{}"), std::string("{\"kind\":\"entry\"}"),
                                   std::string("{\"kind\":1,\"path\":\"/a\"}"), std::string("[]"),
                                   std::string("{\"kind\":\"entry\",\"path\":\"/a\"} trailing"),
                                   entryWithoutKey.dump()}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(decodeEventLine(line));
    }
    // No file has a name holding NUL: a walk would take such a path for the text before it.
    for (const char* line : {R"({"kind":"begin","path":"/a\u0000/b"})",
                             R"({"kind":"entry","path":"/a","entry":{"path":"/a\u0000","device":1,"inode":1,)"
                             R"("allocated":0,"logical":0,"modified":0,"changed":0,"kind":"directory",)"
                             R"("sensitive":false,"dataless":false}})"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(decodeEventLine(line));
    }
    // The ban on NUL covers only paths, of the event and of its entry; a message is shown and
    // never opened.
    EXPECT_TRUE(decodeEventLine(R"({"kind":"error","path":"/a","message":"nul \u0000 in a message is text"})"));
    // A null entry or message reads as absent, and the unknown key is skipped, so the event itself
    // still counts.
    auto noEntry = decodeEventLine(R"({"kind":"entry","path":"/a","entry":null,"message":null,"x":[1]})");
    ASSERT_TRUE(noEntry);
    EXPECT_FALSE(noEntry->entry);
    EXPECT_FALSE(noEntry->message);
}

TEST(JsonLineTest, EscapesExactlyWhatJsonRequires) {
    struct Case {
        std::string text, json;
    };
    const std::vector<Case> cases = {
        {"plain/path", "\"plain/path\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"ção 😀", "\"ção 😀\""},
    };
    for (const auto& c : cases) {
        std::string out;
        json_line::appendString(out, c.text);
        EXPECT_EQ(out, c.json);
        // Parsing the result back shows that the expected JSON is itself right for the text.
        EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.text);
    }
}

TEST(JsonLineTest, EscapesSpecialBytesWhereverTheyStand) {
    // Plain text is skipped eight bytes at a time: try every offset around those words.
    for (const std::string special : {"\"", "\\", "\n", "\x1f", "é", "😀"}) {
        // The special text moves through positions 0 to 20 among 20 plain letters, so it falls on
        // each place of an eight-byte word, across the border of two words when it is longer than
        // a byte, and into the rest at the end.
        for (std::size_t at = 0; at <= 20; ++at) {
            const std::string text = std::string(at, 'a') + special + std::string(20 - at, 'b');
            std::string out;
            json_line::appendString(out, text);
            EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), text) << out;
        }
    }
}

TEST(JsonLineTest, RefusesTextThatIsNotUtf8) {
    // In order: a byte UTF-8 never uses, a sequence cut short, "/" in two bytes instead of one,
    // the surrogate U+D800, U+110000 just above the last code point, and "/" in three bytes.
    for (const std::string bad : {"\xff", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\xAF"}) {
        std::string out = "kept";
        EXPECT_THROW(json_line::appendString(out, bad), JsonEncodingError);
        EXPECT_FALSE(json_line::isValidUtf8(bad));
    }
    // The bad path is refused after a good line is already in the buffer, which has to keep that
    // line and nothing more.
    std::string buffer = "{\"kind\":\"listed\"}\n";
    EXPECT_THROW(appendEventLine(buffer, event(EventKind::entry, "/x\xff")), JsonEncodingError);
    EXPECT_EQ(buffer, "{\"kind\":\"listed\"}\n");
}

class JournalReaderTest : public ::testing::Test {
protected:
    void append(const std::string& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the next update reads it.
        std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
    }

    // Members are built in the order of their declaration, and path is made from dir, so dir has
    // to stay above it.
    TempDir dir;
    std::string path = dir / "journal";
    // One reader serves the whole test and goes on from where its last update stopped, which lets
    // a test append between calls.
    JournalReader reader;
};

TEST_F(JournalReaderTest, AMissingFileReadsAsEmptyUntilItAppears) {
    // A true result means there is nothing left to read for now, not that the file exists; a later
    // call picks it up.
    EXPECT_TRUE(reader.update(path, 1000));
    EXPECT_TRUE(reader.state().entries.empty());
    append(encodeEventLine(event(EventKind::listed, "/a")));
    EXPECT_TRUE(reader.update(path, 1000));
    EXPECT_TRUE(reader.state().listed.contains("/a"));
}

TEST_F(JournalReaderTest, ReadsOnlyRegularFilesAndNeverThroughALink) {
    // A FIFO without a writer would block an open for reading; a link would
    // make the reader follow some other file.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(reader.update(path, 1000));
    const std::string real = dir / "real";
    std::ofstream(real, std::ios::binary) << encodeEventLine(event(EventKind::listed, "/a"));
    const std::string link = dir / "link";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // The target holds a good record, so an empty listed table afterwards shows that the link
    // wasn't followed.
    EXPECT_TRUE(reader.update(link, 1000));
    EXPECT_TRUE(reader.state().listed.empty());
    // With nothing read there is no first line, which is a different answer from false.
    EXPECT_EQ(reader.firstLineIsRecord(), std::nullopt);
}

TEST_F(JournalReaderTest, TellsWhetherTheFirstLineIsARecord) {
    append("{\"kind\":\"list");
    reader.update(path, INT64_MAX);
    // Half a line can't be judged yet, so the answer stays open until its newline arrives.
    EXPECT_EQ(reader.firstLineIsRecord(), std::nullopt);
    append("ed\",\"path\":\"/a\"}\nnot a record\n");
    reader.update(path, INT64_MAX);
    // Only the first line counts, so the bad second line doesn't change the answer.
    EXPECT_EQ(reader.firstLineIsRecord(), true);

    JournalReader other;
    const std::string foreign = dir / "foreign";
    // The reverse case: a good record in the second line doesn't make up for a foreign first one.
    std::ofstream(foreign, std::ios::binary) << "notes\n" << encodeEventLine(event(EventKind::listed, "/a"));
    other.update(foreign, INT64_MAX);
    EXPECT_EQ(other.firstLineIsRecord(), false);
}

TEST_F(JournalReaderTest, AppliesATornLineOnlyOnceItsRestArrives) {
    const std::string line = encodeEventLine(event(EventKind::finished, "/root"));
    // Ten bytes end in the middle of the record, as when the writer is stopped or still writing.
    append(line.substr(0, 10));
    EXPECT_TRUE(reader.update(path, INT64_MAX));
    EXPECT_TRUE(reader.state().finished.empty());
    // A line without its newline isn't an invalid one yet. Folding it now would leave an error and
    // lose the record whose rest is to come.
    EXPECT_TRUE(reader.state().errors.empty());
    append(line.substr(10));
    EXPECT_TRUE(reader.update(path, INT64_MAX));
    EXPECT_TRUE(reader.state().finished.contains("/root"));
}

TEST_F(JournalReaderTest, ReadsNoMoreThanItsBudgetAndAtLeastOneByte) {
    const std::string line = encodeEventLine(event(EventKind::listed, "/a"));
    append(line);
    // A budget of 0 still reads one byte, so a caller can't get stuck. The line has 30 bytes: 29
    // calls take the text, and the record isn't applied until the 30th reads the newline.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        EXPECT_FALSE(reader.update(path, 0));
        EXPECT_FALSE(reader.state().listed.contains("/a"));
    }
    // The budget ends exactly at the end of the file: false now, true on the next call.
    EXPECT_FALSE(reader.update(path, -5));
    EXPECT_TRUE(reader.state().listed.contains("/a"));
    EXPECT_TRUE(reader.update(path, 100));
}

TEST_F(JournalReaderTest, FoldsGarbageIntoTheInvalidRecordErrorAndGoesOn) {
    // The last line is a record of a kind not known here, about "/" itself. It must not clear the
    // error the bad lines left at "/".
    append("garbage\n\n{}\n" + encodeEventLine(event(EventKind::listed, "/a")) + "{\"kind\":\"future\",\"path\":\"/\"}\n");
    EXPECT_TRUE(reader.update(path, INT64_MAX));
    EXPECT_EQ(reader.state().errors.at("/"), "Registro de leitura inválido; inicie uma nova análise.");
    EXPECT_TRUE(reader.state().listed.contains("/a"));
    // The error for bad lines is stored under "/" like one of that folder's own, so a later
    // listing of the root clears it.
    append(encodeEventLine(event(EventKind::listed, "/")));
    reader.update(path, INT64_MAX);
    EXPECT_FALSE(reader.state().errors.contains("/"));
}

TEST_F(JournalReaderTest, LinesLongerThanOnePieceAreAppliedWhole) {
    // The path has 3,145,728 letters and stands twice in the line, in the event and in its entry,
    // so the record is more than 6 MiB long.
    const std::string longPath = "/" + std::string(3 << 20, 'p');
    append(encodeEventLine(event(EventKind::entry, longPath, entryAt(longPath))) + encodeEventLine(event(EventKind::listed, "/b")));
    EXPECT_TRUE(reader.update(path, INT64_MAX));
    EXPECT_TRUE(reader.state().entries.contains(longPath));
    // The short line after it shows that the reader found the end of the long one exactly, and the
    // empty errors that no part of it was taken for a line.
    EXPECT_TRUE(reader.state().listed.contains("/b"));
    EXPECT_TRUE(reader.state().errors.empty());
}

}  // namespace
}  // namespace tidvane
