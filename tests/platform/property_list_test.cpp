/*
 * Checks the property list reader on XML and binary input, and the bundle properties built on top
 * of it. Small well-formed lists show how typed lookups behave, including on missing keys and
 * wrong types. Helper functions then assemble binary lists byte by byte, and XML by repetition, to
 * reach nesting and expansion that a small file can hide. The last tests go through the file
 * system: size cap, FIFO, and Info.plist inside an app folder.
 */
#include "platform/property_list.h"
#include "platform/app_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

constexpr std::string_view xmlBundle = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.Editor</string>
  <key>CFBundleName</key><string>Editor &amp; Co</string>
  <key>CFBundleVersion</key><integer>42</integer>
  <key>RunAtLoad</key><true/>
  <key>ProgramArguments</key><array><string>/bin/editor</string><string>--daemon</string></array>
  <key>Mixed</key><array><string>a</string><integer>1</integer></array>
</dict>
</plist>
)";

// The same dictionary as binary bytes ("bplist00"), as many bundles ship it:
// { "CFBundleIdentifier" = "com.example.Bin"; "Disabled" = false; }
const std::string binaryBundle = [] {
    // The offset table and the table position in the trailer are written by hand, so a change to
    // the length of any object means updating both.
    const unsigned char bytes[] = {
        'b', 'p', 'l', 'i', 's', 't', '0', '0',
        // 0: dict with 2 entries: keys 1,2  values 3,4
        0xD2, 0x01, 0x02, 0x03, 0x04,
        // 1: "CFBundleIdentifier"
        0x5F, 0x10, 0x12, 'C', 'F', 'B', 'u', 'n', 'd', 'l', 'e', 'I', 'd', 'e', 'n', 't', 'i', 'f', 'i', 'e', 'r',
        // 2: "Disabled"
        0x58, 'D', 'i', 's', 'a', 'b', 'l', 'e', 'd',
        // 3: "com.example.Bin"
        0x5F, 0x10, 0x0F, 'c', 'o', 'm', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'B', 'i', 'n',
        // 4: false
        0x08,
        // offset table
        0x08, 0x0D, 0x22, 0x2B, 0x3D,
        // trailer: 6 unused, offset size 1, ref size 1, 5 objects, top 0, table at 0x3E
        0, 0, 0, 0, 0, 0, 0x01, 0x01,
        0, 0, 0, 0, 0, 0, 0, 0x05,
        0, 0, 0, 0, 0, 0, 0, 0x00,
        0, 0, 0, 0, 0, 0, 0, 0x3E,
    };
    // The length is passed explicitly because the bytes contain zeros; from the pointer alone the
    // string would end at the first one.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}();

TEST(PropertyList, ReadsXmlValuesByTypeAndTreatsOtherTypesAsAbsent) {
    const auto list = PropertyList::parse(xmlBundle);
    ASSERT_TRUE(list);
    const PropertyListNode root = list->root();
    ASSERT_TRUE(root.isDictionary());
    EXPECT_EQ(root.size(), 6U);
    EXPECT_EQ(root.string("CFBundleIdentifier"), "com.example.Editor");
    EXPECT_EQ(root.string("CFBundleName"), "Editor & Co");
    EXPECT_EQ(root["CFBundleVersion"].integer(), 42);
    EXPECT_EQ(root.boolean("RunAtLoad"), true);
    EXPECT_EQ(root["ProgramArguments"].strings(), (std::vector<std::string>{"/bin/editor", "--daemon"}));

    // A value of another type reads as absent, like a missing key.
    EXPECT_FALSE(root.string("CFBundleVersion"));
    EXPECT_FALSE(root.boolean("CFBundleName"));
    // One element of another type makes the whole array unreadable as strings; "a" is not returned
    // alone.
    EXPECT_FALSE(root["Mixed"].strings());
    EXPECT_FALSE(root.string("Missing"));
    // Looking up a key in an absent node gives another absent node, so lookups can be chained
    // without a check at each step. The next line shows the same for a key asked of a string.
    EXPECT_FALSE(root["Missing"]["Deeper"].exists());
    EXPECT_TRUE(root["CFBundleName"]["x"].items().empty());
}

TEST(PropertyList, ReadsBinaryLists) {
    const auto list = PropertyList::parse(binaryBundle);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->root().string("CFBundleIdentifier"), "com.example.Bin");
    // Compares with an optional, so this passes only for a value that is present and false, not
    // for a missing key.
    EXPECT_EQ(list->root().boolean("Disabled"), false);
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
    // In turn: nothing, plain text, XML that stops before its closing tags, and a binary header
    // with no room for a trailer.
    for (const std::string_view bytes :
         {std::string_view(), std::string_view("not a list"), std::string_view("<plist><dict><key>a</key>"),
          std::string_view("bplist00\x01\x02")}) {
        EXPECT_FALSE(PropertyList::parse(bytes)) << bytes;
    }
}

