/*
 * Checks the JSON text in which cleanup records are kept and what is read back from it.
 * encodeRecords turns a list of one record type into an array; decodeRecords returns the records
 * it could read, the number of elements it could not, and a flag for text that is no array. Exact
 * expected texts fix key order, escaping and number format, while handwritten ones stand for older
 * or foreign writers. Damage has to stay local: a bad element costs itself and not its neighbours.
 */
#include "model/cleanup_records.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace tidvane {
namespace {

using platform::fromReferenceSeconds;

// A text that does not parse is reported but does not stop the test. The fatal ASSERT macros can't
// be used in a function that returns a value, so a default UUID is returned to carry on.
platform::Uuid uuid(std::string_view text) {
    auto parsed = platform::Uuid::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(platform::Uuid());
}

// Written in upper case because that is the form the encoder produces; the expected texts and the
// lower-case decoding test rely on it.
const std::string kActivityId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const std::string kOtherId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// The golden text below spells out these same values, so a change here has to be made there too.
// restoredAt stays unset.
CleanupActivity sampleActivity() {
    return {
        .id = uuid(kActivityId),
        .date = fromReferenceSeconds(0),
        .title = "Limpeza",
        .destination = "Lixeira",
        .rows = {{"/Users/a/x", "x", true, "Movido"}},
        .freeBefore = 100,
        .freeAfter = 2000,
        .note = "1 item",
    };
}

// The raw strings are joined into one line without spaces. The backslashes belong to the JSON
// itself, as slashes are written escaped, and the order of the keys is part of the comparison.
const std::string kActivityGolden =
    R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":0,"title":"Limpeza","destination":"Lixeira",)"
    R"("rows":[{"id":"\/Users\/a\/x","title":"x","success":true,"message":"Movido"}],)"
    R"("freeBefore":100,"freeAfter":2000,"note":"1 item"}])";

TEST(CleanupRecordsEncoding, ActivityMatchesItsStoredForm) {
    EXPECT_EQ(encodeRecords(std::vector{sampleActivity()}), kActivityGolden);
}

TEST(CleanupRecordsEncoding, RestoredAtIsWrittenOnlyOnceSet) {
    CleanupActivity activity = sampleActivity();
    activity.rows.clear();
    // A day before the reference date, to show that negative dates are written, and as whole
    // numbers without a fraction.
    activity.date = fromReferenceSeconds(-86400);
    std::string unrestored = encodeRecords(std::vector{activity});
    EXPECT_EQ(unrestored.find("restoredAt"), std::string::npos);
    EXPECT_NE(unrestored.find(R"("date":-86400,)"), std::string::npos) << unrestored;
    EXPECT_NE(unrestored.find(R"("rows":[],)"), std::string::npos) << unrestored;

    // An exact binary fraction, so it is written as 789.25 without rounding digits. The key comes
    // last, after the note.
    activity.restoredAt = fromReferenceSeconds(789.25);
    EXPECT_TRUE(encodeRecords(std::vector{activity}).ends_with(R"("note":"1 item","restoredAt":789.25}])"));
}

TEST(CleanupRecordsEncoding, ReceiptAndHistoryMatchTheirStoredForms) {
    // The paths are stored as file URLs with their UTF-8 bytes percent-encoded: "Á" becomes %C3%81
    // and a space %20. No identity is given, and the expected text has no key for it.
    TrashReceipt receipt{uuid(kActivityId),
                         "/home/a/Área de Trabalho/x y",
                         "/home/a/.local/share/Trash/files/x y 2",
                         fromReferenceSeconds(1.5),
                         4096,
                         "Grandes e Antigos"};
    EXPECT_EQ(encodeRecords(std::vector{receipt}),
              R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("originalURL":"file:\/\/\/home\/a\/%C3%81rea%20de%20Trabalho\/x%20y",)"
              R"("trashURL":"file:\/\/\/home\/a\/.local\/share\/Trash\/files\/x%20y%202",)"
              R"("date":1.5,"sizeBytes":4096,"channelTitle":"Grandes e Antigos"}])");

    // The freed bytes may be negative and keep their sign.
    CleanupHistoryRecord record{uuid(kOtherId), fromReferenceSeconds(700000000), "Lixeira", -1, 3};
    EXPECT_EQ(encodeRecords(std::vector{record}),
              R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","date":700000000,)"
              R"("channelTitle":"Lixeira","freedBytes":-1,"itemsCount":3}])");
}

TEST(CleanupRecordsEncoding, TextThatIsNotUtf8DoesNotCostTheList) {
    // A lone byte E9 is "é" in Latin-1 but not valid UTF-8. In the title it is replaced by U+FFFD,
    // a loss accepted so that the rest of the list can still be written and read.
    CleanupResultRow row{"/home/a/caf\xE9", "caf\xE9", false, "Preservado"};
    std::string text = encodeRecords(std::vector{row});
    auto decoded = decodeRecords<CleanupResultRow>(text);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].title, "caf\uFFFD");
}

