/*
 * Feeds small RSS documents to SimpleAppcastParser::parseLatestVersion and checks the version,
 * notes and download address it gives back, or that it gives back nothing. Both tests are tables
 * whose rows pair a document with its expected result, and one helper runs the rows in order. Most
 * documents are item markup wrapped in a complete channel; rows about prefixes, letter case or
 * document types spell out the whole document instead. The first table settles which version wins,
 * how notes are cleaned and what survives broken XML, the second what happens to entities and
 * document types.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "services/updater/appcast_parser.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using Parsed = SimpleAppcastParser::ParsedUpdate;

// A feed around the given items, with the namespace most feeds declare.
std::string feedOf(const std::string& items) {
    // The items are pasted in as raw markup, so callers escape whatever must arrive as text. The
    // channel has a title and a description of its own: if text outside an item were collected,
    // rows expecting empty notes would fail. The XML declaration must be the very first characters
    // of the document, so nothing may be put before it.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Atualizações</title>
    <description>Texto do canal, fora de qualquer item</description>
)" + items +
           R"(
  </channel>
</rss>)";
}

// Copies the piece whole, so a character of several bytes is never split. Zero or fewer times
// gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// An empty `expected` means that the parser must return no update at all, which differs from an
// update with empty notes or without an address.
struct FeedCase {
    const char* name;
    std::string document;
    std::optional<Parsed> expected;
};

// Has to return void, because ASSERT_EQ leaves the function with a plain return.
void expectCases(const std::vector<FeedCase>& cases) {
    for (const FeedCase& feed : cases) {
        SCOPED_TRACE(feed.name);
        const std::optional<Parsed> parsed =
            SimpleAppcastParser::parseLatestVersion(QByteArray::fromStdString(feed.document));
        // A mismatch here ends the whole table, so later rows are not run; differing fields below
        // are reported and the loop goes on. Once this holds, `feed.expected` has a value whenever
        // `parsed` does, which the dereferences below rely on.
        ASSERT_EQ(parsed.has_value(), feed.expected.has_value());
        // Both sides are empty at this point, so there are no fields to compare.
        if (!parsed) continue;
        EXPECT_EQ(parsed->version, feed.expected->version);
        EXPECT_EQ(parsed->notes, feed.expected->notes);
        EXPECT_EQ(parsed->downloadURL, feed.expected->downloadURL);
    }
}

TEST(AppcastParserTest, ReadsTheFirstItemOfEachFeed) {
    // Two code points that readers see as one character. The long-notes row repeats it 300 times,
    // which is 600 code points or 900 bytes, and expects 260 copies back, which is 520 code points
    // or 780 bytes. A cut that counted bytes or code points would therefore give a different
    // result.
    const std::string combiningE =
        "e\xCC\x81";  // "e" and a combining acute accent: one character, three bytes
    // For the version, enclosure attributes beat elements wherever they stand, and the short
    // version beats the build version. A short version that is present but empty still counts as
    // the choice, so that row yields nothing although a build version of "7" follows. For the
    // notes, the XML reader first turns &lt;h2&gt; into a tag, then tags and runs of white space
    // become single spaces: "Novidades" and "Mais rápido" end up one space apart.
    const std::vector<FeedCase> cases = {
        {"the enclosure's short version wins over its build version",
         feedOf(R"(<item><enclosure url="https://example.org/App-2.1.zip"
                     sparkle:version="2100" sparkle:shortVersionString="2.1" length="10"/></item>)"),
         Parsed{"2.1", "", "https://example.org/App-2.1.zip"}},
        {"only a build version",
         feedOf(R"(<item><enclosure url="https://example.org/a.zip" sparkle:version="2100"/></item>)"),
         Parsed{"2100", "", "https://example.org/a.zip"}},
        {"a version element surrounded by newlines and spaces is trimmed",
         feedOf("<item><sparkle:shortVersionString>\n    3.4.1  \n  </sparkle:shortVersionString></item>"),
         Parsed{"3.4.1", "", std::nullopt}},
        {"the enclosure attribute wins over an earlier element",
         feedOf(R"(<item><sparkle:version>1.0</sparkle:version>
                    <enclosure url="https://example.org/a.zip" sparkle:version="1.5"/></item>)"),
         Parsed{"1.5", "", "https://example.org/a.zip"}},
        {"the enclosure attribute wins over a later element",
         feedOf(R"(<item><enclosure url="https://example.org/a.zip" sparkle:version="1.5"/>
                    <sparkle:version>1.0</sparkle:version></item>)"),
         Parsed{"1.5", "", "https://example.org/a.zip"}},
        {"a second item with a higher version is ignored",
         feedOf(
             R"(<item><description>primeiro</description><enclosure url="https://example.org/1.zip" sparkle:version="1.0"/></item>
                   <item><description>segundo</description><enclosure url="https://example.org/9.zip" sparkle:version="9.0"/></item>)"),
         Parsed{"1.0", "primeiro", "https://example.org/1.zip"}},
        {"escaped markup and character references are cleaned to words",
         feedOf(R"(<item><sparkle:version>2.0</sparkle:version>
                    <description>
                      &lt;h2&gt;Novidades&lt;/h2&gt;&lt;p&gt;Mais r&#225;pido&lt;/p&gt;
                      &lt;ul&gt;&lt;li&gt;Menos mem&#xF3;ria&lt;/li&gt;&lt;li&gt;Correções &amp; ajustes&lt;/li&gt;&lt;/ul&gt;
                    </description></item>)"),
         Parsed{"2.0", "Novidades Mais rápido Menos memória Correções & ajustes", std::nullopt}},
        {"notes written as a CDATA section are not collected",
         feedOf(R"(<item><sparkle:version>2.0</sparkle:version>
                    <description><![CDATA[<p>Notas</p>]]></description></item>)"),
         Parsed{"2.0", "", std::nullopt}},
        {"text inside a child element of the description is not collected",
         feedOf(R"(<item><sparkle:version>2.0</sparkle:version>
                    <description>Antes <b>negrito</b> depois</description></item>)"),
         Parsed{"2.0", "Antes", std::nullopt}},
        {"long notes are cut to 260 characters, not bytes",
         feedOf("<item><sparkle:version>2.0</sparkle:version><description>&lt;p&gt;" +
                repeated(combiningE, 300) + "&lt;/p&gt;</description></item>"),
         Parsed{"2.0", repeated(combiningE, 260), std::nullopt}},
        {"an enclosure without url still gives the version",
         feedOf(R"(<item><enclosure sparkle:shortVersionString="4.0" length="1"/></item>)"),
         Parsed{"4.0", "", std::nullopt}},
        {"an unparseable url gives no address",
         feedOf(R"(<item><enclosure url="https://exa mple.org/a b.zip" sparkle:version="4.0"/></item>)"),
         Parsed{"4.0", "", std::nullopt}},
        {"an empty short version attribute gives nothing, the build version is not tried",
         feedOf(
             R"(<item><enclosure url="https://example.org/a.zip" sparkle:shortVersionString="" sparkle:version="7"/></item>)"),
         std::nullopt},
        {"a first item without any version gives nothing, even when the second has one",
         feedOf(R"(<item><title>Sem versão</title></item>
                   <item><sparkle:version>9.0</sparkle:version></item>)"),
         std::nullopt},
        {"an RSS document without items", feedOf(""), std::nullopt},
        {"a document that is not XML", "HTTP 404: página não encontrada", std::nullopt},
        {"an empty document", "", std::nullopt},
        {"several namespaces: elements of the others are ignored",
         R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"
     xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:atom="http://www.w3.org/2005/Atom">
  <channel><atom:link href="https://example.org/feed.xml" rel="self"/>
    <item><dc:creator>Equipe</dc:creator><atom:link href="https://example.org/x"/>
      <sparkle:releaseNotesLink>https://example.org/notes.html</sparkle:releaseNotesLink>
      <sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>
      <description>Notas</description>
      <enclosure url="https://example.org/5.zip" sparkle:shortVersionString="5.0" type="application/octet-stream"/>
    </item></channel></rss>)",
         Parsed{"5.0", "Notas", "https://example.org/5.zip"}},
        {"names are matched as written: the same namespace under another prefix is not read",
         R"(<rss xmlns:sp="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
              <item><enclosure url="https://example.org/a.zip" sp:version="5.0"/></item></channel></rss>)",
         std::nullopt},
        {"a prefix never declared is still read as written",
         R"(<rss><channel><item><sparkle:version>6.0</sparkle:version></item></channel></rss>)",
         Parsed{"6.0", "", std::nullopt}},
        {"element names of any letter case",
         R"(<RSS><CHANNEL><ITEM><Description>Notas</Description><Sparkle:Version>6.1</Sparkle:Version></ITEM></CHANNEL></RSS>)",
         Parsed{"6.1", "Notas", std::nullopt}},
        {"malformed after the version: what came before the error counts",
         feedOf(R"(<item><sparkle:version>3.0</sparkle:version><description>ok</b></description></item>)"),
         Parsed{"3.0", "ok", std::nullopt}},
        {"malformed before the version",
         feedOf(R"(<item><title>x</titel><sparkle:version>3.0</sparkle:version></item>)"), std::nullopt},
        {"a document cut short inside the first item",
         feedOf(R"(<item><enclosure url="https://example.org/a.zip" sparkle:version="3.1"/><descr)"),
         Parsed{"3.1", "", "https://example.org/a.zip"}},
    };
    // The last rows show that reading stops at the first XML error and keeps what was gathered by
    // then. With the stray </b> after "ok", version 3.0 and the notes "ok" are returned; with the
    // mismatched </titel> the error comes before the version, so nothing is. A document cut off at
    // "<descr" still gives 3.1, because its enclosure was already complete.
    expectCases(cases);
}

// A document type is enough to reject a document. The third row has a plain version 1.0 that uses
// no entity, and still nothing may come back.
TEST(AppcastParserTest, DeclaresAndExpandsNoEntities) {
    test::TempDir dir;
    const std::string secret = dir.writeFile("secret.txt", "8.8.8");
    // The innermost entity is a digit, so even a partial expansion would yield text that could
    // pass for a version.
    std::string laughs = R"(<!ENTITY lol0 "9">)";
    // Each level refers ten times to the level below: lol1 stands for 10 nines, lol2 for 100, and
    // lol9 for 10 to the ninth power, a billion. The document itself stays small, since each value
    // is only ten references of six characters, 60 in all.
    for (int level = 1; level <= 9; ++level) {
        laughs += "\n<!ENTITY lol" + std::to_string(level) + " \"" +
                  repeated("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
    }
    // Only the last row has no document type. There the undeclared &secret; is an XML error in the
    // middle of the description, so the version read earlier is kept, the notes end at "antes"
    // with the trailing space trimmed, and "depois" is never reached.
    const std::vector<FeedCase> cases = {
        {"nested entities that would grow to a billion characters",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [" + laughs +
             "]>\n<rss><channel><item><sparkle:version>&lol9;</sparkle:version></item></channel></rss>",
         std::nullopt},
        {"an external entity naming a local file",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY secret SYSTEM \"file://" + secret +
             "\">]>\n<rss><channel><item><sparkle:version>&secret;</sparkle:version>"
             "<description>&secret;</description></item></channel></rss>",
         std::nullopt},
        {"an external document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE rss SYSTEM \"file://" + secret +
             "\">\n<rss><channel><item><sparkle:version>1.0</sparkle:version></item></channel></rss>",
         std::nullopt},
        {"an entity never declared stops the reading where it stands",
         feedOf("<item><sparkle:version>1.0</sparkle:version><description>antes &secret; "
                "depois</description></item>"),
         Parsed{"1.0", "antes", std::nullopt}},
    };
    // For the rows with a document type, only the empty result is checked; expansion or file
    // access would show up here as a returned version.
    expectCases(cases);
}

}  // namespace
}  // namespace tidvane