// ---- crafted binary lists (four-byte offsets and references) ---------------

std::string bigEndian(std::uint64_t value, int width) {
    // Writes the highest byte first: 300 in width 4 gives 00 00 01 2C. Bits above the width are
    // dropped without notice, so the width has to fit the value.
    std::string out;
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return out;
}

std::string lengthMarker(unsigned type, std::uint64_t count) {
    // Counts up to 14 fit in the low half of the marker byte. A low half of 15 says that the count
    // follows as an integer, here 0x12 and four bytes: three references give A3, 1500 give AF 12
    // 00 00 05 DC.
    if (count < 15) return std::string(1, static_cast<char>(type << 4 | count));
    return std::string(1, static_cast<char>(type << 4 | 0x0F)) + '\x12' + bigEndian(count, 4);
}

std::string arrayOf(const std::vector<std::uint32_t>& refs) {
    // References are positions in the list given to binaryList, four bytes wide to match the size
    // its trailer declares.
    std::string out = lengthMarker(0xA, refs.size());
    for (std::uint32_t ref : refs) out += bigEndian(ref, 4);
    return out;
}

std::string asciiText(std::size_t length) { return lengthMarker(0x5, length) + std::string(length, 'x'); }

// Object 0 is the top one.
std::string binaryList(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::string table;
    for (const std::string& object : objects) {
        // The offset is noted before the object is appended, so it is the object's start; the
        // first is 8, just after the header.
        table += bigEndian(out.size(), 4);
        out += object;
    }
    const std::size_t tableOffset = out.size();
    out += table;
    // The trailer is 32 bytes: six unused, the two sizes of four, then object count, top object
    // and table offset at eight bytes each.
    out += std::string(6, '\0') + '\x04' + '\x04';
    out += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableOffset, 8);
    return out;
}

// Arrays nested `depth` deep, the innermost one empty.
std::string nestedArrays(std::uint32_t depth) {
    std::vector<std::string> objects;
    // Object i holds object i + 1; depth 3 gives 0, 1 and an empty 2. Writing i + 1 < depth avoids
    // the wrap-around that depth - 1 would have at 0.
    for (std::uint32_t i = 0; i + 1 < depth; ++i) objects.push_back(arrayOf({i + 1}));
    objects.push_back(arrayOf({}));
    return binaryList(objects);
}

// An array referencing one text of `length` bytes `times` times.
std::string sharedText(std::size_t length, std::uint32_t times) {
    // The text is stored once as object 1, and the array names it again and again, so the file
    // stays small while its parsed form grows with each reference.
    return binaryList({arrayOf(std::vector<std::uint32_t>(times, 1)), asciiText(length)});
}

TEST(PropertyList, RefusesBinaryListsTooDeepOrTooLargeOnceExpanded) {
    // 100,000 nested arrays (under 1 MB) used to exhaust the stack.
    const std::string deep = nestedArrays(100'000);
    // Each level costs five bytes plus a four-byte offset, about 900,000 in all, so the depth has
    // to be the reason for the refusal and not the file's size.
    EXPECT_LT(deep.size(), 1'000'000U);
    EXPECT_FALSE(PropertyList::parse(deep));
    // A 1 MiB text referenced 1,500 times would take 1.5 GB once parsed.
    const std::string wide = sharedText(1U << 20, 1500);
    EXPECT_LT(wide.size(), 1'100'000U);
    EXPECT_FALSE(PropertyList::parse(wide));
    // An array that contains itself.
    EXPECT_FALSE(PropertyList::parse(binaryList({arrayOf({0})})));
    // A reference past the last object, a table outside the file.
    EXPECT_FALSE(PropertyList::parse(binaryList({arrayOf({7})})));
    std::string badTable = binaryList({arrayOf({})});
    // The last byte is the lowest of the table offset. It was 9, after the header and a one-byte
    // empty array; 0x7F is 127, beyond the end of this 45-byte file.
    badTable[badTable.size() - 1] = '\x7F';
    EXPECT_FALSE(PropertyList::parse(badTable));
}

TEST(PropertyList, ReadsBinaryListsWithinTheBounds) {
    const auto nested = PropertyList::parse(nestedArrays(500));
    ASSERT_TRUE(nested);
    PropertyListNode node = nested->root();
    int depth = 1;
    // Steps into the single element until the empty innermost array. The root counts as level 1,
    // so the total equals the depth asked for.
    while (node.size() == 1) {
        node = node.items()[0];
        ++depth;
    }
    EXPECT_EQ(depth, 500);

    // Sharing itself is allowed: this expands to about 100,000 bytes, which is within the bounds.
    const auto shared = PropertyList::parse(sharedText(1000, 100));
    ASSERT_TRUE(shared);
    const auto texts = shared->root().strings();
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), 100U);
    EXPECT_EQ(texts->back(), std::string(1000, 'x'));
}