// A Latin-1 file name: after a restart the row still names that very file,
// so the undo can still match it with its receipt.
TEST(CleanupRecordsEncoding, ARowIdThatIsNotUtf8ComesBackByteForByte) {
    // Only the first name contains an invalid byte. Its percent sign and space have to survive as
    // well, whatever escaping is used for the bytes.
    const std::vector<CleanupResultRow> rows{{"/home/a/relat\xF3rio 100%.pdf", "t", true, "m"},
                                             {"/home/a/plain.pdf", "t", true, "m"}};
    const std::string text = encodeRecords(rows);
    // First and last occurrence being the same place means that the key is not written twice, so
    // the plain row goes without it.
    EXPECT_EQ(text.find("idBytes"), text.rfind("idBytes"));  // only for the one that needs it
    auto decoded = decodeRecords<CleanupResultRow>(text);
    ASSERT_EQ(decoded.records.size(), 2u);
    EXPECT_EQ(decoded.records[0].id, "/home/a/relat\xF3rio 100%.pdf");
    EXPECT_EQ(decoded.records[1].id, "/home/a/plain.pdf");

    // Receipts store their paths as URLs, and there the byte F3 has to come back unchanged too.
    // Comparing whole receipts covers both paths.
    TrashReceipt receipt{uuid(kActivityId),
                         "/home/a/relat\xF3rio.pdf",
                         "/t/files/relat\xF3rio.pdf",
                         fromReferenceSeconds(1),
                         1,
                         "c"};
    auto receipts = decodeRecords<TrashReceipt>(encodeRecords(std::vector{receipt}));
    ASSERT_EQ(receipts.records.size(), 1u);
    EXPECT_EQ(receipts.records[0], receipt);
}

TEST(CleanupRecordsDecoding, AReceiptKeepsTheIdentityOfWhatWasMovedAndOldOnesLoadWithout) {
    // The inode is the largest unsigned 64-bit number and the stamp is far above 2^53. Reading
    // either as a signed integer or through a double would change it, and the comparison with the
    // original would fail.
    TrashReceipt receipt{uuid(kActivityId),
                         "/home/a/x",
                         "/t/files/x",
                         fromReferenceSeconds(1),
                         1,
                         "c",
                         platform::FileIdentity{2049, 18446744073709551615ULL, 1765700000123456789}};
    const std::string text = encodeRecords(std::vector{receipt});
    EXPECT_TRUE(text.ends_with(
        R"("identity":{"device":2049,"inode":18446744073709551615,"stamp":1765700000123456789}}])"))
        << text;
    auto decoded = decodeRecords<TrashReceipt>(text);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0], receipt);

    // A receipt text without the identity key must load with the identity empty and not count as
    // unreadable.
    auto old = decodeRecords<TrashReceipt>(
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","originalURL":"file:\/\/\/home\/a\/x",)"
        R"("trashURL":"file:\/\/\/t\/files\/x","date":1,"sizeBytes":1,"channelTitle":"c"}])");
    ASSERT_EQ(old.records.size(), 1u);
    EXPECT_FALSE(old.records[0].identity.has_value());
}

