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
    EXPECT_FALSE(root["Mixed"].strings());
    EXPECT_FALSE(root.string("Missing"));
    EXPECT_FALSE(root["Missing"]["Deeper"].exists());
    EXPECT_TRUE(root["CFBundleName"]["x"].items().empty());
}

TEST(PropertyList, ReadsBinaryLists) {
    const auto list = PropertyList::parse(binaryBundle);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->root().string("CFBundleIdentifier"), "com.example.Bin");
    EXPECT_EQ(list->root().boolean("Disabled"), false);
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
    for (const std::string_view bytes :
         {std::string_view(), std::string_view("not a list"), std::string_view("<plist><dict><key>a</key>"),
          std::string_view("bplist00\x01\x02")}) {
        EXPECT_FALSE(PropertyList::parse(bytes)) << bytes;
    }
}

TEST(PropertyList, ReadsOnlyRegularFilesWithinTheCap) {
    test::TempDir dir;
    const std::string file = dir.path() + "/Info.plist";
    std::ofstream(file) << xmlBundle;
    EXPECT_TRUE(PropertyList::readFile(file));
    EXPECT_FALSE(PropertyList::readFile(file, 16)) << "larger than the cap";
    EXPECT_FALSE(PropertyList::readFile(dir.path() + "/missing.plist"));

    // A FIFO in place of the file must not block the reader.
    const std::string fifo = dir.path() + "/fifo.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(PropertyList::readFile(fifo));
}

TEST(AppBundle, ReadsInfoPlistStringsAndNothingElse) {
    test::TempDir dir;
    dir.writeFile("Editor.app/Contents/Info.plist", std::string(xmlBundle));
    dir.writeFile("Bin.app/Contents/Info.plist", binaryBundle);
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
