/*
 * Pins the text and byte forms of the identifier type: new values are distinct version 4
 * identifiers in upper case, parsing takes either case but insists on the hyphenated 36-character
 * layout, and both text and bytes lead back to an equal value.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace tidvane::platform {
namespace {

TEST(Uuid, NewUuidsAreVersion4UpperCaseAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Uuid uuid;
        const std::string text = uuid.text();
        ASSERT_EQ(text.size(), 36U);
        EXPECT_EQ(text[14], '4') << text;
        // The fourth group's first digit starts with the variant bits 10, which leaves only 8, 9,
        // A or B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
    }
}

TEST(Uuid, ParsesEitherCaseAndPrintsUpperCase) {
    const std::string upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    auto fromLower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    auto fromUpper = Uuid::parse(upper);
    ASSERT_TRUE(fromLower && fromUpper);
    EXPECT_EQ(*fromLower, *fromUpper);
    EXPECT_EQ(fromLower->text(), upper);
    EXPECT_EQ(fromLower->bytes()[0], 0xE6);
    EXPECT_EQ(fromLower->bytes()[15], 0x5F);
}

TEST(Uuid, RoundTripsThroughTextAndBytes) {
    Uuid original;
    EXPECT_EQ(Uuid::parse(original.text()), original);
    EXPECT_EQ(Uuid::fromBytes(original.bytes()), original);
}

TEST(Uuid, RefusesMalformedText) {
    // In order: empty, no hyphens, a digit short, a digit long, an underscore for a hyphen, a
    // letter past F, a hyphen in a digit's place, and a leading space that keeps the length at 36.
    for (const char* text : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8--36C-495A-93FC-0C247A3E6E5F",
                             " E621E1F8-C36C-495A-93FC-0C247A3E6E5"}) {
        EXPECT_FALSE(Uuid::parse(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tidvane::platform