// Rows stored before partial removals and freed figures were told apart load as they were.
TEST(CleanupRecordsDecoding, ARowRemovedInPartKeepsWhatWentAndOldRowsLoadWithout) {
    // Holds both the partial removal and the freed figure, so the expected text shows where the
    // two optional keys follow the message.
    const CleanupResultRow partial{"/home/a/go/pkg/mod", "Go", true, "Removido em parte",
                                   PartialRemoval{81, 4096}, 4096};
    const std::string text = encodeRecords(std::vector{partial});
    EXPECT_TRUE(text.ends_with(
        R"("message":"Removido em parte","partial":{"entries":81,"bytes":4096},"freedBytes":4096}])"))
        << text;
    const auto decoded = decodeRecords<CleanupResultRow>(text);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0], partial);

    // A row without the newer keys loads with defaults, and encoding it again gives the same text:
    // an absent partial and a freed size of zero are not written.
    const auto old =
        decodeRecords<CleanupResultRow>(R"([{"id":"\/x","title":"x","success":true,"message":"m"}])");
    ASSERT_EQ(old.records.size(), 1u);
    EXPECT_FALSE(old.records[0].partial.has_value());
    EXPECT_EQ(old.records[0].freedBytes, 0);
    EXPECT_EQ(encodeRecords(old.records), R"([{"id":"\/x","title":"x","success":true,"message":"m"}])");

    // The count is given as text. A partial entry that is present but wrong makes the whole row
    // unreadable instead of being left out.
    const auto broken = decodeRecords<CleanupResultRow>(
        R"([{"id":"\/x","title":"x","success":true,"message":"m","partial":{"entries":"81","bytes":1}}])");
    EXPECT_EQ(broken.unreadable, 1u);
}

