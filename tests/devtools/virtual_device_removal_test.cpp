/*
 * Deletes Android virtual devices and their boot snapshots in a temporary home and checks what is
 * left on disk, in the trash and in the tally of freed bytes. Tests build a device with
 * makeDevice, hand DeviceRemoval its path, mode, identity and a usage snapshot, and compare either
 * the outcome or the text of the exception that refused it. The table tests share device_ and env_
 * between their cases, so each loop puts back the state it depends on before it arranges the next
 * case. Identities are normally read just before the removal; the one case about a replaced folder
 * reads its identity earlier on purpose.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devtools/device_removal.h"
#include "platform/trash.h"
#include "safety/guarded_removal.h"
#include "safety/safety_test_home.h"
#include "support/child_process.h"
#include "support/du_bytes.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

using test::exists;

// A home with one virtual device as the Android tools leave it: the device
// folder, its pointer file beside it, and nothing of the Android variables set.
class VirtualDeviceRemovalTest : public test::SafetyHomeTest {
protected:
    // The variables can move the folder in which devices are recognised, so a value inherited from
    // the shell that runs the tests would change the results. Tests that need one set it
    // themselves afterwards.
    void SetUp() override {
        for (const char* name :
             {"ANDROID_AVD_HOME", "ANDROID_USER_HOME", "ANDROID_EMULATOR_HOME", "ANDROID_SDK_HOME"}) {
            env_.unset(name);
        }
        device_ = makeDevice(".android/avd", "Pixel_7");
    }

    // Takes a folder relative to the home and returns the absolute path of the device folder. With
    // ".android/avd" and "Pixel_7" it fills .android/avd/Pixel_7.avd, writes
    // .android/avd/Pixel_7.ini beside it and returns the first. Calling it again with the same
    // names rewrites the same files, which the table loops rely on.
    std::string makeDevice(const std::string& folder, const std::string& name) {
        const std::string avd = folder + "/" + name + ".avd";
        // The configuration is part of what makes a folder a device: the cases below that unlink
        // it, or turn it into a link, expect a refusal.
        writeHomeFile(avd + "/config.ini",
                      "avd.ini.displayname=Pixel 7\nimage.sysdir.1=system-images/android-34/\n");
        // Most tests look for this file afterwards to tell whether the device's data survived.
        writeHomeFile(avd + "/userdata-qemu.img", "apps and their data");
        // Gives the device a snapshots folder, without which removeAVDSnapshots refuses.
        writeHomeFile(avd + "/snapshots/default_boot/snapshot.pb", "boot state");
        // The pointer lies outside the device folder, so deleting that folder's tree does not take
        // it along; the removal has to handle it as a second item.
        writeHomeFile(folder + "/" + name + ".ini", "avd.ini.encoding=UTF-8\npath=" + home(avd) + "\n");
        return home(avd);
    }

    // Swaps the last four characters for ".ini", so ".../Pixel_7.avd" becomes ".../Pixel_7.ini".
    // The path must end in a four-character extension with no slash after it, as the paths from
    // makeDevice do.
    static std::string pointerOf(const std::string& device) {
        return device.substr(0, device.size() - 4) + ".ini";
    }

    // What removeAVD refused with, or "" when it went through.
    static std::string refusalText(const std::function<void()>& call) {
        // Comparing texts lets one assertion check both that the call refused and why. A call that
        // goes through gives the empty string, which differs from every refusal expected here.
        try {
            call();
            return "";
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    // For tests in which the identity is not the point: it is read right before the call, so the
    // folder cannot count as changed since the analysis.
    std::string refusalOfRemoval(const std::string& folder, RemovalMode mode,
                                 const FileUsageSnapshot& usage = {}) {
        // A path that cannot be read gets a default identity instead of dereferencing an empty
        // optional; the removal is then still called and its own refusal is what the test sees.
        const auto identity = FileIdentity::read(folder).value_or(FileIdentity{});
        return refusalText([&] { DeviceRemoval::removeAVD(folder, mode, identity, usage, home()); });
    }

    // Absolute path of the device the current test or case starts from. Case lambdas reach it
    // through the fixture, so they see the value assigned by the latest rebuild and not the one
    // from when the table was written.
    std::string device_;
};

TEST_F(VirtualDeviceRemovalTest, ToTheTrashGoesTheFolderThenItsPointerFile) {
    const auto trashed =
        DeviceRemoval::removeAVD(device_, RemovalMode::trash, *FileIdentity::read(device_), {}, home());
    // The freedesktop trash keeps trashed items under their names in its files folder. Nothing
    // else was trashed in this home, so both names are free and are expected unchanged.
    const std::string trash = home(".local/share/Trash/files");
    // Comparing whole vectors checks the order as well: first the device folder with its place in
    // the trash, then the pointer file with its own.
    EXPECT_EQ(trashed, (std::vector<DeviceRemoval::TrashedItem>{
                           {device_, trash + "/Pixel_7.avd"}, {pointerOf(device_), trash + "/Pixel_7.ini"}}));
    // A file deep inside shows that the folder arrived with its contents and not as an empty
    // shell.
    EXPECT_TRUE(exists(trash + "/Pixel_7.avd/userdata-qemu.img"));
    EXPECT_FALSE(exists(device_));
    EXPECT_FALSE(exists(pointerOf(device_)));
}

TEST_F(VirtualDeviceRemovalTest, PermanentRemovalDeletesBothAndReportsNoTrashPairs) {
    // A neighbour in the same device home, to show that the removal keeps to the one device's two
    // names and does not sweep the folder they share.
    const std::string other = makeDevice(".android/avd", "Tablet");
    EXPECT_TRUE(
        DeviceRemoval::removeAVD(device_, RemovalMode::permanent, *FileIdentity::read(device_), {}, home())
            .empty());
    EXPECT_FALSE(exists(device_));
    EXPECT_FALSE(exists(pointerOf(device_)));
    EXPECT_TRUE(exists(other + "/userdata-qemu.img"));
    EXPECT_TRUE(exists(pointerOf(other)));
    // The returned list alone could be empty although something was trashed, so the trash itself
    // is asked too.
    EXPECT_TRUE(platform::Trash().list().empty());
}

// The device goes to the trash in each case, but what stands at the pointer's name is left where
// it is and is not reported as a second item.
TEST_F(VirtualDeviceRemovalTest, APointerFileThatIsNotASmallRegularFileStays) {
    struct Case {
        const char* what;
        std::function<void(const std::string& pointer)> arrange;
    };
    // Each arrange function runs after makeDevice has written a normal pointer file and turns it
    // into something else, so the device folder itself stays fully valid.
    const Case cases[] = {
        {"missing", [](const std::string& pointer) { ASSERT_EQ(::unlink(pointer.c_str()), 0); }},
        {"64 KiB",
         [&](const std::string& pointer) {
             // writeHomeFile wants a path relative to the home, so the home and the slash after it
             // are cut off. 65,536 bytes is exactly 64 KiB, so a pointer of that size is already
             // too large to go.
             writeHomeFile(pointer.substr(home().size() + 1), std::string(65'536, 'x'));
         }},
        {"a link",
         [&](const std::string& pointer) {
             // The target is itself a small regular file; being a link is all that disqualifies
             // the pointer. The file is looked up again after the loop, to show that the link was
             // not followed.
             const std::string target = writeHomeFile("Downloads/elsewhere.ini", "path=/x\n");
             ASSERT_EQ(::unlink(pointer.c_str()), 0);
             ASSERT_EQ(::symlink(target.c_str(), pointer.c_str()), 0);
         }},
        {"a folder",
         [](const std::string& pointer) {
             ASSERT_EQ(::unlink(pointer.c_str()), 0);
             ASSERT_EQ(::mkdir(pointer.c_str(), 0700), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The index, taken from the element's position in the array, gives Case_0 to Case_3.
        // Separate names are needed because the pointers of earlier cases stay in the same folder.
        const std::string device =
            makeDevice(".android/avd", std::string("Case_") + std::to_string(&c - cases));
        const std::string pointer = pointerOf(device);
        c.arrange(pointer);
        // Recorded after the arrangement, because in the missing case there is no pointer to begin
        // with. Comparing before and after then serves all four cases.
        const bool hadPointer = exists(pointer);
        const auto trashed =
            DeviceRemoval::removeAVD(device, RemovalMode::trash, *FileIdentity::read(device), {}, home());
        // Fatal, since the next line reads the first element. A pointer that was wrongly trashed
        // would make the size two.
        ASSERT_EQ(trashed.size(), 1u);
        EXPECT_EQ(trashed[0].original, device);
        EXPECT_FALSE(exists(device));
        EXPECT_EQ(exists(pointer), hadPointer);
    }
    EXPECT_TRUE(exists(home("Downloads/elsewhere.ini")));
}

// Each arrangement is tried in both modes and must be refused with its exact text, leaving the
// attempted folder, the device's data, the pointer and the trash as they were. Where two reasons
// hold at once, the text shows which check comes first.
TEST_F(VirtualDeviceRemovalTest, EachCheckRefusesOnItsOwnAndNothingIsTouched) {
    FileUsageSnapshot holding;
    // Built once before the loop and still right for each case, because every rebuild puts the
    // device back at the same path.
    holding.openPaths = {canonicalPath(device_ + "/userdata-qemu.img")};
    FileUsageSnapshot incomplete;
    // The issue's own text is what the removal is expected to refuse with, so the user reads what
    // could not be verified.
    incomplete.issues = {std::string(FileUsageSnapshot::processesIssue)};
    FileUsageSnapshot emulating;
    // Only the program's path tells that an emulator runs; there is no open file that would
    // connect it with this device.
    emulating.executablePaths = {home("Android/Sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64")};
    // Both at once: the device's own use is the reason given, before the
    // emulator that cannot be tied to any device.
    FileUsageSnapshot holdingWhileEmulating = holding;
    holdingWhileEmulating.executablePaths = emulating.executablePaths;

    // The defaults let a case name just the folder. Usage is then empty, the identity is read from
    // the folder, and the device's own data is the survivor looked for.
    struct Attempt {
        std::string folder;
        FileUsageSnapshot usage{};
        std::optional<FileIdentity> identity{};  // the one recorded at analysis; the folder's own when absent
        std::string survivor{};                  // what must stay besides the attempted folder
    };
    // The expected text is a function because several messages end in the attempted path, which is
    // known only once the case has been arranged.
    struct Case {
        const char* check;
        std::function<Attempt()> arrange;
        std::function<std::string(const Attempt&)> expected;
    };
    const auto unrecognised = [](const Attempt& a) {
        return "Não é um emulador Android reconhecido: " + a.folder;
    };
    const Case cases[] = {
        {"folder without the device extension",
         [&] {
             // The folder has a configuration and lies directly in the device home, so nothing but
             // the ending of its name can be the reason.
             writeHomeFile(".android/avd/Pixel_7.avd.bak/config.ini", "k=v\n");
             return Attempt{home(".android/avd/Pixel_7.avd.bak")};
         },
         unrecognised},
        {"device folder outside the home folder",
         [&] {
             // The variable makes this folder a device home and the configuration is present,
             // which leaves lying outside the home as the one thing wrong.
             env_.set("ANDROID_AVD_HOME", dir_ / "external/avd");
             dir_.writeFile("external/avd/Ext.avd/config.ini", "k=v\n");
             return Attempt{dir_ / "external/avd/Ext.avd"};
         },
         unrecognised},
        {"device folder not directly in a device home",
         [&] { return Attempt{makeDevice("Downloads", "Loose")}; }, unrecognised},
        {"device folder is a link",
         [&] {
             // The link points to a genuine device and would pass if it were followed. Its target
             // must keep its data as well.
             const std::string linked = home(".android/avd/Linked.avd");
             EXPECT_EQ(::symlink(device_.c_str(), linked.c_str()), 0);
             return Attempt{linked};
         },
         unrecognised},
        {"a link on the way down from the home folder",
         [&] {
             const std::string real = home("elsewhere/.android");
             // Has to exist before the rename, which does not create missing parents. Once the
             // link stands in place of .android, device_ still resolves to a complete device; just
             // the route to it goes through a link.
             makeHomeDir("elsewhere");
             EXPECT_EQ(::rename(home(".android").c_str(), real.c_str()), 0);
             EXPECT_EQ(::symlink(real.c_str(), home(".android").c_str()), 0);
             return Attempt{device_};
         },
         unrecognised},
        {"no configuration",
         [&] {
             EXPECT_EQ(::unlink((device_ + "/config.ini").c_str()), 0);
             return Attempt{device_};
         },
         unrecognised},
        {"configuration is a link",
         [&] {
             // The real configuration stays readable through the link, whose relative target
             // resolves inside the device folder. The refusal therefore rests on the kind of file,
             // not on missing contents.
             const std::string config = device_ + "/config.ini";
             EXPECT_EQ(::rename(config.c_str(), (device_ + "/real.ini").c_str()), 0);
             EXPECT_EQ(::symlink("real.ini", config.c_str()), 0);
             return Attempt{device_};
         },
         unrecognised},
        {"folder re-created since the analysis",
         [&] {
             // Read before the swap, as the analysis would have done. The old folder is renamed
             // and not deleted: it keeps its inode, so the new folder at the same path cannot be
             // given the same one.
             const auto analysed = FileIdentity::read(device_);
             EXPECT_EQ(::rename(device_.c_str(), home(".android/avd/Old.avd").c_str()), 0);
             writeHomeFile(".android/avd/Pixel_7.avd/config.ini", "k=v\n");
             // The new folder holds no user data, so the survivor is the data in the folder that
             // was moved aside.
             return Attempt{device_, {}, analysed, home(".android/avd/Old.avd/userdata-qemu.img")};
         },
         [](const Attempt& a) { return "O emulador mudou desde a análise. Analise novamente: " + a.folder; }},
        {"files open in the folder",
         [&] {
             return Attempt{device_, holding};
         },
         [](const Attempt&) { return std::string("Arquivos abertos por um processo."); }},
        {"files open in the folder while an emulator runs",
         [&] {
             return Attempt{device_, holdingWhileEmulating};
         },
         [](const Attempt&) { return std::string("Arquivos abertos por um processo."); }},
        {"usage not verified",
         [&] {
             return Attempt{device_, incomplete};
         },
         [](const Attempt&) { return std::string(FileUsageSnapshot::processesIssue); }},
        {"an emulator runs",
         [&] {
             return Attempt{device_, emulating};
         },
         [](const Attempt&) {
             return std::string("Há um emulador Android aberto; feche-o antes de apagar.");
         }},
        {"the safety gate",
         [&] {
             // Everything about the device itself is in order here. It is the protected Documents
             // folder around it that stops the removal, hence another text than for an
             // unrecognised device.
             env_.set("ANDROID_AVD_HOME", home("Documents/avd"));
             return Attempt{makeDevice("Documents/avd", "Kept")};
         },
         [](const Attempt& a) {
             return "Caminho protegido (~/Documents), não será removido: " + a.folder;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        for (auto mode : {RemovalMode::trash, RemovalMode::permanent}) {
            // A fresh home for every attempt.
            if (exists(home(".android"))) SafetyGuard::deleteTree(home(".android"));
            // Left over by the case that moves .android away. In the second mode the rename would
            // otherwise meet a folder that is not empty and fail.
            if (exists(home("elsewhere"))) SafetyGuard::deleteTree(home("elsewhere"));
            // A variable set by an earlier case would leave the rebuilt device outside the
            // recognised device home.
            env_.unset("ANDROID_AVD_HOME");
            device_ = makeDevice(".android/avd", "Pixel_7");

            // After the rebuild, since cases alter the fresh device, and before the identity is
            // read, since cases may create the folder they attempt.
            const Attempt attempt = c.arrange();
            const auto identity = attempt.identity
                                      ? *attempt.identity
                                      : FileIdentity::read(attempt.folder).value_or(FileIdentity{});
            EXPECT_EQ(refusalText([&] {
                          DeviceRemoval::removeAVD(attempt.folder, mode, identity, attempt.usage, home());
                      }),
                      c.expected(attempt));
            EXPECT_TRUE(exists(attempt.folder));
            // The attempted folder may be a link or a folder without data, so its existence alone
            // would not show that the device's data is still there.
            EXPECT_TRUE(exists(attempt.survivor.empty() ? device_ + "/userdata-qemu.img" : attempt.survivor));
            EXPECT_TRUE(exists(pointerOf(device_)));
            EXPECT_TRUE(platform::Trash().list().empty());
        }
    }
}

// The path has a doubled slash and an upper-case extension. The message must repeat it character
// by character, so a cleaned-up form used for checking must not reach the text.
TEST_F(VirtualDeviceRemovalTest, ARefusalNamesThePathAsTheCallerWroteIt) {
    const std::string written = home(".android/avd/") + "/Pixel_7.AVD";
    EXPECT_EQ(refusalOfRemoval(written, RemovalMode::trash),
              "Não é um emulador Android reconhecido: " + written);
}

// The look-alike is passed both as the device and as the home. It has the extension, a
// configuration and a place directly in the device home, so being the home is the only ground left
// for refusing.
TEST_F(VirtualDeviceRemovalTest, TheHomeFolderItselfIsNeverADevice) {
    // A home folder that looks like a device in a device home still is the home.
    const std::string lookAlike = home("u.avd");
    writeHomeFile("u.avd/config.ini", "k=v\n");
    env_.set("ANDROID_AVD_HOME", home());
    const auto identity = *FileIdentity::read(lookAlike);
    EXPECT_EQ(refusalText([&] {
                  DeviceRemoval::removeAVD(lookAlike, RemovalMode::permanent, identity, {}, lookAlike);
              }),
              "Não é um emulador Android reconhecido: " + lookAlike);
    // 30 is well above the 7 that the eligibility test below finds sufficient, so the number is
    // not what makes this false.
    EXPECT_FALSE(DeviceRemoval::isEligibleAVD(lookAlike, 30, lookAlike));
    EXPECT_TRUE(exists(lookAlike + "/config.ini"));
}

TEST_F(VirtualDeviceRemovalTest, ADeviceInAHomeNamedByAVariableInsideTheHomeFolderIsRemoved) {
    // This variable names the folder above the device home: devices are looked for in its avd
    // subfolder, whereas ANDROID_AVD_HOME names the device home itself.
    env_.set("ANDROID_USER_HOME", home("android-user"));
    const std::string device = makeDevice("android-user/avd", "Moved");
    EXPECT_EQ(refusalOfRemoval(device, RemovalMode::permanent), "");
    EXPECT_FALSE(exists(device));
    EXPECT_FALSE(exists(pointerOf(device)));
}

// What the removal says it freed is what du counted in the folder, less a
// file that keeps another name outside it: that one frees nothing yet.
TEST_F(VirtualDeviceRemovalTest, SnapshotsGoAndTheDeviceStays) {
    const std::string snapshots = device_ + "/snapshots";
    writeHomeFile(".android/avd/Pixel_7.avd/snapshots/default_boot/ram.bin", std::string(300'000, 'r'));
    writeHomeFile(".android/avd/Pixel_7.avd/snapshots/quick/ram.bin", std::string(200'000, 'q'));
    // A second hard link outside the snapshots. Deleting the name inside leaves the data on disk,
    // so these roughly 200,000 bytes must not be counted as freed.
    ASSERT_EQ(::link((snapshots + "/quick/ram.bin").c_str(), home("kept-ram.bin").c_str()), 0);
    // Taken before the removal, as the folder is gone afterwards. du counts allocated blocks, not
    // file lengths, so the expected number is measured and not written out.
    const auto measured = test::duBytes(snapshots);
    const auto kept = test::duBytes(home("kept-ram.bin"));
    ASSERT_TRUE(measured && kept);
    platform::RemovalTally freed;
    DeviceRemoval::removeAVDSnapshots(device_, {}, home(), freed);
    // The folder's total includes the linked file once; taking that file's blocks off leaves the
    // other files and the folders themselves.
    EXPECT_EQ(freed.bytes.load(), *measured - *kept);
    EXPECT_FALSE(exists(snapshots));
    EXPECT_TRUE(exists(home("kept-ram.bin")));
    EXPECT_TRUE(exists(device_ + "/userdata-qemu.img"));
    EXPECT_TRUE(exists(device_ + "/config.ini"));
    EXPECT_TRUE(exists(pointerOf(device_)));
    EXPECT_TRUE(platform::Trash().list().empty());
}

// A permanent deletion that stops at what this user cannot delete (a folder
// closed to it, another owner's when the tests run as root) has still deleted
// the rest: it says so with what went, counted as du counted it, and so does
// the tally it was given. Run as an ordinary user (nobody, owning the home,
// where the tests run as root): root deletes whatever the modes say.
TEST_F(VirtualDeviceRemovalTest, ADeletionStoppedPartwayCountsWhatWent) {
    struct Case {
        const char* removal;
        std::string folder;  // what is deleted
        std::function<void(platform::RemovalTally& freed)> run;
    };
    // The second case deletes a whole device of its own, so that it does not meddle with the
    // snapshots of device_ that the first case deletes.
    const std::string tablet = makeDevice(".android/avd", "Tablet");
    const Case cases[] = {
        {"boot snapshots", device_ + "/snapshots",
         [&](platform::RemovalTally& freed) {
             DeviceRemoval::removeAVDSnapshots(device_, {}, home(), freed);
         }},
        {"a virtual device", tablet,
         [&](platform::RemovalTally& freed) {
             DeviceRemoval::removeAVD(tablet, RemovalMode::permanent, *FileIdentity::read(tablet), {}, home(),
                                      &freed);
         }},
    };
    ::chmod(dir_.path().c_str(), 0755);
    // Both folders get the same two parts: default_boot, which can be deleted entirely, and
    // pinned, which will be closed.
    for (const auto& c : cases) {
        writeHomeFile(c.folder.substr(home().size() + 1) + "/default_boot/ram.bin",
                      std::string(300'000, 'r'));
        // The file keeps pinned from being empty. An empty folder could be removed by whoever may
        // write to its parent, whatever its own mode.
        writeHomeFile(c.folder.substr(home().size() + 1) + "/pinned/pinned.lock", "lock");
    }
    std::vector<std::string> closed;
    for (const auto& c : cases) closed.push_back(c.folder + "/pinned");
    // The deletion runs without root's rights, so that user must own what it is expected to
    // delete.
    if (::geteuid() == 0) {
        for (const auto& path : test::pathsBelow(dir_.path(), closed))
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    // Measured while du may still read every folder.
    std::vector<std::optional<std::int64_t>> measured;
    for (const auto& c : cases) measured.push_back(test::duBytes(c.folder));
    // Both folders are closed before either case runs, and after the measuring, because du could
    // not look into them any more.
    for (const auto& folder : closed) ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removal);
        const auto& before = measured[static_cast<std::size_t>(&c - cases)];
        ASSERT_TRUE(before.has_value());
        // The outcome comes back as a single string, so the error's count, the tally, the place
        // and the reason are packed into one line to be compared at once.
        const auto answer = test::answerUnprivileged([&]() -> std::string {
            platform::RemovalTally freed;
            try {
                c.run(freed);
            } catch (const SafetyGuard::PartialRemovalError& partial) {
                return std::to_string(partial.bytes()) + " " + std::to_string(freed.bytes.load()) + " " +
                       partial.stoppedAt() + ": " + partial.reason();
            } catch (const std::exception& error) {
                // Neither this text nor "removed" can equal the expected line, so a wrong ending
                // fails and the message shows which one it was.
                return std::string("error ") + error.what();
            }
            return "removed";
        });
        ::chmod((c.folder + "/pinned").c_str(), 0755);
        // The pinned folder was reopened just before, so that du can count what is left in it.
        const auto after = test::duBytes(c.folder);
        ASSERT_TRUE(after.has_value());
        // What is left cancels out. If du gave 520,000 before and 12,000 after, the answer has to
        // begin with "508000 508000".
        const std::string went = std::to_string(*before - *after);
        EXPECT_EQ(answer, went + " " + went + " " + c.folder + "/pinned: Permission denied");
        // Rules out agreement on a trivial number: the large file must really be among what was
        // counted.
        EXPECT_GT(*before - *after, 300'000);
        EXPECT_TRUE(exists(c.folder + "/pinned/pinned.lock"));
        EXPECT_FALSE(exists(c.folder + "/default_boot"));
    }
    // The device whose deletion stopped keeps its pointer file; the other device keeps its data.
    EXPECT_TRUE(exists(pointerOf(tablet)));
    EXPECT_TRUE(exists(device_ + "/userdata-qemu.img"));
}

TEST_F(VirtualDeviceRemovalTest, SnapshotRefusalsLeaveEverything) {
    // Target for the case in which snapshots is a link. Its file is checked after every case and
    // would vanish if the link were followed.
    const std::string outside = dir_.makeDir("outside");
    dir_.writeFile("outside/precious.txt", "not yours");
    FileUsageSnapshot holding;
    // The open file is in the device but not in its snapshots folder; use anywhere in the device
    // is enough to refuse.
    holding.openPaths = {canonicalPath(device_ + "/userdata-qemu.img")};
    FileUsageSnapshot emulating;
    // Another install place and program name than in the removal test, and outside the home, yet
    // it has to be recognised as an emulator too.
    emulating.executablePaths = {"/opt/android/emulator/emulator"};
    FileUsageSnapshot holdingWhileEmulating = holding;
    holdingWhileEmulating.executablePaths = emulating.executablePaths;

    struct Case {
        const char* check;
        std::function<std::string()> arrange;  // returns the device folder to clean
        FileUsageSnapshot usage;
        std::function<std::string(const std::string& folder)> expected;
    };
    const auto snapshotsText = [](const std::string& folder) {
        return "Pasta de snapshots não reconhecida; nada foi apagado: " + folder + "/snapshots";
    };
    const Case cases[] = {
        {"device not recognised",
         [&] {
             // The snapshots folder is intact here, so the refusal shows that the device is judged
             // as well and not just the folder to be deleted.
             EXPECT_EQ(::unlink((device_ + "/config.ini").c_str()), 0);
             return device_;
         },
         {},
         [](const std::string& folder) { return "Não é um emulador Android reconhecido: " + folder; }},
        {"snapshots folder is a link",
         [&] {
             // The real folder has to go first, since symlink fails when the name is taken.
             SafetyGuard::deleteTree(device_ + "/snapshots");
             EXPECT_EQ(::symlink(outside.c_str(), (device_ + "/snapshots").c_str()), 0);
             return device_;
         },
         {},
         snapshotsText},
        {"no snapshots folder",
         [&] {
             // A missing folder is refused like an unrecognised one instead of passing as nothing
             // to do.
             SafetyGuard::deleteTree(device_ + "/snapshots");
             return device_;
         },
         {},
         snapshotsText},
        {"device in use", [&] { return device_; }, holding,
         [](const std::string&) { return std::string("Arquivos abertos por um processo."); }},
        {"device in use while an emulator runs", [&] { return device_; }, holdingWhileEmulating,
         [](const std::string&) { return std::string("Arquivos abertos por um processo."); }},
        {"an emulator runs", [&] { return device_; }, emulating,
         [](const std::string&) {
             return std::string("Feche o emulador Android antes de limpar os snapshots.");
         }},
        {"the safety gate",
         [&] {
             // The path in the expected text ends in /snapshots: the guard judges the folder that
             // would be deleted, not the device around it.
             env_.set("ANDROID_AVD_HOME", home("Documents/avd"));
             return makeDevice("Documents/avd", "Kept");
         },
         {},
         [&](const std::string& folder) {
             return "Caminho protegido (~/Documents), não será removido: " + folder + "/snapshots";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        if (exists(home(".android"))) SafetyGuard::deleteTree(home(".android"));
        env_.unset("ANDROID_AVD_HOME");
        device_ = makeDevice(".android/avd", "Pixel_7");

        const std::string folder = c.arrange();
        // Recorded after the arrangement, because one case has no snapshots folder. The check then
        // demands the same answer as before, not that the folder exists.
        const bool hadSnapshots = exists(folder + "/snapshots");
        platform::RemovalTally freed;
        EXPECT_EQ(refusalText([&] { DeviceRemoval::removeAVDSnapshots(folder, c.usage, home(), freed); }),
                  c.expected(folder));
        // A refusal must not leave anything in the caller's tally, which would be shown as space
        // freed.
        EXPECT_EQ(freed.bytes.load(), 0);
        EXPECT_EQ(exists(folder + "/snapshots"), hadSnapshots);
        EXPECT_TRUE(exists(device_ + "/userdata-qemu.img"));
        EXPECT_TRUE(exists(outside + "/precious.txt"));
    }
}

// The analysis offers a device exactly when its removal would not refuse it
// for what it is or where it lies.
TEST_F(VirtualDeviceRemovalTest, EligibilityFollowsTheRemovalsOwnRule) {
    struct Case {
        const char* arrangement;
        std::function<std::string()> arrange;
        bool removable;
    };
    // Besides the device without configuration, the refused ones are complete devices in the wrong
    // place: outside the home, in a protected folder, in a working copy, or in a folder that is no
    // device home.
    const Case cases[] = {
        {"device in the default home", [&] { return makeDevice(".android/avd", "A"); }, true},
        {"device in a home a variable names inside the home folder",
         [&] {
             env_.set("ANDROID_AVD_HOME", home("avds"));
             return makeDevice("avds", "B");
         },
         true},
        {"device in a home a variable names outside the home folder",
         [&] {
             env_.set("ANDROID_AVD_HOME", dir_ / "external");
             dir_.writeFile("external/C.avd/config.ini", "k=v\n");
             return dir_ / "external/C.avd";
         },
         false},
        {"device in a home a variable names inside Documents",
         [&] {
             env_.set("ANDROID_AVD_HOME", home("Documents/avd"));
             return makeDevice("Documents/avd", "D");
         },
         false},
        {"device in a working copy",
         [&] {
             env_.set("ANDROID_AVD_HOME", home("Downloads/repo/avd"));
             // An empty .git folder above the device is enough to make the place a working copy.
             makeHomeDir("Downloads/repo/.git");
             return makeDevice("Downloads/repo/avd", "E");
         },
         false},
        {"device reached through a pointer file only", [&] { return makeDevice("Downloads", "F"); }, false},
        {"device without configuration",
         [&] {
             const std::string device = makeDevice(".android/avd", "G");
             EXPECT_EQ(::unlink((device + "/config.ini").c_str()), 0);
             return device;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrangement);
        // Each case uses its own device name, so the variable is all that has to be put back
        // between them.
        env_.unset("ANDROID_AVD_HOME");
        const std::string device = c.arrange();
        // These two must be false even for the removable devices: 6 is too low and a missing
        // number does not count as enough. With 7, the lowest value accepted here, the device
        // itself decides.
        EXPECT_FALSE(DeviceRemoval::isEligibleAVD(device, 6, home()));
        EXPECT_FALSE(DeviceRemoval::isEligibleAVD(device, std::nullopt, home()));
        EXPECT_EQ(DeviceRemoval::isEligibleAVD(device, 7, home()), c.removable);
        // Asked last because it really deletes the device where it is allowed to, and the
        // eligibility checks need it in place.
        EXPECT_EQ(refusalOfRemoval(device, RemovalMode::permanent).empty(), c.removable);
        EXPECT_EQ(exists(device), !c.removable);
    }
}

}  // namespace
}  // namespace tidvane