std::string nestedXmlArrays(std::size_t depth) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // Each level takes 15 characters, seven to open and eight to close; the 100 covers the header
    // and the ends.
    out.reserve(depth * 15 + 100);
    for (std::size_t i = 0; i < depth; ++i) out += "<array>";
    // The empty innermost array is one level more than depth, which is why 400 is counted as 401
    // below.
    out += "<array/>";
    for (std::size_t i = 0; i < depth; ++i) out += "</array>";
    return out + "</plist>\n";
}

TEST(PropertyList, RefusesXmlListsNestedTooDeep) {
    // 260,000 nested arrays fit under the default cap and used to exhaust the stack.
    const std::string deep = nestedXmlArrays(260'000);
    EXPECT_LT(deep.size(), PropertyList::defaultMaxBytes);
    EXPECT_FALSE(PropertyList::parse(deep));

    const auto kept = PropertyList::parse(nestedXmlArrays(400));
    ASSERT_TRUE(kept);
    PropertyListNode node = kept->root();
    int depth = 1;
    while (node.size() == 1) {
        node = node.items()[0];
        ++depth;
    }
    EXPECT_EQ(depth, 401);
}

TEST(PropertyList, ReadsOnlyRegularFilesWithinTheCap) {
    test::TempDir dir;
    const std::string file = dir.path() + "/Info.plist";
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // readFile opens the file.
    std::ofstream(file) << xmlBundle;
    EXPECT_TRUE(PropertyList::readFile(file));
    EXPECT_FALSE(PropertyList::readFile(file, 16)) << "larger than the cap";
    EXPECT_FALSE(PropertyList::readFile(dir.path() + "/missing.plist"));

    // A FIFO in place of the file must not block the reader.
    const std::string fifo = dir.path() + "/fifo.plist";
    // A plain open for reading would wait here until some process opened the FIFO for writing, and
    // the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(PropertyList::readFile(fifo));
}

TEST(AppBundle, ReadsInfoPlistStringsAndNothingElse) {
    test::TempDir dir;
    dir.writeFile("Editor.app/Contents/Info.plist", std::string(xmlBundle));
    dir.writeFile("Bin.app/Contents/Info.plist", binaryBundle);
    // This list is cut off and Empty.app has no Info.plist at all; both must read as default
    // properties, without an error.
    dir.writeFile("Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleName</key>");
    dir.makeDir("Empty.app/Contents");

    const auto editor = readAppBundleProperties(dir.path() + "/Editor.app");
    EXPECT_TRUE(editor.hasDictionary);
    EXPECT_EQ(editor.identifier, "com.example.Editor");
    EXPECT_EQ(editor.name, "Editor & Co");
    EXPECT_FALSE(editor.version) << "an integer is not a version string";
    EXPECT_FALSE(editor.displayName);

    EXPECT_EQ(readAppBundleProperties(dir.path() + "/Bin.app").identifier, "com.example.Bin");
    EXPECT_EQ(readAppBundleProperties(dir.path() + "/Broken.app"), AppBundleProperties{});
    EXPECT_EQ(readAppBundleProperties(dir.path() + "/Empty.app"), AppBundleProperties{});
}

TEST(AppBundle, FileStemDropsFolderAndExtension) {
    // Only the last extension goes, so My.Tool.app keeps its first dot. A trailing slash is
    // ignored, and a dot at the start of a name does not begin an extension.
    const std::pair<std::string, std::string> cases[] = {
        {"/Applications/Editor.app", "Editor"},
        {"/Applications/Editor.app/", "Editor"},
        {"/x/My.Tool.app", "My.Tool"},
        {"/x/NoExtension", "NoExtension"},
        {"/x/.hidden", ".hidden"},
        {"Relative.app", "Relative"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(bundleFileStem(path), stem) << path;
}

}  // namespace
}  // namespace tidvane::platform