// What a cleanup freed: the confirmed rows' figures, never a refused one's.
TEST(CleanupRecordsDecoding, FreedBytesAddOnlyConfirmedRows) {
    // Row b is skipped because it did not succeed. Row e has no freed figure of its own, so the
    // bytes of its partial removal count instead. The sum is 3,000,000 + 0 + 20,000,000 + 400,000
    // = 23,400,000.
    const std::vector<CleanupResultRow> rows = {
        {.id = "a", .success = true, .freedBytes = 3'000'000},
        {.id = "b", .success = false, .freedBytes = 9'000'000},
        {.id = "c", .success = true, .freedBytes = 0},
        {.id = "d", .success = true, .freedBytes = 20'000'000},
        // Stored before rows carried their figure: what went of it.
        {.id = "e", .success = true, .partial = PartialRemoval{.entries = 3, .bytes = 400'000}},
    };
    EXPECT_EQ(freedBytesOf(rows), 23'400'000);
    EXPECT_EQ(freedBytesOf({}), 0);
}

TEST(CleanupRecordsDecoding, RoundTripsEveryRecord) {
    CleanupActivity activity = sampleActivity();
    // The fractions in this test are exact in binary, so the dates can be compared for equality
    // after the round trip.
    activity.restoredAt = fromReferenceSeconds(12.75);
    auto activities = decodeRecords<CleanupActivity>(encodeRecords(std::vector{activity}));
    ASSERT_EQ(activities.records.size(), 1u);
    const CleanupActivity& back = activities.records[0];
    EXPECT_EQ(back.id, activity.id);
    EXPECT_EQ(back.date, activity.date);
    EXPECT_EQ(back.restoredAt, activity.restoredAt);
    ASSERT_EQ(back.rows.size(), 1u);
    EXPECT_EQ(back.rows[0].id, "/Users/a/x");
    EXPECT_TRUE(back.rows[0].success);
    EXPECT_EQ(back.freeAfter, 2000);
    EXPECT_EQ(back.note, "1 item");

    // The percent sign, question mark and hash have meanings of their own in a URL. Left
    // unescaped, they would change or cut the path when it is read back. The date lies before the
    // reference date.
    TrashReceipt receipt{
        uuid(kOtherId), "/home/a/Área de Trabalho/%x?#", "/t/files/a b", fromReferenceSeconds(-3.5), 7,
        "Lixeira"};
    auto receipts = decodeRecords<TrashReceipt>(encodeRecords(std::vector{receipt}));
    ASSERT_EQ(receipts.records.size(), 1u);
    EXPECT_EQ(receipts.records[0].originalURL, receipt.originalURL);
    EXPECT_EQ(receipts.records[0].trashURL, receipt.trashURL);
    EXPECT_EQ(receipts.records[0].date, receipt.date);

    CleanupHistoryRecord record{uuid(kOtherId), fromReferenceSeconds(5), "Lixeira", 1 << 20, 2};
    // The same record twice must come back twice, as decoding does not remove duplicates.
    auto history = decodeRecords<CleanupHistoryRecord>(encodeRecords(std::vector{record, record}));
    EXPECT_EQ(history.records, (std::vector{record, record}));
}

TEST(CleanupRecordsDecoding, AcceptsWhatOtherWritersProduce) {
    // Unknown keys, keys in another order, unescaped slashes, lower-case UUID, null restoredAt.
    auto decoded = decodeRecords<CleanupActivity>(
        R"([{"note":"n","extra":{"a":[1]},"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","date":1.25,)"
        R"("title":"t","destination":"d","rows":[{"id":"/x","title":"x","success":false,"message":"m","more":1}],)"
        R"("freeBefore":1,"freeAfter":2,"restoredAt":null}])");
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_FALSE(decoded.malformed);
    EXPECT_EQ(decoded.unreadable, 0u);
    const CleanupActivity& activity = decoded.records[0];
    // The identifier came in lower case; its text form is upper case, and both denote the same
    // UUID.
    EXPECT_EQ(activity.id.text(), kActivityId);
    EXPECT_EQ(activity.date, fromReferenceSeconds(1.25));
    EXPECT_EQ(activity.rows.at(0).id, "/x");
    // An explicit null counts the same as a missing key and does not make the activity unreadable.
    EXPECT_FALSE(activity.restoredAt);
}

TEST(CleanupRecordsDecoding, OneBadElementCostsOnlyItself) {
    // Placed before and after each bad element, so the second copy shows that reading goes on
    // behind the fault.
    const std::string good = R"({"id":"a","title":"A","success":true,"message":"ok"})";
    struct Case {
        std::string name;
        std::string element;
    };
    // Types are taken strictly: a 1 is not accepted as true, and a null title is not an empty one.
    const std::vector<Case> cases{
        {"missing message", R"({"id":"b","title":"B","success":true})"},
        {"success is a number", R"({"id":"b","title":"B","success":1,"message":"m"})"},
        {"title is null", R"({"id":"b","title":null,"success":true,"message":"m"})"},
        {"not an object", R"("row")"},
        {"an array", R"([])"},
    };
    for (const auto& c : cases) {
        auto decoded = decodeRecords<CleanupResultRow>("[" + good + "," + c.element + "," + good + "]");
        EXPECT_FALSE(decoded.malformed) << c.name;
        EXPECT_EQ(decoded.unreadable, 1u) << c.name;
        ASSERT_EQ(decoded.records.size(), 2u) << c.name;
        EXPECT_EQ(decoded.records[1].message, "ok") << c.name;
    }
}

TEST(CleanupRecordsDecoding, ABadRowDropsOnlyItsActivity) {
    // Two equal activities. Removing the first match damages the row of the first one only, and
    // that activity is dropped as a whole instead of being loaded with fewer rows.
    std::string list = encodeRecords(std::vector{sampleActivity(), sampleActivity()});
    std::size_t message = list.find(R"(,"message":"Movido")");
    // Has to stop here if nothing was found, since erase throws for a position past the end.
    ASSERT_NE(message, std::string::npos);
    list.erase(message, std::string(R"(,"message":"Movido")").size());

    auto decoded = decodeRecords<CleanupActivity>(list);
    EXPECT_EQ(decoded.unreadable, 1u);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].rows.at(0).message, "Movido");
}

