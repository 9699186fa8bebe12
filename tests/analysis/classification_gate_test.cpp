/*
 * Checks how the storage scanner turns a location and its catalog row into a finding with a
 * disposition and a reason, and how it records the places it looked at. Folders, links and file
 * times are real ones under a temporary home, while the verdict tests take their sizes from a
 * scripted worker and the last test measures for real. A verdict test makes its folders, runs the
 * scripted records through a ReadInventory session, gives that session and a usage snapshot to a
 * scanner, calls append and reads the report. The tests of probing, listing, planning and timing
 * pass a null session, because they need no sizes. Folders have to be made before append, which
 * looks at the real path as well as at the scripted size.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "analysis/analysis_test_home.h"
#include "inspection/file_usage_snapshot.h"
#include "inspection/inspection_command.h"
#include "support/byte_units.h"
#include "support/file_stamps.h"

namespace tidvane {
namespace {

using test::record;
using test::setModifiedAgo;
using std::chrono::hours;
using std::chrono::minutes;

using test::kCandidate;
using test::kReview;
// The reason texts are compared word for word, so a change of wording in the scanner has to be
// repeated here. This one is expected for a shared row that would otherwise be selectable.
constexpr const char* kChrome =
    "Cópia temporária do Chrome. Blocos podem ser compartilhados; recuperação desconhecida.";
// Expected both when the measurement reports protected content inside a location and when the
// location itself lies inside a repository.
constexpr const char* kSensitive = "Contém projeto, repositório ou arquivo sensível.";
// Expected for locations that are refused because of their path alone, whatever their row or size
// says.
constexpr const char* kApplication = "Perfil, instalação ou configurações de um aplicativo; não é cache recriável.";
using test::MiB;
// 50 × 1,048,576 bytes. A simulator row with a preserve text becomes removable at exactly this
// size and stays preserved at 52,428,799.
constexpr std::int64_t k50MiB = 52'428'800;

// The three states of the open-file check that usage() can build: finished with nothing open, not
// finished, and finished with one file open inside the location.
enum class Usage { clean, failed, heldOpen };

// Adds to the analysis home the three steps the verdict tests share: measured() fills a session,
// usage() builds the open-file snapshot, and classifier() joins both in a scanner with a fixed
// clock.
class GateTest : public test::AnalysisHomeTest {
protected:
    // Measures `records` into a session, as the analysis's batched run would.
    std::shared_ptr<ReadInventory> measured(const std::vector<SummaryRecord>& records) {
        // The worker has to be scripted before summarize() runs, as it supplies the answers for
        // the paths asked about below.
        useScriptedWorker(records);
        std::vector<std::string> paths;
        for (const auto& entry : records) paths.push_back(entry.path);
        auto session = ReadInventory::create();
        // The results stay in the session, which is why one call can serve many scanners. A
        // location without a record here is not asked for, and a scanner using this session then
        // finds it unmeasured.
        session->summarize(paths, 10, 10, 1000, control_);
        return session;
    }

    // Builds the snapshot that a check of open files would have given for one location. The
    // location matters for heldOpen alone; failed and clean ignore it.
    FileUsageSnapshot usage(Usage kind, const std::string& location) const {
        FileUsageSnapshot snapshot;
        // An issue in the snapshot is what marks the check as not concluded. With no issue and no
        // open path, the same empty snapshot means that nothing is in use.
        if (kind == Usage::failed) snapshot.issues = {std::string(FileUsageSnapshot::processesIssue)};
        if (kind == Usage::heldOpen) {
            // The path is put in canonical form because the scanner has to match it against a
            // location that may be spelled differently. The file named is the one makeOldFolder
            // puts in the folder.
            const auto open = canonicalPath(location + "/content");
            snapshot.openPaths.insert(open);
            // The owner is stored as the bare process name; the finding is expected to show it as
            // "Node.js" in blockedBy.
            snapshot.openOwners[open] = "node";
        }
        return snapshot;
    }

    // A null session is allowed and makes the scanner measure for itself if it needs a size.
    // Without a second argument the snapshot is empty, which counts as a finished check with
    // nothing open.
    IntelligentStorageScanner classifier(const std::shared_ptr<ReadInventory>& session, FileUsageSnapshot snapshot = {}) {
        IntelligentStorageScanner scanner(home(), std::move(snapshot), control_, session);
        // Replaces the clock with the fixture's, so that the age of a file does not depend on how
        // long the test has been running. This has to happen before append, which judges the age.
        scanner.now = &readingTime;
        return scanner;
    }
};

// Every rung of the ladder on its own, then the shared-blocks rule on top. Each
// row is a real folder of the home; its size is what the scripted worker says.
TEST_F(GateTest, TheFirstRungThatAppliesDecides) {
    // What a finding should hold. The defaults describe the common case: no blocking process,
    // removal as a plain file and no consequence text. Rows for in-use or tool-removed locations
    // override them.
    struct Expected {
        StorageDisposition disposition;
        std::string reason;
        std::optional<std::string> blockedBy = std::nullopt;
        RemovalMethod removal = RemovalMethod::file();
        std::optional<std::string> consequence = std::nullopt;
    };
    // One location, its row, the scripted size and the state of use. The last members have
    // defaults, so that a row names a setup step only when it needs one.
    struct Case {
        const char* name;
        std::string location;  // relative to the home
        CatalogRow row;
        // Without a value no record reaches the session, which is how the "never measured" row
        // differs from one measured with issues. Both are expected to end as unverified.
        std::optional<SummaryRecord> size;  // none: never measured
        Usage usage;
        Expected expected;
        // Runs after the location was made as an old folder with one file.
        std::function<void(const std::string&)> then = nullptr;
        // Makes the location instead.
        std::function<void(const std::string&)> instead = nullptr;
        // The sizes of the places the row sums, besides `size`.
        std::vector<SummaryRecord> moreSizes{};
    };
    // Fills the place of `then` in rows that have to reach `instead` or `moreSizes`, since the
    // members are given by position.
    const auto noChange = nullptr;
    // A complete measurement, because its issue list is empty. The two flags stand for protected
    // content and for secrets: in build output the first alone still gives a candidate, while both
    // together give a protected finding.
    const auto sized = [&](const std::string& relative, std::int64_t bytes, bool isProtected = false,
                           bool secrets = false) { return record(home(relative), bytes, {}, isProtected, secrets); };
    // The issue, not the byte count, makes this measurement incomplete. The 8192 bytes show that a
    // size above zero does not make up for a part that was not read.
    const auto partial = [&](const std::string& relative) {
        return record(home(relative), 8192, {"Leitura parcial: " + home(relative)});
    };
    // Measured with an entry inside, `inner`, that this user cannot delete
    // (by default a folder of another owner's).
    const auto holding = [&](const std::string& relative, const std::string& inner, std::int64_t bytes,
                             std::vector<std::string> issues = {},
                             platform::RemovalObstacle obstacle = platform::RemovalObstacle::othersFolder) {
        // Issues can be given as well, to show that an obstacle found inside is reported ahead of
        // the incomplete read it may have caused.
        SummaryRecord result = record(home(relative), bytes, std::move(issues));
        // The obstacle chooses the sentence of the reason, and the path names the entry in it. The
        // path is given in full here and is expected back shortened, as in ~/thumbs/x.png.
        result.unremovable = {home(relative + "/" + inner), obstacle};
        return result;
    };
    // The reason for an entry that belongs to another user. `relative` is counted from the home
    // and has to name the entry inside, not the location the row is about.
    const auto notTheUsers = [&](const std::string& relative) {
        return "Não pode ser apagado por este usuário: ~/" + relative + " pertence a outro usuário.";
    };
    // The row stands for "summed", but its size comes from two parts. Its case gives the record of
    // summed/a as `size` and that of summed/b through `moreSizes`; the obstacle is in the second
    // part, so a check of the first part alone would miss it.
    const CatalogRow summed{.title = "Partes",
                            .category = JunkCategory::userCaches,
                            .measuredParts = {home("summed/a"), home("summed/b")}};
    // Asks for nothing special, so an old, fully measured folder under it ends as a candidate
    // unless its path, content or use forbids that. The path rows rely on this: with the same row
    // and size, .var/app/org.gimp.GIMP/cache is a candidate and .var/app/org.gimp.GIMP/cache-x is
    // protected.
    const CatalogRow plain{.title = "Pasta", .category = JunkCategory::userCaches};
    // Carries both a preserve text and a removal by tool, so the size decides between them. A
    // complete measurement of at least k50MiB gives review with the tool's removal and its
    // consequence; a smaller or partly read one falls back to the preserve text, even if the
    // partial read already counted 100 MiB.
    const CatalogRow simulator{.title = "Simulador",
                               .preserve = "Preservar o simulador.",
                               .removal = RemovalMethod::simulator("UDID-1"),
                               .consequence = "O simulador será apagado."};
    // The row already asks for review, so what the shared flag shows here is the reason: kChrome
    // is expected in place of kReview.
    const CatalogRow clone{.title = "Chrome · clone", .category = JunkCategory::browserClones, .review = true,
                           .shared = true};

    // The rows follow the order of the decision, and a row with two conditions at once fixes which
    // comes first. "kept" is partly read and has a failed usage check, yet its preserve text wins;
    // "pip2" is partly read, yet the obstacle inside is what gets reported. Others come in pairs
    // on both sides of a limit, such as 59 and 61 minutes. There readLater is taken off the
    // stamp's age because the scanner's clock reads that much later: a stamp of 59 minutes less
    // readLater is 59 minutes old when judged.
    const std::vector<Case> cases = {
        {"a preserve text wins over everything after it", "kept", {.title = "Dados", .preserve = "Dados do app."},
         partial("kept"), Usage::failed, {StorageDisposition::protected_, "Dados do app."}},
        {"the location is itself a link", "link", plain, sized("link", 4096), Usage::clean,
         {StorageDisposition::protected_, "Link simbólico preservado."}, noChange,
         [&](const std::string& path) { ASSERT_EQ(::symlink(makeOldFolder("link-target").c_str(), path.c_str()), 0); }},
        {"a folder above the location is a link", "linked-parent/child", plain, sized("linked-parent/child", 4096),
         Usage::clean, {StorageDisposition::protected_, "Link simbólico preservado."}, noChange,
         [&](const std::string&) {
             // The child is made under the real name, so linked-parent/child exists once the link
             // is in place. The location itself is then an ordinary folder, and the link above it
             // is the one thing that can preserve it.
             makeOldFolder("real-parent/child");
             ASSERT_EQ(::symlink(home("real-parent").c_str(), home("linked-parent").c_str()), 0);
         }},
        {"a browser profile is an application's data, whatever a row says", ".config/chromium/Default", plain,
         sized(".config/chromium/Default", MiB), Usage::clean, {StorageDisposition::protected_, kApplication}},
        {"but its cache folder is a cache", ".config/chromium/Default/Cache", plain,
         sized(".config/chromium/Default/Cache", MiB), Usage::clean, {StorageDisposition::candidate, kCandidate}},
        {"a folder holding a Flatpak installation", ".local/share", plain, sized(".local/share", MiB),
         Usage::clean, {StorageDisposition::protected_, kApplication}},
        {"a Flatpak app's data is only for its own reviews", ".var/app/org.gimp.GIMP/config", plain,
         sized(".var/app/org.gimp.GIMP/config", MiB), Usage::clean, {StorageDisposition::protected_, kApplication}},
        {"a Flatpak app's cache is a cache", ".var/app/org.gimp.GIMP/cache", plain,
         sized(".var/app/org.gimp.GIMP/cache", MiB), Usage::clean, {StorageDisposition::candidate, kCandidate}},
        {"a Flatpak app's whole data folder", ".var/app/org.inkscape.Inkscape", plain,
         sized(".var/app/org.inkscape.Inkscape", MiB), Usage::clean, {StorageDisposition::protected_, kApplication}},
        {"an Electron cache beside its user-data folder's Local State is a cache",
         ".var/app/com.discordapp.Discord/config/discord/GPUCache", plain,
         sized(".var/app/com.discordapp.Discord/config/discord/GPUCache", MiB), Usage::clean,
         {StorageDisposition::candidate, kCandidate},
         [&](const std::string&) { dir_.writeFile("home/.var/app/com.discordapp.Discord/config/discord/Local State"); }},
        {"a folder only named like an Electron cache is data", ".var/app/org.example.Notebook/config/Notebook/Cache",
         plain, sized(".var/app/org.example.Notebook/config/Notebook/Cache", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"what else an Electron app keeps there is data",
         ".var/app/com.discordapp.Discord/config/discord/Local Storage", plain,
         sized(".var/app/com.discordapp.Discord/config/discord/Local Storage", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"a cache name right in a Flatpak's config is data", ".var/app/com.discordapp.Discord/config/Cache",
         plain,
         sized(".var/app/com.discordapp.Discord/config/Cache", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"an Electron user-data folder as a whole is data", ".var/app/com.discordapp.Discord/config/discord",
         plain,
         sized(".var/app/com.discordapp.Discord/config/discord", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"a cache name outside config is data", ".var/app/com.discordapp.Discord/data/discord/Cache", plain,
         sized(".var/app/com.discordapp.Discord/data/discord/Cache", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"OBS's logs in its Flatpak's data are logs", ".var/app/com.obsproject.Studio/config/obs-studio/logs",
         plain, sized(".var/app/com.obsproject.Studio/config/obs-studio/logs", MiB), Usage::clean,
         {StorageDisposition::candidate, kCandidate}},
        {"OBS's scenes are data", ".var/app/com.obsproject.Studio/config/obs-studio/basic", plain,
         sized(".var/app/com.obsproject.Studio/config/obs-studio/basic", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"the same folder in another app's data is data", ".var/app/org.example.Other/config/obs-studio/logs",
         plain, sized(".var/app/org.example.Other/config/obs-studio/logs", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"a folder beside the cache whose name begins alike is data", ".var/app/org.gimp.GIMP/cache-x", plain,
         sized(".var/app/org.gimp.GIMP/cache-x", MiB), Usage::clean, {StorageDisposition::protected_, kApplication}},
        {"a snap's revision folder", "snap/firefox/4173", plain, sized("snap/firefox/4173", MiB), Usage::clean,
         {StorageDisposition::protected_, kApplication}},
        {"a folder inside that this user cannot empty", "pip/http-v2", plain,
         holding("pip/http-v2", "root-owned", MiB), Usage::clean,
         {StorageDisposition::protected_, notTheUsers("pip/http-v2/root-owned")}},
        {"such a folder is named even where the read stopped short", "pip2", plain,
         holding("pip2", "a/b", MiB, {"Sem acesso: " + home("pip2/a/b/c")}), Usage::clean,
         {StorageDisposition::protected_, notTheUsers("pip2/a/b")}},
        {"another owner's file in a sticky folder inside", "npm-tmp", plain,
         holding("npm-tmp", "tmp/root.lock", MiB, {}, platform::RemovalObstacle::stickyFolder), Usage::clean,
         {StorageDisposition::protected_, "Não pode ser apagado por este usuário: ~/npm-tmp/tmp/root.lock"
                                          " pertence a outro usuário, numa pasta com sticky bit (chmod +t)."}},
        {"an immutable file inside", "thumbs", plain,
         holding("thumbs", "x.png", MiB, {}, platform::RemovalObstacle::immutable), Usage::clean,
         {StorageDisposition::protected_, "Não pode ser apagado: ~/thumbs/x.png é imutável (chattr +i)."}},
        {"an append-only file inside", "logs", plain,
         holding("logs", "audit.log", MiB, {}, platform::RemovalObstacle::appendOnly), Usage::clean,
         {StorageDisposition::protected_,
          "Não pode ser apagado: ~/logs/audit.log só aceita acréscimos (chattr +a)."}},
        {"a mount point inside, ahead of the read it stopped", "bound", plain,
         holding("bound", "docs", MiB, {"Outro volume não percorrido: " + home("bound/docs")},
                 platform::RemovalObstacle::mountPoint),
         Usage::clean,
         {StorageDisposition::protected_,
          "Não pode ser apagado: ~/bound/docs é um ponto de montagem (mount)."}},
        {"a row that sums places, one of which holds another owner's folder", "summed", summed,
         sized("summed/a", MiB), Usage::clean, {StorageDisposition::protected_, notTheUsers("summed/b/sub")},
         noChange, nullptr, {holding("summed/b", "sub", MiB)}},
        {"a tool removes with its own rights what this user cannot", "sim-foreign", simulator,
         holding("sim-foreign", "data", k50MiB), Usage::clean,
         {StorageDisposition::review, kReview, std::nullopt, RemovalMethod::simulator("UDID-1"),
          "O simulador será apagado."}},
        {"an incomplete measurement", "partial", plain, partial("partial"), Usage::clean,
         {StorageDisposition::unverified, "Leitura parcial; não considerar como vazio ou seguro."}},
        {"a location never measured", "unmeasured", plain, std::nullopt, Usage::clean,
         {StorageDisposition::unverified, "Leitura parcial; não considerar como vazio ou seguro."}},
        {"a repository inside", "holds-repo", plain, sized("holds-repo", MiB, true), Usage::clean,
         {StorageDisposition::protected_, kSensitive}},
        {"a repository inside build output may stay", "Library/Developer/Xcode/DerivedData/App-abc", plain,
         sized("Library/Developer/Xcode/DerivedData/App-abc", MiB, true), Usage::clean,
         {StorageDisposition::candidate, kCandidate}},
        {"but not a secret inside build output", "Library/Developer/Xcode/DerivedData/App-def", plain,
         sized("Library/Developer/Xcode/DerivedData/App-def", MiB, true, true), Usage::clean,
         {StorageDisposition::protected_, kSensitive}},
        {"inside a repository", "project/cache", plain, sized("project/cache", MiB), Usage::clean,
         {StorageDisposition::protected_, kSensitive},
         [&](const std::string&) { makeOldFolder("project/.git"); }},
        // The removal's gate asks git, which knows no such repository.
        {"a project artifact git cannot vouch for is refused as its removal would be", "project2/node_modules",
         {.title = "app · node_modules", .category = JunkCategory::projectArtifacts, .review = true,
          .note = "Dependências Node.js."},
         sized("project2/node_modules", 2 * MiB), Usage::clean,
         {StorageDisposition::protected_, "Projeto/worktree preservado: " + home("project2")},
         [&](const std::string&) { makeOldFolder("project2/.git"); }},
        {"a failed usage check", "usage-failed", plain, sized("usage-failed", MiB), Usage::failed,
         {StorageDisposition::unverified, "A verificação de uso não foi concluída."}},
        {"a file open inside", "held", plain, sized("held", MiB), Usage::heldOpen,
         {StorageDisposition::inUse, "Arquivos abertos por um processo.", "Node.js"}},
        {"a file inside written 59 minutes ago", "recent", plain, sized("recent", MiB), Usage::clean,
         {StorageDisposition::review, "Modificado na última hora; pode pertencer a uma tarefa recente."},
         [&](const std::string& path) { setModifiedAgo(path + "/content", minutes(59) - readLater); }},
        {"a file inside written in the future", "future", plain, sized("future", MiB), Usage::clean,
         {StorageDisposition::review, "Modificado na última hora; pode pertencer a uma tarefa recente."},
         [&](const std::string& path) { setModifiedAgo(path + "/content", -hours(1) - readLater); }},
        {"a file inside written 61 minutes ago", "settled", plain, sized("settled", MiB), Usage::clean,
         {StorageDisposition::candidate, kCandidate},
         [&](const std::string& path) { setModifiedAgo(path + "/content", minutes(61) - readLater); }},
        // Something moved in or out of it a minute ago: what it holds now was
        // not all there before.
        {"a folder of old files whose own time is a minute old", "moved", plain, sized("moved", MiB), Usage::clean,
         {StorageDisposition::review, "Modificado na última hora; pode pertencer a uma tarefa recente."},
         [&](const std::string& path) { setModifiedAgo(path, minutes(1) - readLater); }},
        {"a review row", "review", {.title = "Revisar", .category = JunkCategory::installers, .review = true},
         sized("review", MiB), Usage::clean, {StorageDisposition::review, kReview}},
        {"a note replaces the standard reason", "noted",
         {.title = "Nota", .category = JunkCategory::devCaches, .note = "Baixado de novo quando preciso."},
         sized("noted", MiB), Usage::clean, {StorageDisposition::candidate, "Baixado de novo quando preciso."}},
        {"a big simulator is removed by its tool despite its preserve text", "sim-big", simulator,
         sized("sim-big", k50MiB), Usage::clean,
         {StorageDisposition::review, kReview, std::nullopt, RemovalMethod::simulator("UDID-1"),
          "O simulador será apagado."}},
        {"a simulator one byte short of 50 MiB stays preserved", "sim-small", simulator,
         sized("sim-small", k50MiB - 1), Usage::clean, {StorageDisposition::protected_, "Preservar o simulador."}},
        {"a simulator only partly read stays preserved", "sim-partial", simulator,
         record(home("sim-partial"), 2 * k50MiB, {"Leitura parcial: " + home("sim-partial")}), Usage::clean,
         {StorageDisposition::protected_, "Preservar o simulador."}},
        {"a tool-removed location skips the content and repository rules", "repo3/sim", simulator,
         sized("repo3/sim", k50MiB, true, true), Usage::clean,
         {StorageDisposition::review, kReview, std::nullopt, RemovalMethod::simulator("UDID-1"),
          "O simulador será apagado."},
         [&](const std::string&) { makeOldFolder("repo3/.git"); }},
        {"shared blocks turn a selectable finding into review", "clone", clone, sized("clone", MiB), Usage::clean,
         {StorageDisposition::review, kChrome}},
        {"shared blocks leave an in-use finding alone", "clone-held", clone, sized("clone-held", MiB),
         Usage::heldOpen, {StorageDisposition::inUse, "Arquivos abertos por um processo.", "Node.js"}},
        {"shared blocks leave a protected finding alone", "clone-kept", {.title = "x", .preserve = "Fica.", .shared = true},
         sized("clone-kept", MiB), Usage::clean, {StorageDisposition::protected_, "Fica."}},
    };

    // First pass: build every location and collect the records. Measuring comes after it, so that
    // a single session covers the whole table.
    std::vector<SummaryRecord> sizes;
    for (const auto& c : cases) {
        const auto path = home(c.location);
        // Link cases make the location themselves, because a folder already standing at that path
        // would make symlink() fail.
        if (c.instead) {
            c.instead(path);
        } else {
            makeOldFolder(c.location);
        }
        // Runs after the folder was made old, since making it afterwards would overwrite the times
        // that the recency rows set.
        if (c.then) c.then(path);
        if (c.size) sizes.push_back(*c.size);
        // Puts in the further parts of a summed row, so that each measured part has its own record
        // in the session.
        sizes.insert(sizes.end(), c.moreSizes.begin(), c.moreSizes.end());
    }
    const auto session = measured(sizes);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = home(c.location);
        // A new scanner for each case keeps the report down to one finding and stops one row's
        // open file or failed check from reaching the next. The session is shared, as the
        // measurements do not change.
        auto scanner = classifier(session, usage(c.usage, path));
        scanner.append(path, c.row);
        ASSERT_EQ(scanner.report.findings.size(), 1u);
        const auto& finding = scanner.report.findings.front();
        // The finding keeps the path as it was offered, also where a link stands on the way.
        EXPECT_EQ(finding.url, path);
        EXPECT_EQ(finding.title, c.row.title);
        EXPECT_EQ(finding.disposition, c.expected.disposition);
        EXPECT_EQ(finding.reason, c.expected.reason);
        EXPECT_EQ(finding.blockedBy, c.expected.blockedBy);
        // Checked for protected findings too: a preserved simulator has to fall back to removal as
        // a file and must not keep the tool's method from its row.
        EXPECT_EQ(finding.removal, c.expected.removal);
        EXPECT_EQ(finding.explicitRemovalConsequence, c.expected.consequence);
        // The flag is carried over unchanged, whatever the disposition. A shared row that is in
        // use or preserved still says that its blocks are shared.
        EXPECT_EQ(finding.sharedBlocks, c.row.shared);
        // The identity is read from the disk again and compared, which ties the finding to the
        // entry that was judged.
        EXPECT_EQ(finding.identity, FileIdentity::read(path));
        // Two absent identities would compare equal above, so the presence of a value is asked for
        // separately.
        EXPECT_TRUE(finding.identity.has_value());
    }
}

// Image-based systems lay homes out as /home -> /var/home: a link on the way
// to the home is not a link inside the user's data, while one below it, or on
// the way to a place outside this home, still preserves.
TEST_F(GateTest, AHomeReachedThroughALinkIsJudgedAsAnyOther) {
    const std::string real = dir_.makeDir("system/var-home/u");
    // The target is relative and is resolved from the folder that holds the link, so system/home
    // leads to system/var-home.
    ASSERT_EQ(::symlink("var-home", (dir_ / "system/home").c_str()), 0);
    const std::string linkedHome = dir_ / "system/home/u";
    // The times are set after the file is written, because writing would renew them. Two hours is
    // beyond the one-hour limit, so recency cannot turn an expected candidate into a review.
    const auto oldFolder = [&](const std::string& relative) {
        dir_.writeFile(relative + "/content", "x");
        test::setTreeModifiedAgo(dir_ / relative, hours(2));
    };
    // Makes the folder under the real home but returns its path through the link, so that the
    // scanner is asked about the spelling its own home has.
    const auto folder = [&](const std::string& relative) {
        oldFolder("system/var-home/u/" + relative);
        return linkedHome + "/" + relative;
    };
    const std::string pip = folder(".cache/pip");
    const std::string held = folder(".cache/held");
    oldFolder("system/var-home/v/.cache/pip");
    // Another user's home, reached through the same link as ours. The link is forgiven as part of
    // the way to the scanner's own home, not for places outside it, so this folder is preserved.
    const std::string elsewhere = dir_ / "system/home/v/.cache/pip";
    folder("projects/real-cache");
    // A link below the home that is itself the location. Its target is an ordinary old folder, so
    // a scanner that followed the link would call it a candidate.
    ASSERT_EQ(::symlink("real-cache", (real + "/projects/linked-cache").c_str()), 0);
    const std::string linkedInside = linkedHome + "/projects/linked-cache";
    ASSERT_EQ(::symlink((real + "/.cache").c_str(), (real + "/cache-link").c_str()), 0);
    // This resolves to the same folder as `pip`, yet it gets a finding of its own and a different
    // verdict: the link on the way to it lies inside the home.
    const std::string belowALinkInside = linkedHome + "/cache-link/pip";

    FileUsageSnapshot snapshot;  // lsof names the open file as the system resolves it
    // The open file has its real path while the location is given through the link. The two match
    // only if the scanner resolves the location before comparing; otherwise `held` would pass as a
    // candidate.
    snapshot.openPaths.insert(real + "/.cache/held/content");
    snapshot.openOwners[real + "/.cache/held/content"] = "node";
    const std::vector<std::string> locations{pip, held, elsewhere, linkedInside, belowALinkInside};
    std::vector<SummaryRecord> sizes;
    for (const auto& location : locations) sizes.push_back(record(location, MiB));
    // Built by hand because classifier() always passes home(), and this test needs the linked
    // spelling as the scanner's home.
    IntelligentStorageScanner scanner(linkedHome, snapshot, control_, measured(sizes));
    scanner.now = &readingTime;
    for (const auto& location : locations) {
        scanner.append(location, {.title = location, .category = JunkCategory::dotCache});
    }

    // Keyed by the path of the finding, so the comparison does not depend on the order of findings
    // but still fails if one is absent, extra or under another spelling.
    std::map<std::string, std::pair<StorageDisposition, std::string>> judged;
    for (const auto& finding : scanner.report.findings) judged[finding.url] = {finding.disposition, finding.reason};
    const std::pair<StorageDisposition, std::string> link{StorageDisposition::protected_, "Link simbólico preservado."};
    EXPECT_EQ(judged, (std::map<std::string, std::pair<StorageDisposition, std::string>>{
                          {pip, {StorageDisposition::candidate, kCandidate}},
                          {held, {StorageDisposition::inUse, "Arquivos abertos por um processo."}},
                          {elsewhere, link},
                          {linkedInside, link},
                          {belowALinkInside, link},
                      }));
}

// Whatever a row asks for, a failed usage check leaves nothing selectable.
TEST_F(GateTest, AFailedUsageCheckLeavesNothingSelectable) {
    std::vector<SummaryRecord> sizes;
    // One row for each way a location could be offered: as a plain cache, for review, with shared
    // blocks, and through a tool. The last has a preserve text and shows that such a row is not
    // opened up either.
    const std::vector<CatalogRow> rows = {
        {.title = "a", .category = JunkCategory::userCaches},
        {.title = "b", .category = JunkCategory::installers, .review = true},
        {.title = "c", .category = JunkCategory::browserClones, .shared = true},
        {.title = "d", .removal = RemovalMethod::androidAVD()},
        {.title = "e", .preserve = "Fica."},
    };
    for (const auto& row : rows) {
        makeOldFolder(row.title);
        // Large enough that a tool-removed row cannot be held back for its size, so the failed
        // check is what has to stop it.
        sizes.push_back(record(home(row.title), k50MiB));
    }
    // One failed check covers all the rows. The location passed to usage() plays no part for this
    // state.
    auto scanner = classifier(measured(sizes), usage(Usage::failed, home()));
    for (const auto& row : rows) scanner.append(home(row.title), row);
    // Makes sure that each row produced a finding; with an empty report the loop below would pass
    // without checking anything.
    ASSERT_EQ(scanner.report.findings.size(), rows.size());
    for (const auto& finding : scanner.report.findings) {
        SCOPED_TRACE(finding.title);
        EXPECT_FALSE(allowsSelection(finding.disposition));
    }
}

// Which measured locations never become findings, and what each leaves behind.
TEST_F(GateTest, EmptyLocationsAndSmallBuildFoldersButBytecodeAreDropped) {
    // `check` is what the report should say about the location and `finding` what should come of
    // it. They are separate because a location that is dropped still leaves its check.
    struct Case {
        const char* name;
        std::optional<JunkCategory> category;
        SummaryRecord size;
        LocationState check;
        std::optional<StorageDisposition> finding;  // none: dropped
    };
    const auto at = [&](const char* name) { return home(name); };
    // The limit for build folders is MiB itself: 1,048,575 bytes are dropped and 1,048,576 are
    // kept. A __pycache__ of 54,272 bytes is exempt, and a small folder of another category is not
    // held to the limit. An incomplete read lifts both ways of dropping, since zero or 512 bytes
    // may then be just the part that could be read.
    const std::vector<Case> cases = {
        {"complete and empty", JunkCategory::userCaches, record(at("empty"), 0), LocationState::empty, std::nullopt},
        {"empty but partly read", JunkCategory::userCaches, record(at("empty-partial"), 0, {"sem acesso"}),
         LocationState::unknown, StorageDisposition::unverified},
        {"a build folder one byte under 1 MiB", JunkCategory::projectArtifacts, record(at("small-artifact"), MiB - 1),
         LocationState::measured, std::nullopt},
        {"a build folder of 1 MiB", JunkCategory::projectArtifacts, record(at("artifact"), MiB),
         LocationState::measured, StorageDisposition::candidate},
        // Python keeps bytecode in one small folder per package: each counts.
        {"a bytecode folder far under 1 MiB", JunkCategory::projectArtifacts, record(at("__pycache__"), 53 * 1024),
         LocationState::measured, StorageDisposition::candidate},
        {"a small build folder partly read", JunkCategory::projectArtifacts,
         record(at("small-artifact-partial"), 512, {"sem acesso"}), LocationState::unknown,
         StorageDisposition::unverified},
        {"any other small folder", JunkCategory::userCaches, record(at("small"), 512), LocationState::measured,
         StorageDisposition::candidate},
    };
    std::vector<SummaryRecord> sizes;
    for (const auto& c : cases) {
        // The folder on disk has a file in it even for the "empty" rows; that they are empty comes
        // from the scripted size alone.
        makeOldFolder(platform::lastPathComponent(c.size.path));
        sizes.push_back(c.size);
    }
    const auto session = measured(sizes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scanner each time, so that the checks, issues and findings asserted below belong
        // to this row alone.
        auto scanner = classifier(session);
        scanner.append(c.size.path, {.title = "t", .category = c.category});
        // Asked of every row, dropped or not: the check tells a location that was looked at and
        // left out from one that was not looked at.
        ASSERT_EQ(scanner.report.locationChecks.size(), 1u);
        EXPECT_EQ(scanner.report.locationChecks[0], (LocationCheck{c.size.path, c.check}));
        // The issues of the measurement reach the report unchanged, and a complete measurement
        // adds none.
        EXPECT_EQ(scanner.report.issues, c.size.issues);
        if (c.finding) {
            ASSERT_EQ(scanner.report.findings.size(), 1u);
            EXPECT_EQ(scanner.report.findings[0].disposition, *c.finding);
        } else {
            EXPECT_TRUE(scanner.report.findings.empty());
        }
    }
}

// A cache filled by tar -x moments before the analysis carries the
// archive's 2024 modification times; the change times of the unpacking say
// when it came. Read an hour after the moment before it, the cache is
// changed in the last hour, offered for review and never ticked; one made
// before that moment is not.
TEST_F(GateTest, ACacheUnpackedWithOldTimesWithinTheHourIsChangedInTheLastHour) {
    const std::string source = dir_.makeDir("archive");
    // 24 × 365 × 2 is 17,520 hours, or 730 days, far outside the last hour. If modification times
    // were all that counted, the unpacked file would look settled.
    setModifiedAgo(dir_.writeFile("archive/lib/a.so", std::string(4096, 'a')), hours(24 * 365 * 2));
    // The folder is stamped after the file was written into it, because adding an entry renews a
    // folder's modification time.
    setModifiedAgo(source + "/lib", hours(24 * 365 * 2));
    // The archive lies beside the source folder and not in it, so tar does not try to pack its own
    // output.
    const std::string archive = dir_.path() + "/cache.tar";
    ASSERT_EQ(InspectionCommand::run("/usr/bin/tar", {"-cf", archive, "-C", source, "."}, 60).exitCode, 0);
    // Both folders are made before `moment`, so unpacking is the one thing that sets them apart.
    const std::string before = makeOldFolder("before");
    const std::string unpacked = makeOldFolder("unpacked");
    const platform::Date moment = platform::now();
    // File stamps can be coarser than the clock, so without this step a file unpacked right after
    // `moment` could carry a stamp that is not later than it.
    test::letFileStampsPass(moment);
    // tar puts back the archived modification times, but the system sets the change time to the
    // present and tar cannot set that back.
    ASSERT_EQ(InspectionCommand::run("/usr/bin/tar", {"-xf", archive, "-C", unpacked}, 60).exitCode, 0);

    const auto session = measured({record(before, MiB), record(unpacked, MiB)});
    IntelligentStorageScanner scanner(home(), {}, control_, session);
    // The clock reads exactly one hour after `moment`, so the last hour begins at `moment`: what
    // was made before it falls outside and what was unpacked after it falls inside. The fixture's
    // usual clock would not put the limit between the two folders, hence the scanner built by
    // hand.
    scanner.now = [moment] { return moment + std::chrono::hours(1); };
    for (const auto& path : {before, unpacked})
        scanner.append(path, {.title = "Cache", .category = JunkCategory::userCaches});

    ASSERT_EQ(scanner.report.findings.size(), 2u);
    // The findings come in the order of the append calls, so index 0 is `before` and index 1 is
    // `unpacked`.
    EXPECT_EQ(scanner.report.findings[0].disposition, StorageDisposition::candidate);
    EXPECT_EQ(scanner.report.findings[0].reason, kCandidate);
    EXPECT_EQ(scanner.report.findings[1].disposition, StorageDisposition::review);
    EXPECT_EQ(scanner.report.findings[1].reason,
              "Modificado na última hora; pode pertencer a uma tarefa recente.");
}

// Offers one folder three times under different spellings. The scanner has to recognise them as
// one path, or the same bytes would be reported more than once.
TEST_F(GateTest, TheFirstRowOfferedForAPathWins) {
    const auto path = makeOldFolder("cache");
    auto scanner = classifier(measured({record(path, MiB)}));
    scanner.append(path, {.title = "Primeira", .category = JunkCategory::userCaches});
    // The same folder spelled another way, with other flags: nothing changes,
    // not even a check under the other spelling.
    scanner.append(path + "/", {.title = "Segunda", .category = JunkCategory::installers, .review = true});
    // A preserve text would decide against removal if this row were taken into account, so the
    // candidate below shows that a later row cannot tighten the verdict either.
    scanner.append(home("./cache"), {.title = "Terceira", .preserve = "Fica."});

    ASSERT_EQ(scanner.report.findings.size(), 1u);
    EXPECT_EQ(scanner.report.findings[0].title, "Primeira");
    EXPECT_EQ(scanner.report.findings[0].category, JunkCategory::userCaches);
    EXPECT_EQ(scanner.report.findings[0].disposition, StorageDisposition::candidate);
    // The check keeps the spelling of the first offer, and the later ones add no second entry.
    EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{path, LocationState::measured}}));
}

// With planning set, append collects rows for later instead of judging them. No session is needed,
// as nothing is measured.
TEST_F(GateTest, PlanningKeepsRowsInOrderWithoutMeasuringOrRecording) {
    const auto first = makeOldFolder("b");
    const auto second = makeOldFolder("a");
    auto scanner = classifier(nullptr);
    // Has to be set before the first append; otherwise that row would be measured and judged at
    // once.
    scanner.planning = true;
    scanner.append(first, {.title = "B", .review = true});
    scanner.append(second, {.title = "A", .note = "nota"});
    // The path is already planned, so this row is dropped and the title stays "B".
    scanner.append(first, {.title = "B de novo"});
    scanner.append(home("missing"), {.title = "ausente"});

    // Two of the four offers remain: the repeated one and the one for a path that does not exist
    // are left out. "b" comes before "a", so the plan follows the order of the offers and not the
    // names.
    ASSERT_EQ(scanner.planned.size(), 2u);
    EXPECT_EQ(scanner.planned[0].url, first);
    EXPECT_EQ(scanner.planned[0].row.title, "B");
    EXPECT_TRUE(scanner.planned[0].row.review);
    EXPECT_EQ(scanner.planned[1].url, second);
    EXPECT_EQ(scanner.planned[1].row.note, "nota");
    EXPECT_TRUE(scanner.report.findings.empty());
    // Only the probe of the missing one leaves a trace.
    EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{home("missing"), LocationState::absent}}));
}

// probe() returns whether something is at the path. It records a check when there is nothing or
// when it cannot tell, and leaves a present path to be recorded by whatever reads it next.
TEST_F(GateTest, ProbeTellsAbsentFromUnverifiable) {
    const auto file = dir_.writeFile("home/file", "x");
    // A name of 300 characters is over the usual limit of 255, so the system refuses to look it up
    // instead of answering that it is absent. Unlike a folder without permissions, this also fails
    // for a privileged user.
    const std::string tooLong = home(std::string(300, 'n'));
    struct Case {
        const char* name;
        std::string path;
        bool exists;
        std::optional<LocationState> check;
        std::vector<std::string> issues;
    };
    // A path below a regular file counts as absent, since nothing can exist there. A dangling link
    // counts as present, because the link itself is an entry even though its target is not there.
    const std::vector<Case> cases = {
        {"present", file, true, std::nullopt, {}},
        {"a dangling link is present", home("dangling"), true, std::nullopt, {}},
        {"missing", home("missing"), false, LocationState::absent, {}},
        {"below a file", file + "/child", false, LocationState::absent, {}},
        {"cannot be examined", tooLong, false, LocationState::unknown, {"Não foi possível verificar: " + tooLong}},
    };
    // The table holds just path texts, so the link can still be made here, before the first probe.
    ASSERT_EQ(::symlink(home("nowhere").c_str(), home("dangling").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scanner for each path, so an expected empty list of checks is not filled by an
        // earlier case.
        auto scanner = classifier(nullptr);
        EXPECT_EQ(scanner.probe(c.path), c.exists);
        if (c.check) {
            EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{c.path, *c.check}}));
        } else {
            EXPECT_TRUE(scanner.report.locationChecks.empty());
        }
        EXPECT_EQ(scanner.report.issues, c.issues);
    }
}

// Checks are keyed by the text of the path. Recording the same text again changes the state but
// keeps the position, so the order stays that of the first sight.
TEST_F(GateTest, RecordingAPathAgainReplacesItsCheckInPlace) {
    auto scanner = classifier(nullptr);
    scanner.recordLocation("/a", LocationState::listed);
    scanner.recordLocation("/b", LocationState::absent);
    scanner.recordLocation("/a/", LocationState::empty);  // another path text: another check
    scanner.recordLocation("/a", LocationState::unknown);
    // Four calls leave three checks: the last call changed the first entry, and "/a/" kept a
    // separate one because it is not normalised here.
    EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{"/a", LocationState::unknown},
                                                                         {"/b", LocationState::absent},
                                                                         {"/a/", LocationState::empty}}));

    // Checks put in the report by other means are found as well.
    scanner.report.locationChecks = {{"/c", LocationState::measured}, {"/b", LocationState::listed}};
    // The list was replaced as a whole just before, so "/b" has to be found in the new list and
    // changed there, while "/d" is added at the end. The earlier "/a" and "/a/" must not come
    // back.
    scanner.recordLocation("/b", LocationState::empty);
    scanner.recordLocation("/d", LocationState::absent);
    EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{"/c", LocationState::measured},
                                                                         {"/b", LocationState::empty},
                                                                         {"/d", LocationState::absent}}));
}

// children() lists one level and records the result by itself: listed, empty or absent. Its
// callers get just the paths, so these checks are what tells an empty folder from one that is not
// there.
TEST_F(GateTest, ChildrenRecordTheFolderItListed) {
    const auto full = dir_.makeDir("home/full");
    dir_.writeFile("home/full/b", "x");
    dir_.makeDir("home/full/a");
    const auto empty = dir_.makeDir("home/empty");

    auto scanner = classifier(nullptr);
    // "b" was made first but comes second, as the result is sorted. Files and folders are both
    // returned, with their full paths.
    EXPECT_EQ(scanner.children(full), (std::vector<std::string>{full + "/a", full + "/b"}));
    EXPECT_TRUE(scanner.children(empty).empty());
    EXPECT_TRUE(scanner.children(home("missing")).empty());
    EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{full, LocationState::listed},
                                                                         {empty, LocationState::empty},
                                                                         {home("missing"), LocationState::absent}}));
    // A folder that does not exist is an ordinary answer and is not reported as an issue.
    EXPECT_TRUE(scanner.report.issues.empty());

    // After a stop the same full folder gives an empty list, and the number of checks stays at
    // three. An empty result is therefore no proof of an empty folder once the control was
    // stopped.
    control_.stop();
    EXPECT_TRUE(scanner.children(full).empty());
    EXPECT_EQ(scanner.report.locationChecks.size(), 3u);
}

// Listings can be fetched before they are needed. The report must not show that, so a check
// appears when children() asks for the folder and not when the listing is made.
TEST_F(GateTest, AListingMadeAheadIsTakenOnceAndRecordedWhenAsked) {
    const auto folder = dir_.makeDir("home/listed");
    dir_.writeFile("home/listed/a", "x");
    auto scanner = classifier(nullptr);
    scanner.prefetchChildren({folder, home("missing")});
    EXPECT_TRUE(scanner.report.locationChecks.empty());

    // Written after the listing was made, so its absence from the first answer shows that the
    // prefetched listing was used.
    dir_.writeFile("home/listed/b", "x");
    EXPECT_EQ(scanner.children(folder), (std::vector<std::string>{folder + "/a"}));  // the listing made ahead
    // The prefetched listing is used up by the first call, so the second reads the folder again
    // and finds "b" as well. Keeping it longer would hide later changes.
    EXPECT_EQ(scanner.children(folder), (std::vector<std::string>{folder + "/a", folder + "/b"}));
    // A missing folder can be prefetched too, and it is recorded as absent at this call.
    EXPECT_TRUE(scanner.children(home("missing")).empty());
    EXPECT_EQ(scanner.report.locationChecks, (std::vector<LocationCheck>{{folder, LocationState::listed},
                                                                         {home("missing"), LocationState::absent}}));
}

// timed() runs the given work and adds the elapsed seconds to the total under the key, so a phase
// that runs in several pieces sums up.
TEST_F(GateTest, TimedAddsToWhatTheKeyAlreadyHolds) {
    auto scanner = classifier(nullptr);
    scanner.phaseSeconds["cat.dev"] = 100;
    bool ran = false;
    scanner.timed("cat.dev", [&](IntelligentStorageScanner& self) {
        // Compares addresses: the callback has to get this very scanner and not a copy, or
        // whatever it appended would be lost.
        ran = &self == &scanner;
        ::usleep(20'000);
    });
    EXPECT_TRUE(ran);
    // The sleep is 20,000 microseconds, or 0.02 seconds, so about 100.02 is expected; the bound
    // leaves a millisecond of slack. An overwritten total would be far below 100.
    EXPECT_GE(scanner.phaseSeconds["cat.dev"], 100.019);
    // Generous enough for a slow machine, yet it would still catch the held 100 being added a
    // second time.
    EXPECT_LT(scanner.phaseSeconds["cat.dev"], 200);
}

// Without a session the gate measures the location itself, with the real worker.
TEST_F(GateTest, WithoutASessionTheGateMeasuresOnItsOwn) {
    // An old folder with a real file in it. The worker is not scripted in this test, so the size
    // comes from the disk.
    const auto folder = makeOldFolder("standalone");
    auto scanner = classifier(nullptr);
    scanner.append(folder, {.title = "Sozinha", .category = JunkCategory::userLogs});
    ASSERT_EQ(scanner.report.findings.size(), 1u);
    EXPECT_TRUE(scanner.report.findings[0].measurement.complete);
    // The allocated size depends on the file system, so the test asks for more than zero and not
    // for an exact number.
    EXPECT_GT(scanner.report.findings[0].measurement.allocatedBytes, 0);
    // A candidate here means that the gate's own measurement passed through the same decision as
    // one taken from a session.
    EXPECT_EQ(scanner.report.findings[0].disposition, StorageDisposition::candidate);
}

}  // namespace
}  // namespace tidvane
