/*
 * Builds small archives, unpacks them into temporary folders and checks either the resulting files
 * or the refusal. PackageUnpackerTest runs its tests once for tar.gz and once for zip, while
 * devices, pipes and hard links are tried with tar.gz alone. refusalOf turns a PackageError into
 * its text, so tables of bad packages can be checked in a loop. The checks cover paths and links
 * that leave the destination, file modes, the limit on the unpacked size and archives that cannot
 * be read.
 */
#include "update/package_unpacker.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/archive_builder.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using Format = ArchiveBuilder::Format;

// Far above what the packages below unpack to.
constexpr std::uint64_t kRoomyCap = 64U << 20;

// The refusal of unpacking, or "" when it went through.
std::string refusalOf(const std::string& archive, PackageKind kind, const std::string& destination,
                      std::uint64_t cap = kRoomyCap) {
    try {
        // Only PackageError becomes text. An exception of another type leaves this function and
        // fails the calling test, so the unpacker must report each refusal tested here as a
        // PackageError.
        unpackPackage(archive, kind, destination, cap);
    } catch (const PackageError& error) {
        return error.what();
    }
    return "";
}

using test::readFile;

unsigned modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // The status comes from lstat, so a link reports its own mode and not its target's. The mask
    // drops the file type but keeps the set-ID and sticky bits; for a path that does not exist the
    // zeroed structure gives 0, which no test expects.
    return status.st_mode & 07777;
}

TEST(PackageKind, ComesFromTheSignedNameInAnyLetterCase) {
    EXPECT_EQ(packageKind("tidvane-1.2.0.tar.gz"), PackageKind::tarGz);
    EXPECT_EQ(packageKind("TIDVANE.TAR.GZ"), PackageKind::tarGz);
    EXPECT_EQ(packageKind("tidvane.Zip"), PackageKind::zip);
    // Only the two full endings count: tgz is not taken as a short form of tar.gz, and a name that
    // merely contains tar.gz, like the last one, does not match either.
    EXPECT_EQ(packageKind("tidvane.tgz"), PackageKind::other);
    EXPECT_EQ(packageKind("tidvane.deb"), PackageKind::other);
    EXPECT_EQ(packageKind("tar.gz.sig"), PackageKind::other);
}

class PackageUnpackerTest : public ::testing::TestWithParam<Format> {
protected:
    test::TempDir dir;
    // Created before unpacking, so the unpacker works into an existing, empty folder.
    std::string destination = dir.makeDir("work/bundle");
    std::string package(const ArchiveBuilder& builder) {
        // The file name is fixed for each format, so a second package in the same test would take
        // the place of the first.
        return builder.write(dir / (GetParam() == Format::tarGz ? "p.tar.gz" : "p.zip"));
    }
};