TEST(CleanupRecordsDecoding, RefusesBadValues) {
    struct Case {
        std::string name;
        std::string receipt;
    };
    // The cases are put together from these valid pieces, so that each receipt has a single fault.
    // The valid receipt at the end uses the same pieces and proves that they are not themselves
    // the reason for a refusal.
    const std::string tail = R"("sizeBytes":1,"channelTitle":"c"})";
    const std::string urls = R"("originalURL":"file:///a","trashURL":"file:///t/a",)";
    // The last size is 2^64 - 1, above the signed 64-bit maximum of 9223372036854775807, and must
    // be refused instead of wrapping to a negative number. "%zz" is no hexadecimal escape, and
    // both paths must be file URLs, not bare paths or web addresses.
    const std::vector<Case> cases{
        {"bad UUID", R"({"id":"not-a-uuid","date":0,)" + urls + tail},
        {"missing date", R"({"id":")" + kOtherId + R"(",)" + urls + tail},
        {"date as text", R"({"id":")" + kOtherId + R"(","date":"2024-01-01T00:00:00Z",)" + urls + tail},
        {"date out of range", R"({"id":")" + kOtherId + R"(","date":1e300,)" + urls + tail},
        {"web URL", R"({"id":")" + kOtherId +
                        R"(","date":0,"originalURL":"https://a/b","trashURL":"file:///t",)" + tail},
        {"plain path",
         R"({"id":")" + kOtherId + R"(","date":0,"originalURL":"/a","trashURL":"file:///t",)" + tail},
        {"bad escape", R"({"id":")" + kOtherId +
                           R"(","date":0,"originalURL":"file:///a%zz","trashURL":"file:///t",)" + tail},
        {"size with fraction",
         R"({"id":")" + kOtherId + R"(","date":0,)" + urls + R"("sizeBytes":1.5,"channelTitle":"c"})"},
        {"size beyond 64 bits", R"({"id":")" + kOtherId + R"(","date":0,)" + urls +
                                    R"("sizeBytes":18446744073709551615,"channelTitle":"c"})"},
    };
    for (const auto& c : cases) {
        auto decoded = decodeRecords<TrashReceipt>("[" + c.receipt + "]");
        EXPECT_TRUE(decoded.records.empty()) << c.name;
        EXPECT_EQ(decoded.unreadable, 1u) << c.name;
    }
    auto valid = decodeRecords<TrashReceipt>(R"([{"id":")" + kOtherId + R"(","date":0,)" + urls + tail + "]");
    EXPECT_EQ(valid.records.size(), 1u) << "the cases above differ from a valid receipt only in their fault";
}

TEST(CleanupRecordsDecoding, TextThatIsNoArrayIsMalformed) {
    // "{}" and "null" are valid JSON but not arrays. "[1,2" is cut off, so the text as a whole is
    // refused and no elements are counted or kept from it.
    for (std::string text : {"", "{}", "null", "[{", "garbage", "[1,2"}) {
        auto decoded = decodeRecords<CleanupHistoryRecord>(text);
        EXPECT_TRUE(decoded.malformed) << text;
        EXPECT_TRUE(decoded.records.empty()) << text;
    }
    // An empty array is a proper empty list, which a caller can tell from damaged text by the
    // flag.
    auto empty = decodeRecords<CleanupHistoryRecord>("[]");
    EXPECT_FALSE(empty.malformed);
    EXPECT_TRUE(empty.records.empty());
}

TEST(CleanupHistoryRecord, EqualityAndHashCoverEveryField) {
    CleanupHistoryRecord base{uuid(kOtherId), fromReferenceSeconds(10), "Lixeira", 500, 2};
    // Five copies of the base, each then changed in one field. An equality that left out a field
    // would make one of them equal to the base.
    std::vector<CleanupHistoryRecord> variants(5, base);
    variants[0].id = uuid(kActivityId);
    variants[1].date = fromReferenceSeconds(11);
    variants[2].channelTitle = "Histórico";
    variants[3].freedBytes = 501;
    variants[4].itemsCount = 3;
    for (const auto& variant : variants) EXPECT_NE(variant, base);

    // Five variants and the base make six. The second insert of the base adds nothing, which
    // requires equal records to have equal hashes as well.
    std::unordered_set<CleanupHistoryRecord> set(variants.begin(), variants.end());
    set.insert(base);
    set.insert(base);
    EXPECT_EQ(set.size(), 6u);
}

}  // namespace
}  // namespace tidvane
