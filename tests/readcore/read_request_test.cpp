/*
 * Checks the JSON form of a read request from both sides: which texts decode into a ReadRequest,
 * which are refused with JsonDecodingError, and which keys the encoder writes. Most decoding tests
 * take one well-formed request, change a single thing in it, turn it into text and decode that
 * text, so a failure points at the change. The later tests build a ReadRequest in code, encode it
 * and decode it again, and also cover which roots a request walks. No state is shared between
 * tests.
 */
#include "readcore/read_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_fields.h"

namespace tidvane {
namespace {

using nlohmann::json;

// Holds the seven required keys and no optional one. Each call returns a new object, so a case may
// edit it freely. In a braced list the library takes pairs that begin with a string as an object,
// while a list of plain strings such as {"id_rsa", ".env"} becomes an array.
json minimalRequest() {
    return {{"root", "/r"},         {"journal", "/j"},         {"mode", "list"},
            {"seconds", 2.5},       {"maxEntries", 500000},    {"sensitiveNames", {"id_rsa", ".env"}},
            {"priorities", {"/r/b", "/r/a"}}};
}

TEST(ReadRequestTest, DecodesTheRequiredFieldsAndLeavesOptionalsAbsent) {
    ReadRequest request = decodeReadRequest(minimalRequest().dump());
    EXPECT_EQ(request.root, "/r");
    EXPECT_EQ(request.journal, "/j");
    EXPECT_EQ(request.mode, ReadMode::list);
    EXPECT_DOUBLE_EQ(request.seconds, 2.5);
    EXPECT_EQ(request.maxEntries, 500000);
    // sensitiveNames is a set, so the order in the text is lost; priorities below is a vector and
    // must keep "/r/b" ahead of "/r/a".
    EXPECT_EQ(request.sensitiveNames, (std::set<std::string>{".env", "id_rsa"}));
    EXPECT_EQ(request.priorities, (std::vector<std::string>{"/r/b", "/r/a"}));
    EXPECT_FALSE(request.targets);
    EXPECT_FALSE(request.rootSeconds);
    EXPECT_FALSE(request.threads);
}

TEST(ReadRequestTest, AcceptsVariationsThatKeepTheMeaning) {
    // change edits the JSON before decoding, and check looks at the one thing that edit should
    // have affected.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::function<void(const ReadRequest&)> check;
    };
    // For optional keys null means the same as absent. Keys are matched by exact case, so "Root"
    // is merely an unknown key and its number value does no harm. INT64_MAX has to be read as an
    // integer: through a double, 9223372036854775807 would round up to 9223372036854775808 and no
    // longer fit.
    const std::vector<Case> cases = {
        {"optional keys null", [](json& j) { j["targets"] = nullptr; j["rootSeconds"] = nullptr; j["threads"] = nullptr; },
         [](const ReadRequest& r) { EXPECT_FALSE(r.targets || r.rootSeconds || r.threads); }},
        {"unknown key ignored", [](json& j) { j["colour"] = "blue"; j["Root"] = 3; },
         [](const ReadRequest& r) { EXPECT_EQ(r.root, "/r"); }},
        {"optional keys present", [](json& j) { j["targets"] = {"/a", "/b"}; j["rootSeconds"] = 1; j["threads"] = 12; },
         [](const ReadRequest& r) {
             EXPECT_EQ(r.targets, (std::vector<std::string>{"/a", "/b"}));
             // The JSON holds the integer 1, which a field of seconds accepts as 1.0.
             EXPECT_EQ(r.rootSeconds, 1.0);
             EXPECT_EQ(r.threads, 12);
         }},
        {"seconds as integer", [](json& j) { j["seconds"] = 3; }, [](const ReadRequest& r) { EXPECT_EQ(r.seconds, 3.0); }},
        {"negative seconds", [](json& j) { j["seconds"] = -1.5; }, [](const ReadRequest& r) { EXPECT_EQ(r.seconds, -1.5); }},
        {"whole float count", [](json& j) { j["maxEntries"] = 10.0; }, [](const ReadRequest& r) { EXPECT_EQ(r.maxEntries, 10); }},
        {"largest count", [](json& j) { j["maxEntries"] = INT64_MAX; },
         [](const ReadRequest& r) { EXPECT_EQ(r.maxEntries, INT64_MAX); }},
        {"repeated sensitive name", [](json& j) { j["sensitiveNames"] = {"a", "a", "b"}; },
         [](const ReadRequest& r) { EXPECT_EQ(r.sensitiveNames.size(), 2u); }},
        {"mode in another case", [](json& j) { j["mode"] = "Summary"; },
         [](const ReadRequest& r) { EXPECT_EQ(r.mode, ReadMode::plain); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json request = minimalRequest();
        c.change(request);
        // Going through text matters for the number cases: 10.0 is dumped as "10.0" and parsed
        // again as a float, so the decoder itself has to accept a float without a fraction as a
        // count.
        c.check(decodeReadRequest(request.dump()));
    }
}

// Each mode is written as its name and read back; any text that names no
// mode asks for the plain walk, and so does its own name.
TEST(ReadRequestTest, WritesEachModeAsItsNameAndReadsItBack) {
    // A mode added to ReadMode needs a row here, since nothing else in this test would notice that
    // its name is not covered.
    const std::vector<std::pair<ReadMode, std::string>> modes = {
        {ReadMode::plain, "plain"},
        {ReadMode::list, "list"},
        {ReadMode::repositories, "repositories"},
        {ReadMode::artifacts, "artifacts"},
        {ReadMode::duplicates, "duplicates"},
        {ReadMode::largeFiles, "largeFiles"},
        {ReadMode::hash, "hash"},
        {ReadMode::summary, "summary"},
    };
    for (const auto& [mode, text] : modes) {
        SCOPED_TRACE(text);
        ReadRequest request = decodeReadRequest(minimalRequest().dump());
        request.mode = mode;
        // Writing and reading are checked against the literal name separately. A plain round trip
        // would still pass if both directions shared the same misspelling.
        EXPECT_EQ(json::parse(encodeReadRequest(request))["mode"], text);
        json written = minimalRequest();
        written["mode"] = text;
        EXPECT_EQ(decodeReadRequest(written.dump()).mode, mode);
    }
    // Near misses: another case, an underscore, a trailing space and an empty text. None is
    // trimmed or folded to a known name, and none is refused.
    for (const std::string text : {"measure", "Summary", "large_files", "list ", ""}) {
        SCOPED_TRACE(text);
        json written = minimalRequest();
        written["mode"] = text;
        EXPECT_EQ(decodeReadRequest(written.dump()).mode, ReadMode::plain);
    }
}

TEST(ReadRequestTest, RefusesMissingOrMistypedValues) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
    };
    // 9223372036854775808 is one more than the largest signed 64-bit value, so it parses as an
    // unsigned number and must be refused, not wrapped to a negative one. The NUL cases join the
    // pieces with '\0' as a character, because a string made from a plain literal would end at the
    // NUL.
    std::vector<Case> cases = {
        {"fractional count", [](json& j) { j["maxEntries"] = 10.5; }},
        {"count beyond 64 bits", [](json& j) { j["maxEntries"] = 9223372036854775808ull; }},
        {"count as text", [](json& j) { j["maxEntries"] = "10"; }},
        {"seconds as text", [](json& j) { j["seconds"] = "2"; }},
        {"root as number", [](json& j) { j["root"] = 1; }},
        {"required key null", [](json& j) { j["journal"] = nullptr; }},
        {"names not strings", [](json& j) { j["sensitiveNames"] = {1, 2}; }},
        {"priorities as text", [](json& j) { j["priorities"] = "/r"; }},
        {"targets as text", [](json& j) { j["targets"] = "/a"; }},
        {"fractional threads", [](json& j) { j["threads"] = 1.5; }},
        {"rootSeconds as text", [](json& j) { j["rootSeconds"] = "1"; }},
        {"key in other case", [](json& j) { j["Mode"] = j["mode"]; j.erase("mode"); }},
        // A NUL ends the path for the system, which would open another file than named.
        {"root with NUL", [](json& j) { j["root"] = std::string("/r") + '\0' + "/elsewhere"; }},
        {"journal with NUL", [](json& j) { j["journal"] = std::string("/home/u/.bashrc") + '\0' + ".jsonl"; }},
        {"target with NUL", [](json& j) { j["targets"] = {"/a", std::string("/b") + '\0' + "c"}; }},
        {"roots as text", [](json& j) { j["roots"] = "/a"; }},
        {"root of several with NUL", [](json& j) { j["roots"] = {"/a", std::string("/b") + '\0' + "c"}; }},
    };
    // These are the keys of minimalRequest, each removed in turn. The lambda copies the pointer,
    // which stays valid after the loop because string literals live as long as the program.
    for (const char* key : {"root", "journal", "mode", "seconds", "maxEntries", "sensitiveNames", "priorities"}) {
        cases.push_back({key, [key](json& j) { j.erase(key); }});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json request = minimalRequest();
        c.change(request);
        EXPECT_THROW(decodeReadRequest(request.dump()), platform::JsonDecodingError);
    }
}

TEST(ReadRequestTest, RefusesTextThatIsNotARequestObject) {
    // Covers empty and blank text, text that is no JSON, JSON cut short, and valid JSON whose top
    // level is not an object. Callers get the same exception type for all of them.
    for (const char* text : {"", "   ", "not json", "[1,2]", "\"root\"", "{\"root\":", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeReadRequest(text), platform::JsonDecodingError);
    }
}

TEST(ReadRequestTest, EncodesOnlyThePresentOptionalKeysAndRoundTrips) {
    // The values are given by position, so the order of the members in ReadRequest matters here;
    // the four nullopt values are the optional members.
    ReadRequest request{"/r", "/j", ReadMode::summary, 4, 10, {"id_rsa"}, {"/r/x"},
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    json encoded = json::parse(encodeReadRequest(request));
    // Seven required keys and nothing more: an absent option is left out, not written as null. The
    // three options set below make it 10, and "roots" makes it 11, so paths in plain UTF-8 add no
    // list of places either.
    EXPECT_EQ(encoded.size(), 7u);
    EXPECT_EQ(decodeReadRequest(encoded.dump()), request);

    request.targets = std::vector<std::string>{"/a"};
    request.rootSeconds = 0.5;
    request.threads = 3;
    encoded = json::parse(encodeReadRequest(request));
    EXPECT_EQ(encoded.size(), 10u);
    EXPECT_EQ(decodeReadRequest(encoded.dump()), request);

    request.roots = std::vector<std::string>{"/r", "/s"};
    encoded = json::parse(encodeReadRequest(request));
    EXPECT_EQ(encoded.size(), 11u);
    EXPECT_EQ(encoded.at("roots"), json::parse(R"(["/r","/s"])"));
    EXPECT_EQ(decodeReadRequest(encoded.dump()), request);
}

// A request of one root (no "roots") walks that root, as every request did
// before a run could walk several; one with "roots" walks those, in order.
TEST(ReadRequestTest, WalksTheRootOrEachOfTheRoots) {
    ReadRequest request;
    request.root = "/r";
    EXPECT_EQ(request.walkRoots(), std::vector<std::string>{"/r"});
    request.roots = std::vector<std::string>{"/b", "/a", "/b/c"};
    // Once roots is set, root is no longer walked: "/r" is gone from the result. The order is not
    // sorted, and "/b/c" stays although it lies inside "/b".
    EXPECT_EQ(request.walkRoots(), (std::vector<std::string>{"/b", "/a", "/b/c"}));
    request.roots = std::vector<std::string>{"/x//y/", "/z/./w"};
    // Doubled slashes, a trailing slash and "." parts are removed from each of the roots, not just
    // from root.
    EXPECT_EQ(withStandardPaths(request).walkRoots(), (std::vector<std::string>{"/x/y", "/z/w"}));
}

// A path named in another encoding travels byte for byte beside the others,
// among the targets and among the roots alike; a list of its places that does
// not fit the paths is refused.
TEST(ReadRequestTest, CarriesPathsThatAreNotUtf8ByteForByte) {
    // Entries 1 and 3 are not valid UTF-8. Entry 2 is, but looks like an escape, and would turn
    // into "/bA" if it were unescaped by mistake.
    const std::vector<std::string> paths{"/a", "/L/caf\xe9", "/b%41", "/L/\xff"};
    for (const std::string key : {"targets", "roots"}) {
        SCOPED_TRACE(key);
        const std::string encodedKey = key == "targets" ? "encodedTargets" : "encodedRoots";
        ReadRequest request;
        request.root = "/";
        request.journal = "/j";
        (key == "targets" ? request.targets : request.roots) = paths;
        const json encoded = json::parse(encodeReadRequest(request));
        // The list holds the zero-based places of the escaped paths, so entries outside it are
        // taken literally.
        EXPECT_EQ(encoded.at(encodedKey), json::parse("[1,3]"));
        EXPECT_EQ(encoded.at(key).at(2), "/b%41");
        EXPECT_EQ(decodeReadRequest(encoded.dump()), request);

        // With four paths the valid places are 0 to 3, so 4 is just past the end. The others are a
        // negative place, a place as text and an object in place of the list.
        for (const char* places : {"[4]", "[-1]", "[\"1\"]", "{}"}) {
            json bad = encoded;
            bad[encodedKey] = json::parse(places);
            EXPECT_THROW(decodeReadRequest(bad.dump()), platform::JsonDecodingError) << places;
        }
        json badEscape = encoded;
        // Entry 1 is listed as escaped, so its percent sign must begin two hex digits; "zz" is
        // refused, not kept as text.
        badEscape[key][1] = "/L/%zz";
        EXPECT_THROW(decodeReadRequest(badEscape.dump()), platform::JsonDecodingError);
    }
}

}  // namespace
}  // namespace tidvane