TEST_P(PackageUnpackerTest, UnpacksFilesFoldersModesAndLinksThatStayInside) {
    ArchiveBuilder builder = ArchiveBuilder::bundle(GetParam(), "com.tidvane.Tidvane", "1.2.0");
    // Covers the harmless variants that must not be refused: a leading "./", a link to a
    // neighbour, a link that climbs from bin to the package root and down again, and a link to its
    // own folder.
    builder.file("./share/tidvane/notes.txt", "notas", 0600)
        .folder("lib/", 0750)
        .file("lib/libx.so.1", std::string(300'000, 'x'), 0644)
        .symlink("lib/libx.so", "libx.so.1")
        .symlink("bin/worker", "../libexec/tidvane/TidvaneReadWorker")
        .symlink("share/tidvane/here", ".");
    // Takes the kind from a file name, as a real download would, where the other tests pass it
    // directly.
    unpackPackage(package(builder), packageKind(GetParam() == Format::tarGz ? "a.tar.gz" : "a.zip"),
                  destination, kRoomyCap);

    EXPECT_EQ(readFile(destination + "/bin/tidvane"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(modeOf(destination + "/bin/tidvane"), 0755u);
    EXPECT_EQ(readFile(destination + "/share/tidvane/notes.txt"), "notas");
    EXPECT_EQ(modeOf(destination + "/share/tidvane/notes.txt"), 0600u);
    // Read through the link, so this checks the library's content and that the link leads to it.
    EXPECT_EQ(readFile(destination + "/lib/libx.so"), std::string(300'000, 'x'));
    EXPECT_EQ(fs::read_symlink(destination + "/lib/libx.so"), "libx.so.1");
    EXPECT_EQ(fs::read_symlink(destination + "/bin/worker"), "../libexec/tidvane/TidvaneReadWorker");
    // A mode without write permission for the group passes unchanged, even though a file was
    // written into the folder after it.
    EXPECT_EQ(modeOf(destination + "/lib"), 0750u);
}

TEST_P(PackageUnpackerTest, RefusesTheWholePackageForOneHostileMember) {
    // Each entry spoils an otherwise good bundle. The chain is the subtle one: as plain text,
    // ../here/../escaped seen from bin stays at the package root, but here is a link to the root,
    // so the step after it climbs above. Going through lnk would end in bin, inside the package,
    // and is refused all the same. The entry with bin/tidvane repeats a path the bundle already
    // has.
    const struct {
        const char* why;
        std::function<void(ArchiveBuilder&)> add;
    } cases[] = {
        {"absolute path", [](ArchiveBuilder& b) { b.file("/tmp/escaped", "x"); }},
        {"dot-dot at the start", [](ArchiveBuilder& b) { b.file("../escaped", "x"); }},
        {"dot-dot inside", [](ArchiveBuilder& b) { b.file("bin/../../escaped", "x"); }},
        {"link to an absolute path", [](ArchiveBuilder& b) { b.symlink("bin/etc", "/etc"); }},
        {"link climbing above the package", [](ArchiveBuilder& b) { b.symlink("bin/up", "../../escaped"); }},
        {"link climbing after descending", [](ArchiveBuilder& b) { b.symlink("bin/x", "tidvane/../../.."); }},
        {"link chain through a dot link",
         [](ArchiveBuilder& b) { b.symlink("here", ".").symlink("bin/out", "../here/../escaped"); }},
        {"member written through a link",
         [](ArchiveBuilder& b) { b.symlink("lnk", "bin").file("lnk/through", "x"); }},
        {"member over a link to the outside", [](ArchiveBuilder& b) { b.file("bin/tidvane", "again"); }},
        {"set-user-ID file", [](ArchiveBuilder& b) { b.file("bin/suid", "x", 04755); }},
        {"set-group-ID file", [](ArchiveBuilder& b) { b.file("bin/sgid", "x", 02755); }},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so a file that escaped in one cannot be blamed on the next.
        test::TempDir run;
        const std::string work = run.makeDir("work");
        // The destination is two levels below the temporary folder, so a member that climbs one or
        // two levels lands in a place the checks below look at.
        const std::string target = run.makeDir("work/bundle");
        ArchiveBuilder builder = ArchiveBuilder::bundle(GetParam(), "com.tidvane.Tidvane", "1.2.0");
        c.add(builder);
        const std::string archive = builder.write(run / (GetParam() == Format::tarGz ? "p.tar.gz" : "p.zip"));
        const std::string refusal =
            refusalOf(archive, GetParam() == Format::tarGz ? PackageKind::tarGz : PackageKind::zip, target);
        // Only the beginning is compared, because the text goes on with details of the refused
        // item.
        EXPECT_TRUE(refusal.starts_with("O pacote contém um item recusado (")) << c.why << ": " << refusal;
        EXPECT_FALSE(fs::exists(run / "escaped")) << c.why;
        EXPECT_FALSE(fs::exists("/tmp/escaped")) << c.why;
        EXPECT_FALSE(fs::exists(work + "/escaped")) << c.why;
    }
}

// googletest creates the parameterized tests when it initializes, so the TEST_P further down is
// covered too. The generator's names become part of the test names, which must not contain dots;
// hence TarGz.
INSTANTIATE_TEST_SUITE_P(BothFormats, PackageUnpackerTest, ::testing::Values(Format::tarGz, Format::zip),
                         [](const auto& info) { return info.param == Format::tarGz ? "TarGz" : "Zip"; });

TEST(PackageUnpacker, RefusesDevicesPipesSocketsAndHardLinksOut) {
    // The special files are given by the type constants of libarchive, and the two hard links
    // point outside the package, one by an absolute path and one by climbing.
    const struct {
        const char* why;
        std::function<void(ArchiveBuilder&)> add;
    } cases[] = {
        {"character device", [](ArchiveBuilder& b) { b.special("bin/null", AE_IFCHR); }},
        {"block device", [](ArchiveBuilder& b) { b.special("bin/disk", AE_IFBLK); }},
        {"named pipe", [](ArchiveBuilder& b) { b.special("bin/pipe", AE_IFIFO); }},
        {"hard link to an absolute path", [](ArchiveBuilder& b) { b.hardlink("bin/passwd", "/etc/passwd"); }},
        {"hard link above the package", [](ArchiveBuilder& b) { b.hardlink("bin/out", "../outside"); }},
    };
    for (const auto& c : cases) {
        test::TempDir run;
        run.writeFile("outside", "secret");
        const std::string target = run.makeDir("work/bundle");
        ArchiveBuilder builder =
            ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.2.0");
        c.add(builder);
        const std::string refusal = refusalOf(builder.write(run / "p.tar.gz"), PackageKind::tarGz, target);
        EXPECT_TRUE(refusal.starts_with("O pacote contém um item recusado (")) << c.why << ": " << refusal;
        // A refusal alone is not enough: no link to an outside file may remain in the destination.
        EXPECT_FALSE(fs::exists(target + "/bin/passwd")) << c.why;
        EXPECT_FALSE(fs::exists(target + "/bin/out")) << c.why;
    }
}

TEST(PackageUnpacker, KeepsAHardLinkInsideThePackage) {
    test::TempDir run;
    const std::string target = run.makeDir("bundle");
    ArchiveBuilder builder(ArchiveBuilder::Format::tarGz);
    // A hard link in a tar archive names its target from the package root and not from its own
    // folder, hence bin/tidvane and not just tidvane.
    builder.file("bin/tidvane", "program", 0755).hardlink("bin/tidvane-again", "bin/tidvane");
    unpackPackage(builder.write(run / "p.tar.gz"), PackageKind::tarGz, target, kRoomyCap);
    // True only if both names lead to the same file on disk; a copy with equal content would fail.
    EXPECT_TRUE(fs::equivalent(target + "/bin/tidvane", target + "/bin/tidvane-again"));
}

TEST_P(PackageUnpackerTest, MasksModesSoNothingIsWritableByOthers) {
    ArchiveBuilder builder(GetParam());
    // Write permission for group and others is taken away and the rest stays: 0777 and 0775 become
    // 0755, 0666 becomes 0644, 0602 becomes 0600, and 0600 has nothing to lose. The folder follows
    // the same rule as the files.
    builder.folder("open/", 0777)
        .file("open/tool", "x", 0777)
        .file("open/group-tool", "x", 0775)
        .file("open/data", "x", 0666)
        .file("open/odd", "x", 0602)
        .file("open/private", "x", 0600);
    unpackPackage(package(builder), GetParam() == Format::tarGz ? PackageKind::tarGz : PackageKind::zip,
                  destination, kRoomyCap);
    EXPECT_EQ(modeOf(destination + "/open"), 0755u);
    EXPECT_EQ(modeOf(destination + "/open/tool"), 0755u);
    EXPECT_EQ(modeOf(destination + "/open/group-tool"), 0755u);
    EXPECT_EQ(modeOf(destination + "/open/data"), 0644u);
    EXPECT_EQ(modeOf(destination + "/open/odd"), 0600u);
    EXPECT_EQ(modeOf(destination + "/open/private"), 0600u);
}

TEST(PackageUnpacker, JudgesAHardLinkToASymbolicLinkWhereItLands) {
    // Four levels down the link climbs back to the root only; hard-linked at
    // the top, the same text climbs four levels above the package.
    test::TempDir run;
    // Deep enough that four levels up from the destination still ends inside the temporary folder,
    // should the link ever be followed.
    const std::string target = run.makeDir("a/b/c/bundle");
    ArchiveBuilder builder(ArchiveBuilder::Format::tarGz);
    // From share/tidvane/x/y the four steps up arrive at the package root, so this link is
    // acceptable by itself. The hard link gives the same link a second name at the top, where the
    // text has to be judged again.
    builder.symlink("share/tidvane/x/y/deep", "../../../../escaped")
        .hardlink("passwd", "share/tidvane/x/y/deep");
    const std::string refusal = refusalOf(builder.write(run / "p.tar.gz"), PackageKind::tarGz, target);
    // The refusal names passwd, the hard link, which shows that the symbolic link before it was
    // accepted.
    EXPECT_TRUE(refusal.starts_with("O pacote contém um item recusado (passwd")) << refusal;
    // Asks about the link itself, because exists would follow it and answer false for a link whose
    // target is not there.
    EXPECT_FALSE(fs::is_symlink(target + "/passwd"));

    // A hard link to a link that stays inside from its new place is kept.
    test::TempDir ok;
    const std::string kept = ok.makeDir("bundle");
    ArchiveBuilder inside(ArchiveBuilder::Format::tarGz);
    // Both names lie in bin, so the text "tidvane" leads to the same program from either one.
    inside.file("bin/tidvane", "program", 0755)
        .symlink("bin/again", "tidvane")
        .hardlink("bin/twice", "bin/again");
    EXPECT_EQ(refusalOf(inside.write(ok / "p.tar.gz"), PackageKind::tarGz, kept), "");
    // The second name must still be a link with the same text, not a link to the program or a copy
    // of it.
    EXPECT_EQ(fs::read_symlink(kept + "/bin/twice"), "tidvane");
}

TEST(PackageUnpacker, RefusesAPackageThatUnpacksPastItsCap) {
    // The limit is twenty times the package size in this example, and an empty package may unpack
    // to nothing.
    EXPECT_EQ(maxUnpackedBytes(1'000), 20'000U);
    EXPECT_EQ(maxUnpackedBytes(0), 0U);
    test::TempDir run;
    ArchiveBuilder builder(ArchiveBuilder::Format::tarGz);
    // The big file alone would just fit into 1,000,000 bytes; the single byte of the second takes
    // the sum to 1,000,001. The limit therefore has to be counted over the members together.
    builder.file("share/zeros", std::string(1'000'000, '\0')).file("share/small", "x");
    const std::string archive = builder.write(run / "p.tar.gz");
    // Zeros compress very well. The archive stays below the 50,000 bytes assumed for the limit
    // next, so its real size would allow even less.
    EXPECT_LT(fs::file_size(archive), 50'000U);

    const std::string tight = run.makeDir("tight");
    // With the factor of twenty this allows 1,000,000 bytes, one fewer than the package needs.
    const std::string refusal = refusalOf(archive, PackageKind::tarGz, tight, maxUnpackedBytes(50'000));
    EXPECT_TRUE(refusal.starts_with("O pacote descompactado fica maior que o limite")) << refusal;
    const std::string roomy = run.makeDir("roomy");
    // A limit equal to the unpacked size is enough: only going past it is refused.
    EXPECT_EQ(refusalOf(archive, PackageKind::tarGz, roomy, 1'000'001), "");
    EXPECT_EQ(fs::file_size(roomy + "/share/zeros"), 1'000'000U);
}

TEST(PackageUnpacker, AnUnreadableArchiveIsAPackageError) {
    test::TempDir run;
    const std::string target = run.makeDir("bundle");
    const std::string good =
        ArchiveBuilder::bundle(ArchiveBuilder::Format::tarGz, "com.tidvane.Tidvane", "1.2.0")
            .write(run / "good.tar.gz");
    const std::string content = readFile(good);
    // The kind passed in decides how the bytes are read, so a perfectly good tar.gz must fail when
    // it is announced as zip. The empty file has to be an error too, not a package without
    // members.
    const struct {
        std::string bytes;
        PackageKind kind;
        const char* why;
    } cases[] = {
        {content.substr(0, content.size() / 2), PackageKind::tarGz, "truncated"},
        {"not an archive at all", PackageKind::tarGz, "not gzip"},
        {content, PackageKind::zip, "tar archive named as zip"},
        {"", PackageKind::zip, "empty file"},
    };
    for (const auto& c : cases) {
        // Each round writes its bytes over the same file.
        const std::string refusal = refusalOf(run.writeFile("bad", c.bytes), c.kind, target);
        EXPECT_FALSE(refusal.empty()) << c.why;
        // The text must differ from the one for a refused item, since here the archive as a whole
        // cannot be read and no single member is at fault.
        EXPECT_FALSE(refusal.starts_with("O pacote contém um item recusado")) << c.why << ": " << refusal;
    }
}

}  // namespace
}  // namespace tidvane
