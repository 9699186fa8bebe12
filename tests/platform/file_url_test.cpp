/*
 * Checks the conversion between file URLs and local paths, then path helpers that work on text,
 * then the resolving of symlinks. The URL and text parts are tables of inputs with the exact
 * results expected. The symlink tests make real links in a temporary folder and compare with a
 * base that was itself resolved first. The one-shot resolveSymlinks and the reusable PathResolver
 * are held to the same answers, except that a PathResolver keeps to what it has already read.
 */
#include "platform/file_url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

struct UrlCase {
    std::string path;
    bool isDirectory;
    std::string url;
};

TEST(FileUrl, EncodesAndDecodesPaths) {
    const std::vector<UrlCase> cases = {
        {"/", true, "file:///"},
        {"/Users/a b/", true, "file:///Users/a%20b/"},
        {"/tmp/x", false, "file:///tmp/x"},
        {"/tmp/dir", true, "file:///tmp/dir/"},
        {"/tmp/Ação ç.txt", false, "file:///tmp/A%C3%A7%C3%A3o%20%C3%A7.txt"},
        {"/tmp/100%/a#b?c", false, "file:///tmp/100%25/a%23b%3Fc"},
        {"/tmp/keep-._~", false, "file:///tmp/keep-._~"},
        {"/tmp/\"quote'\\", false, "file:///tmp/%22quote%27%5C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileUrlFromPath(c.path, c.isDirectory), c.url) << c.path;
        // Decoding drops the slash at the end, so "/Users/a b/" comes back as "/Users/a b". The
        // size check spares "/", which would otherwise become an empty path.
        std::string expectedPath =
            c.path.size() > 1 && c.path.back() == '/' ? c.path.substr(0, c.path.size() - 1) : c.path;
        EXPECT_EQ(pathFromFileUrl(c.url), expectedPath) << c.url;
    }
}

TEST(FileUrl, DecodingAcceptsLowerCaseEscapesAndLocalhost) {
    // Hex digits count in either case. The two bytes c3 a7 are the UTF-8 form of one letter.
    EXPECT_EQ(pathFromFileUrl("file:///a%c3%a7"), "/aç");
    EXPECT_EQ(pathFromFileUrl("FILE:///x"), "/x");
    EXPECT_EQ(pathFromFileUrl("file://localhost/x/y/"), "/x/y");
}

TEST(FileUrl, DecodingRefusesWhatIsNotOneLocalPath) {
    // A zero byte would end the path early for C calls, so "%00" is refused along with cut-off and
    // non-hex escapes. A bare "?" or "#" starts a query or fragment; as part of a name they must
    // come as %3F and %23.
    for (const char* url :
         {"", "/tmp/x", "http://host/x", "file:", "file://", "file://host/x", "file:///a%2", "file:///a%zz",
          "file:///a%", "file:///a%00b", "file:///a?query", "file:///a#frag"}) {
        EXPECT_FALSE(pathFromFileUrl(url)) << url;
    }
}

TEST(FileUrl, PercentDecodeRoundTripsEveryByte) {
    std::string allBytes;
    // Zero is left out, as no path can hold it. The counter is an int because an unsigned char
    // would wrap before it reached 256.
    for (int c = 1; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
    EXPECT_EQ(percentDecode(percentEncodePath(allBytes)), allBytes);
}

struct PathCase {
    std::string input;
    std::string expected;
};

// Works from the text, never from links: ".." removes the name before it. At the root there is
// nothing to remove, so "/a/../../b" gives "/b". A relative path keeps the surplus, so "a/../../b"
// gives "../b". A relative path that cancels out becomes ".", but an empty one stays empty.
TEST(Paths, StandardizePathIsLexical) {
    const std::vector<PathCase> cases = {
        {"/", "/"},           {"//", "/"},           {"/a//b/", "/a/b"},
        {"/a/./b/.", "/a/b"}, {"/a/b/../c", "/a/c"}, {"/a/../../b", "/b"},
        {"/..", "/"},         {"a/b/../c", "a/c"},   {"../a/./b", "../a/b"},
        {"a/..", "."},        {"a/../../b", "../b"}, {"", ""},
        // Names that only look like "." and "..", and paths already standard.
        {"/a/b", "/a/b"},     {"/.a/..b/b..", "/.a/..b/b.."}, {"/a/.", "/a"},
        {"/a/b/..", "/a"},    {"/a/b//", "/a/b"},    {"/./a", "/a"},
        {"/...", "/..."},     {"a/b", "a/b"},        {".", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizePath(c.input), c.expected) << c.input;
}

TEST(Paths, ComponentHelpers) {
    // A slash at the end does not count as a component, and a dot that starts a name starts no
    // extension. The root is its own parent, while a bare name has an empty one.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        // path, lastPathComponent, parentPath, pathExtension
        {"/", "", "/", ""},
        {"/x", "x", "/", ""},
        {"/a/b.txt", "b.txt", "/a", "txt"},
        {"/a/b.tar.gz/", "b.tar.gz", "/a", "gz"},
        {"/a/.bashrc", ".bashrc", "/a", ""},
        {"/a/Foo.app", "Foo.app", "/a", "app"},
        {"/a.d/noext", "noext", "/a.d", ""},
        {"name", "name", "", ""},
        {"a/b", "b", "a", ""},
    };
    for (const auto& [path, last, parent, extension] : cases) {
        EXPECT_EQ(lastPathComponent(path), last) << path;
        EXPECT_EQ(parentPath(path), parent) << path;
        EXPECT_EQ(pathExtension(path), extension) << path;
    }
    EXPECT_EQ(appendPath("/a", "b"), "/a/b");
    EXPECT_EQ(appendPath("/a/", "b"), "/a/b");
    EXPECT_EQ(appendPath("/", "b"), "/b");
    // A leading slash in the second part does not replace the first, unlike the / operator of
    // std::filesystem::path.
    EXPECT_EQ(appendPath("/a", "/b"), "/a/b");
    EXPECT_EQ(appendPath("/a", ""), "/a");
}

// Links of every kind around a folder "real/inner": absolute, relative, one
// climbing back up from inside, a dangling one and one naming itself.
void makeLinks(test::TempDir& dir) {
    dir.makeDir("real/inner");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "absolute").c_str()), 0);
    // The system reads a relative target from the folder that holds the link. From real/inner,
    // "../../real" therefore climbs to the temporary folder and enters real again. Targets are not
    // checked when a link is made, so the dangling and looping ones succeed too.
    ASSERT_EQ(::symlink("real/inner", (dir / "relative").c_str()), 0);
    ASSERT_EQ(::symlink("../../real", (dir / "real/inner/up").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/deeper", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
}

TEST(Paths, ResolveSymlinksFollowsLinksAsFarAsThePathExists) {
    test::TempDir dir;
    // An ASSERT inside the helper leaves just the helper; this wrapper is what stops the test when
    // a link could not be made.
    ASSERT_NO_FATAL_FAILURE(makeLinks(dir));
    // The temporary folder may itself lie behind a link, so its raw path could differ from the
    // resolved results.
    const std::string base = resolveSymlinks(dir.path());

    EXPECT_EQ(resolveSymlinks(dir / "absolute/inner"), base + "/real/inner");
    // Names past the last existing folder are kept as written after the resolved part.
    EXPECT_EQ(resolveSymlinks(dir / "relative/missing/file"), base + "/real/inner/missing/file");
    // Goes from relative to real/inner, through up to real, then into inner again.
    EXPECT_EQ(resolveSymlinks(dir / "relative/up/inner"), base + "/real/inner");
    EXPECT_EQ(resolveSymlinks(dir / "dangling/x"), base + "/nowhere/deeper/x");
    EXPECT_EQ(resolveSymlinks(dir / "absolute/./inner/../inner/"), base + "/real/inner");
    // A loop stops resolving instead of hanging.
    EXPECT_EQ(lastPathComponent(resolveSymlinks(dir / "loop")), "loop");
}

// One check pass resolves many paths that share their way; whatever order
// they come in, each gets the answer it gets alone.
TEST(Paths, OnePassResolvesEveryPathAsItWouldBeResolvedAlone) {
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(makeLinks(dir));
    const std::string base = resolveSymlinks(dir.path());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "absolute/inner", base + "/real/inner"},
        {dir / "relative/missing/file", base + "/real/inner/missing/file"},
        {dir / "relative/up/inner", base + "/real/inner"},
        {dir / "relative/up/inner/up/inner", base + "/real/inner"},
        {dir / "dangling/x", base + "/nowhere/deeper/x"},
        {dir / "real/inner/missing", base + "/real/inner/missing"},
        {dir / "loop/x", base + "/loop/x"},
        {dir.path(), base},
        {"/", "/"},
    };
    // Both orders run because what a pass has read for one path may serve the next. Each order
    // starts with a new resolver, so nothing carries over between them.
    for (const bool reversed : {false, true}) {
        PathResolver pass;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& [path, expected] = cases[reversed ? cases.size() - 1 - i : i];
            EXPECT_EQ(pass.resolve(path), expected) << path << (reversed ? " (reversed)" : "");
            EXPECT_EQ(pass.resolve(path), expected) << path << " asked again";
        }
    }
}

// A pass judges against one reading of the disk; a link made since is seen by
// the next pass, never hidden from it.
TEST(Paths, APassKeepsItsReadingAndTheNextOneSeesTheChange) {
    test::TempDir dir;
    dir.makeDir("box/item");
    dir.makeDir("elsewhere/item");
    const std::string base = resolveSymlinks(dir.path());
    PathResolver first;
    EXPECT_EQ(first.resolve(dir / "box/item"), base + "/box/item");

    // The old folder is moved away and a link takes its name, so the same path now leads to
    // elsewhere/item.
    ASSERT_EQ(::rename((dir / "box").c_str(), (dir / "box-moved").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "box").c_str()), 0);

    // This path was resolved before the swap, so the first pass must repeat its earlier answer.
    EXPECT_EQ(first.resolve(dir / "box/item"), base + "/box/item");
    PathResolver next;
    EXPECT_EQ(next.resolve(dir / "box/item"), base + "/elsewhere/item");
    EXPECT_EQ(resolveSymlinks(dir / "box/item"), base + "/elsewhere/item");
}

}  // namespace
}  // namespace tidvane::platform
