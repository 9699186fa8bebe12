/*
 * Checks how JSON text becomes an UpdateManifest: a complete document decodes field by field,
 * optional keys may be absent, and a document of the wrong shape throws JsonDecodingError. The
 * refusal cases start from one valid document and edit a single piece of it, so the edit is the
 * sole cause of the error.
 */
#include "update/update_manifest.h"

#include <gtest/gtest.h>

#include "platform/json_fields.h"

namespace tidvane {
namespace {

constexpr const char* kAssetJson =
    R"({"name":"tidvane-1.2.0-linux-x86_64.tar.gz","platform":"linux-x86_64","size":1234,)"
    R"("sha256":"00ff","url":"https://u.test/tidvane/t.tar.gz","signature":"c2ln"})";

// Replaces the first occurrence of `replace`, or leaves the document whole when it is empty. The
// leading quote in the search texts matters: "url" with its quote does not match inside
// "page_url".
std::string manifestJson(const std::string& replace, const std::string& with) {
    std::string text =
        std::string(R"({"schema":1,"app":"tidvane","version":"1.2.0","tag_name":"v1.2.0",)") +
        R"("published_at":"2025-03-01T10:00:00Z","notes":"Notas","page_url":"https://u.test/p",)" +
        R"("extra":{"ignored":true},"assets":[)" + kAssetJson + "]}";
    if (!replace.empty()) {
        const auto at = text.find(replace);
        // A case whose text no longer occurs in the fixture must not run against the unedited
        // document. This exception is not a JsonDecodingError, so EXPECT_THROW reports it.
        if (at == std::string::npos) throw std::logic_error("fixture text not found: " + replace);
        text.replace(at, replace.size(), with);
    }
    return text;
}

TEST(UpdateManifest, DecodesEveryFieldAndIgnoresUnknownKeys) {
    const UpdateManifest manifest = UpdateManifest::decode(manifestJson("", ""));
    EXPECT_EQ(manifest.schema, 1);
    EXPECT_EQ(manifest.app, "tidvane");
    EXPECT_EQ(manifest.version, "1.2.0");
    EXPECT_EQ(manifest.tagName, "v1.2.0");
    EXPECT_EQ(manifest.publishedAt, "2025-03-01T10:00:00Z");
    EXPECT_EQ(manifest.notes, "Notas");
    EXPECT_EQ(manifest.pageURL, "https://u.test/p");
    ASSERT_EQ(manifest.assets.size(), 1u);
    EXPECT_EQ(manifest.assets[0],
              (UpdateManifest::Asset{"tidvane-1.2.0-linux-x86_64.tar.gz", "linux-x86_64", 1234, "00ff",
                                     "https://u.test/tidvane/t.tar.gz", "c2ln"}));
}

// Schema 2, another app and version "x" decode without complaint: decoding judges shape, and
// UpdateTrust::evaluate judges the values.
TEST(UpdateManifest, OptionalKeysMayBeMissing) {
    const UpdateManifest manifest =
        UpdateManifest::decode(R"({"schema":2,"app":"other","version":"x","assets":[]})");
    EXPECT_EQ(manifest.schema, 2);
    EXPECT_FALSE(manifest.tagName);
    EXPECT_FALSE(manifest.publishedAt);
    EXPECT_FALSE(manifest.notes);
    EXPECT_FALSE(manifest.pageURL);
    EXPECT_TRUE(manifest.assets.empty());
}

// The edits keep the JSON well formed, so the refusal comes from the field rules. For "assets not
// a list" the array moves to the unknown key "x", which is ignored. The size 9223372036854775808
// is 2^63, one more than a signed 64-bit integer holds.
TEST(UpdateManifest, RefusesAMissingKeyOrAValueOfAnotherType) {
    const struct {
        const char* replace;
        const char* with;
        const char* why;
    } cases[] = {
        {R"("schema":1,)", "", "schema missing"},
        {R"("schema":1)", R"("schema":"1")", "schema as text"},
        {R"("app":"tidvane",)", "", "app missing"},
        {R"("version":"1.2.0")", R"("version":120)", "version as a number"},
        {R"("notes":"Notas")", R"("notes":5)", "optional key of another type"},
        {R"("assets":[)", R"("assets":5,"x":[)", "assets not a list"},
        {R"("name":"tidvane-1.2.0-linux-x86_64.tar.gz",)", "", "asset name missing"},
        {R"("platform":"linux-x86_64",)", "", "asset platform missing"},
        {R"("size":1234)", R"("size":"1234")", "asset size as text"},
        {R"("size":1234)", R"("size":12.5)", "asset size fractional"},
        {R"("size":1234)", R"("size":9223372036854775808)", "asset size beyond 64 bits"},
        {R"("sha256":"00ff",)", "", "asset digest missing"},
        {R"("url":"https://u.test/tidvane/t.tar.gz",)", "", "asset address missing"},
        {R"(,"signature":"c2ln")", "", "asset signature missing"},
        {R"("signature":"c2ln")", R"("signature":null)", "asset signature null"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(UpdateManifest::decode(manifestJson(c.replace, c.with)), platform::JsonDecodingError)
            << c.why;
    }
    // Text that is not JSON, JSON whose top level is not an object, and an empty body raise the
    // same exception type as a bad field.
    EXPECT_THROW(UpdateManifest::decode("<html>503</html>"), platform::JsonDecodingError);
    EXPECT_THROW(UpdateManifest::decode("[1,2]"), platform::JsonDecodingError);
    EXPECT_THROW(UpdateManifest::decode(""), platform::JsonDecodingError);
}

}  // namespace
}  // namespace tidvane
