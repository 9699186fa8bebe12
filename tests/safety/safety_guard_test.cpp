/*
 * Exercises the gate that decides whether a path may be moved to the Trash, by building a test
 * home on disk with real git repositories and symbolic links and asking about paths in it. SetUp
 * lays out that home, refusalOf turns the gate's exception into an optional, and table-driven
 * tests compare the kind, payload or full text with what the row expects. Tests that need another
 * setting change safety_, user-dirs.dirs, the git tool or the mounts before they ask, since the
 * answer depends on the state found at the call. Two plain tests need no home: one pins the
 * wording of the exception, the other how the app's own installation is found from its executable.
 */
#include "safety/safety_guard.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "support/child_process.h"
#include "git_repo.h"
#include "model/disposition_reasons.h"
#include "platform/trash.h"
#include "safety/guarded_removal.h"
#include "platform/system_tools.h"
#include "safety_test_home.h"
#include "support/fake_tool.h"

namespace tidvane {
namespace {

using Kind = SafetyViolationError::Kind;

// Builds the errors by hand, with no gate or disk involved. The payload "/x" ends every text; for
// unsafeRemoval it is the whole text, which is why later tables expect that kind's payload to
// carry a full sentence and not just a path.
TEST(SafetyViolationErrorText, IsTheCasePrefixFollowedByThePayload) {
    struct Case {
        Kind kind;
        const char* text;
        // The default lets rows leave the place out. A given place appears in parentheses, as in
        // "(~/Documentos)"; with an empty one the parentheses must vanish too, which the two
        // protectedUserDataPath rows check side by side.
        std::string place = {};
    };
    const Case cases[] = {
        {Kind::protectedSystemPath, "Caminho protegido do sistema, não será removido: /x"},
        {Kind::protectedUserDataPath, "Caminho protegido (~/Documentos), não será removido: /x", "~/Documentos"},
        {Kind::protectedUserDataPath, "Caminho protegido, não será removido: /x"},
        {Kind::protectedSecurityCredentials,
         "Arquivo de segurança protegido (Chaves SSH, GPG, tokens AWS/Cloud ou variáveis de ambiente): /x"},
        {Kind::outsideCurrentUserHome, "Não é permitido alterar pastas de outros usuários: /x"},
        {Kind::selfApplicationProtected, "O Tidvane não remove a si mesmo: /x"},
        {Kind::unsafeRemoval, "/x"},
    };
    for (const auto& c : cases) {
        SafetyViolationError error(c.kind, "/x", c.place);
        // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.place(), c.place);
        EXPECT_EQ(error.errorDescription(), c.text);
        EXPECT_EQ(error.payload(), "/x");
    }
}

// gtest builds a new fixture object and runs SetUp for each TEST_F, so a test may change safety_
// or switch tools without carrying that into the next one.
class SafetyGateTest : public test::SafetyHomeTest {
protected:
    // The refusal validateCanMoveToTrash gives, or nothing when it lets the path pass.
    std::optional<SafetyViolationError> refusalOf(const std::string& path) const {
        // Only a SafetyViolationError counts as a refusal. Another exception leaves this method
        // and makes gtest fail the test, so an unexpected error cannot pass for an answer of the
        // gate.
        try {
            SafetyGuard::validateCanMoveToTrash(path, safety_);
            return std::nullopt;
        } catch (const SafetyViolationError& error) {
            // Returned by value, because the caught exception ends with this handler while the
            // callers still read its kind, payload and text.
            return error;
        }
    }

    // The ASSERTs in here are fatal, and gtest does not run the test body after a fatal failure in
    // SetUp, so no table is judged against a home that lacks its links. Not every path in the
    // tables is created: ~/Downloads/.env.test, for one, exists only as text and must be refused
    // by its name. When adding an entry, check the tables first, since a new folder or link can
    // change which rule a row meets.
    void SetUp() override {
        writeHomeFile(".ssh/id_rsa");
        writeHomeFile("Documents/notes.txt");
        // A package.json next to node_modules makes this look like a project. The row for
        // ~/Documents/app/node_modules then shows that lying in Documents outweighs being a
        // recognised artifact.
        writeHomeFile("Documents/app/package.json", "{}");
        makeHomeDir("Documents/app/node_modules");
        makeHomeDir("Library/Caches/x");
        writeHomeFile(".local/share/keyrings/login.keyring");
        makeHomeDir("Downloads/Tidvane.app/Contents");
        makeHomeDir(".local/share/claude/versions/1.0.9");
        makeHomeDir(".local/share/claude/versions/1.0.3");
        makeHomeDir(".local/bin");
        // The launcher link points at 1.0.9, which makes that the version in use. Of two otherwise
        // equal folders, 1.0.9 must therefore be refused while 1.0.3 may go; without the link the
        // pair would no longer show that difference.
        ASSERT_EQ(
            ::symlink(home(".local/share/claude/versions/1.0.9").c_str(), home(".local/bin/claude").c_str()),
            0);
        // Both links sit in unprotected places of the home and lead to protected ones. Judged by
        // its own text, ~/etc-link would look harmless, so the expected refusal names the target,
        // "/etc", and ~/documents-link likewise gives ~/Documents.
        ASSERT_EQ(::symlink("/etc", home("etc-link").c_str()), 0);
        ASSERT_EQ(::symlink(home("Documents").c_str(), home("documents-link").c_str()), 0);
        makeHomeDir("Downloads/folder");
        // A link to an ordinary folder, for the trailing slash: "folder-link" means the link
        // itself and passes, while "folder-link/" makes the system follow it and is refused as
        // ambiguous. The real "folder/" passes, so the slash alone is no reason to refuse.
        ASSERT_EQ(::symlink(home("Downloads/folder").c_str(), home("Downloads/folder-link").c_str()), 0);
        // A Portuguese desktop's own folders.
        writeHomeFile(".config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\n"
                      "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n"
                      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                      "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");

        // ~/Projects/app: a working copy that ignores node_modules but not .next.
        makeProject("Projects/app");
        // Made after makeProject has committed, and left empty, so git tracks nothing in them. The
        // table still expects dist to be refused for not being ignored, and docs and .github to be
        // refused earlier, as project content that is no recognised artifact.
        makeHomeDir("Projects/app/dist");
        makeHomeDir("Projects/app/docs");
        makeHomeDir("Projects/app/.github");
        // A way into the project from outside ~/Projects. The row for ~/app-link/node_modules is
        // refused although ~/Projects/app/node_modules itself passes: reaching an artifact through
        // a link is not enough.
        ASSERT_EQ(::symlink(home("Projects/app").c_str(), home("app-link").c_str()), 0);
        // ~/src/tool: the same in a project root as Linux homes spell them.
        makeProject("src/tool");
        makeHomeDir("src/tool/dist");
        makeHomeDir("src/tool/docs");
        // ~/AndroidStudioProjects/Notes: the same in the folder an IDE creates projects in.
        makeProject("AndroidStudioProjects/Notes");
        // An ordinary source folder named "app", which must stay protected as project content,
        // unlike the node_modules beside it.
        makeHomeDir("AndroidStudioProjects/Notes/app");
        // ~/side/app: a working copy outside every project root.
        makeProject("side/app");
        // ~/side2: a working copy with plain folders.
        makeHomeDir("side2/notes");
        // A repository with no commit and no .gitignore. That it is a working copy is enough: the
        // refusal for ~/side2/notes names the root ~/side2, not the folder that was asked about.
        test::initRepository(home("side2"));
    }

    // Builds a small project with two artifact folders that differ only in git's view of them.
    // node_modules is ignored and so stays out of the commit; .next is not ignored and its file is
    // committed. The same pair under different parents shows whether a rule depends on the place
    // or on git.
    void makeProject(const std::string& relative) {
        writeHomeFile(relative + "/package.json", "{}");
        writeHomeFile(relative + "/.gitignore", "node_modules/\n");
        writeHomeFile(relative + "/node_modules/left-pad/index.js");
        writeHomeFile(relative + "/.next/cache/x");
        // The files have to exist before this step and the repository before commitAll, or
        // .next/cache/x would not end up versioned.
        test::initRepository(home(relative));
        test::commitAll(home(relative));
    }
};

// Checks the order of the rules as well as their results. Some rows match several rules and the
// expected kind tells which one comes first: /etc/ID_RSA lies in a system folder yet is refused as
// a credential, and ~/Projects/app/sub/../.git/objects has ambiguous text yet is refused for .git.
// Moving a rule in the gate can therefore break rows that seem to belong to another rule.
TEST_F(SafetyGateTest, TheFirstRuleThatRefusesNamesTheCaseAndThePath) {
    const std::string H = home();
    // Expected as the front part of the payload, with the path right after it; the space at the
    // end is part of the text.
    const std::string notIgnored =
        "A pasta não está no .gitignore do projeto; pode conter arquivos versionados. ";
    const std::string ambiguous = std::string(SafetyGuard::ambiguousPathText);
    const std::string trash = std::string(SafetyGuard::trashContentsText);
    // The per-user Trash folder of another volume carries the user's number, so uid 1000 gives
    // ".Trash-1000". It is built from getuid() because a fixed number would be another user's
    // folder on most machines.
    const std::string otherVolumeTrash = ".Trash-" + std::to_string(::getuid());
    // The payload is compared exactly, so it also fixes how the path is spelled in the message: ~/
    // with a trailing slash is reported without it, the .. in the .git row is resolved, but an
    // ambiguous path is repeated just as it was given.
    struct Case {
        std::string path;
        std::optional<Kind> kind;  // nothing: allowed
        std::string payload;
    };
    // Neighbouring rows mark where a rule ends. Names are matched by whole components, so
    // /usrlocal does not count as /usr. /Library/Keychains/x is a system place while
    // /Library/Caches/x is merely outside the home. Below /Applications a path ending in .app
    // passes and a plain Foo does not. Of the app's installation, libexec/tidvane belongs to the
    // app but share/other does not. Capitals make no difference for credentials, as .ENV.LOCAL and
    // .Hg show. Keep such pairs together when adding rows: one half alone would also pass with a
    // rule that is too wide or too narrow.
    const Case cases[] = {
        // Credentials and version-control folders anywhere, before anything else.
        {H + "/.ssh/id_rsa", Kind::protectedSecurityCredentials, H + "/.ssh/id_rsa"},
        {H + "/Projects/app/.ENV.LOCAL", Kind::protectedSecurityCredentials, H + "/Projects/app/.ENV.LOCAL"},
        {H + "/Downloads/.env.test", Kind::protectedSecurityCredentials, H + "/Downloads/.env.test"},
        {H + "/Projects/app/.git", Kind::protectedSecurityCredentials, H + "/Projects/app/.git"},
        {H + "/Projects/app/sub/../.git/objects", Kind::protectedSecurityCredentials,
         H + "/Projects/app/.git/objects"},
        // Paths whose text is not the place the system reaches.
        {H + "/Documents/../Downloads/x", Kind::unsafeRemoval, ambiguous + H + "/Documents/../Downloads/x"},
        {H + "/Downloads/./x", Kind::unsafeRemoval, ambiguous + H + "/Downloads/./x"},
        {H + "/Downloads/folder-link/", Kind::unsafeRemoval, ambiguous + H + "/Downloads/folder-link/"},
        {H + "/Downloads/folder/", std::nullopt, ""},
        {H + "/Downloads/folder-link", std::nullopt, ""},
        {H + "/Projects/app/.Hg/store", Kind::protectedSecurityCredentials, H + "/Projects/app/.Hg/store"},
        {"/etc/ID_RSA", Kind::protectedSecurityCredentials, "/etc/ID_RSA"},
        // The app itself.
        {H + "/Downloads/Tidvane.app/Contents", Kind::selfApplicationProtected,
         H + "/Downloads/Tidvane.app/Contents"},
        {bundle_, Kind::selfApplicationProtected, bundle_},
        {bundle_ + "/libexec/tidvane/TidvaneReadWorker", Kind::selfApplicationProtected,
         bundle_ + "/libexec/tidvane/TidvaneReadWorker"},
        {bundle_ + "/share/other", Kind::outsideCurrentUserHome, bundle_ + "/share/other"},
        // System places, then everything outside the home folder.
        {"/", Kind::protectedSystemPath, "/"},
        {"/Applications", Kind::protectedSystemPath, "/Applications"},
        {"/Users", Kind::protectedSystemPath, "/Users"},
        {"/Library", Kind::protectedSystemPath, "/Library"},
        {"/home", Kind::protectedSystemPath, "/home"},
        {"/usr/local/bin/tool", Kind::protectedSystemPath, "/usr/local/bin/tool"},
        {"/Library/Keychains/x", Kind::protectedSystemPath, "/Library/Keychains/x"},
        {"/proc/1/root", Kind::protectedSystemPath, "/proc/1/root"},
        {"/var/lib/dpkg", Kind::protectedSystemPath, "/var/lib/dpkg"},
        {"/lib64/x", Kind::protectedSystemPath, "/lib64/x"},
        {"/Library/Caches/x", Kind::outsideCurrentUserHome, "/Library/Caches/x"},
        {"/usrlocal", Kind::outsideCurrentUserHome, "/usrlocal"},
        {"/home/other/x", Kind::outsideCurrentUserHome, "/home/other/x"},
        {"/tmp/x", Kind::outsideCurrentUserHome, "/tmp/x"},
        {"relative/x", Kind::outsideCurrentUserHome, "relative/x"},
        {"/Applications/Foo.app", std::nullopt, ""},
        {"/Applications/Foo.app/Contents/Tool.app", std::nullopt, ""},
        {"/Applications/Foo", Kind::outsideCurrentUserHome, "/Applications/Foo"},
        // Our private temporary root, not the rest of the per-user folder that holds it.
        {runtime_ + "/tidvane/Tidvane-read-1", std::nullopt, ""},
        {runtime_ + "/tidvane", Kind::outsideCurrentUserHome, runtime_ + "/tidvane"},
        {runtime_ + "/bus", Kind::outsideCurrentUserHome, runtime_ + "/bus"},
        {runtime_ + "/gnupg/S.gpg-agent", Kind::outsideCurrentUserHome, runtime_ + "/gnupg/S.gpg-agent"},
        {runtime_ + "/x", Kind::outsideCurrentUserHome, runtime_ + "/x"},
        {runtime_, Kind::outsideCurrentUserHome, runtime_},
        // The home folder and its protected places.
        {H, Kind::outsideCurrentUserHome, H},
        {H + "/", Kind::outsideCurrentUserHome, H},
        {H + "/Documents", Kind::protectedUserDataPath, H + "/Documents"},
        {H + "/Documents/notes.txt", Kind::protectedUserDataPath, H + "/Documents/notes.txt"},
        {H + "/Library", Kind::protectedUserDataPath, H + "/Library"},
        {H + "/.local/share/keyrings/login.keyring", Kind::protectedUserDataPath,
         H + "/.local/share/keyrings/login.keyring"},
        {H + "/.ssh", Kind::protectedUserDataPath, H + "/.ssh"},
        {H + "/Library/Caches/x", std::nullopt, ""},
        // The app's own data and cache folders, what is in them and what holds them.
        {H + "/.cache/tidvane", Kind::selfApplicationProtected, H + "/.cache/tidvane"},
        {H + "/.cache/tidvane/tmp/Tidvane-read-1", Kind::selfApplicationProtected,
         H + "/.cache/tidvane/tmp/Tidvane-read-1"},
        {H + "/.cache", Kind::selfApplicationProtected, H + "/.cache"},
        {H + "/.cache/other", std::nullopt, ""},
        {H + "/.local/share/Tidvane/history.json", Kind::selfApplicationProtected,
         H + "/.local/share/Tidvane/history.json"},
        {H + "/.local/share/other", std::nullopt, ""},
        // The desktop's own folders by the names user-dirs.dirs gives them, and mail stores.
        {H + "/Documentos/contrato.pdf", Kind::protectedUserDataPath, H + "/Documentos/contrato.pdf"},
        {H + "/Área de trabalho", Kind::protectedUserDataPath, H + "/Área de trabalho"},
        {H + "/.thunderbird/abc.default/Mail", Kind::protectedUserDataPath,
         H + "/.thunderbird/abc.default/Mail"},
        {H + "/.local/share/evolution/mail", Kind::protectedUserDataPath, H + "/.local/share/evolution/mail"},
        {H + "/Maildir/cur", Kind::protectedUserDataPath, H + "/Maildir/cur"},
        {H + "/Downloads/x", std::nullopt, ""},
        // The Trash and everything in it: only emptying the Trash deletes there.
        {H + "/.local/share/Trash", Kind::unsafeRemoval, trash + H + "/.local/share/Trash"},
        {H + "/.local/share/Trash/files", Kind::unsafeRemoval, trash + H + "/.local/share/Trash/files"},
        {H + "/.local/share/Trash/info/a.trashinfo", Kind::unsafeRemoval,
         trash + H + "/.local/share/Trash/info/a.trashinfo"},
        {H + "/.local/share/Trash/files/a/b", Kind::unsafeRemoval,
         trash + H + "/.local/share/Trash/files/a/b"},
        {H + "/Volume/" + otherVolumeTrash + "/files/a", Kind::unsafeRemoval,
         trash + H + "/Volume/" + otherVolumeTrash + "/files/a"},
        // Project roots: only recognised artifacts, and only when git agrees.
        {H + "/Projects/app/node_modules", std::nullopt, ""},
        {H + "/Projects/app/.next", Kind::unsafeRemoval, notIgnored + H + "/Projects/app/.next"},
        {H + "/Projects", Kind::protectedUserDataPath, H + "/Projects"},
        {H + "/Projects/app/docs", Kind::protectedUserDataPath, H + "/Projects/app/docs"},
        {H + "/Projects/app/dist", Kind::unsafeRemoval, notIgnored + H + "/Projects/app/dist"},
        {H + "/Projects/app/.github", Kind::protectedUserDataPath, H + "/Projects/app/.github"},
        {H + "/Documents/app/node_modules", Kind::protectedUserDataPath, H + "/Documents/app/node_modules"},
        {H + "/src/tool/node_modules", std::nullopt, ""},
        {H + "/src/tool/.next", Kind::unsafeRemoval, notIgnored + H + "/src/tool/.next"},
        {H + "/src/tool/docs", Kind::protectedUserDataPath, H + "/src/tool/docs"},
        {H + "/src/tool/dist", Kind::unsafeRemoval, notIgnored + H + "/src/tool/dist"},
        {H + "/src", Kind::protectedUserDataPath, H + "/src"},
        {H + "/projects", Kind::protectedUserDataPath, H + "/projects"},
        {H + "/AndroidStudioProjects", Kind::protectedUserDataPath, H + "/AndroidStudioProjects"},
        {H + "/AndroidStudioProjects/Notes/app", Kind::protectedUserDataPath, H + "/AndroidStudioProjects/Notes/app"},
        {H + "/AndroidStudioProjects/Notes/node_modules", std::nullopt, ""},
        {H + "/eclipse-workspace/.metadata", Kind::protectedUserDataPath, H + "/eclipse-workspace/.metadata"},
        {H + "/repos/lib/README.md", Kind::protectedUserDataPath, H + "/repos/lib/README.md"},
        // Working copies elsewhere.
        {H + "/side/app/node_modules", std::nullopt, ""},
        {H + "/side/app/.next", Kind::unsafeRemoval, notIgnored + H + "/side/app/.next"},
        {H + "/side2/notes", Kind::unsafeRemoval, "Projeto/worktree preservado: " + H + "/side2"},
        {H + "/side2", Kind::unsafeRemoval, "Projeto/worktree preservado: " + H + "/side2"},
        // Tool version stores.
        {H + "/.local/share/claude/versions/1.0.3", std::nullopt, ""},
        {H + "/.local/share/claude/versions/1.0.9", Kind::unsafeRemoval,
         "Versão atual, recente ou não verificável de Claude CLI; preservada."},
        // Links: both the standardized and the resolved form are judged.
        {H + "/etc-link", Kind::protectedSystemPath, "/etc"},
        {H + "/documents-link", Kind::protectedUserDataPath, H + "/Documents"},
        {H + "/app-link/node_modules", Kind::unsafeRemoval,
         "Link simbólico preservado. " + H + "/Projects/app/node_modules"},
    };
    for (const auto& c : cases) {
        auto refusal = refusalOf(c.path);
        if (!c.kind) {
            // What follows << runs only when the expectation fails, that is, when a refusal
            // exists; for an allowed path the empty optional is not read.
            EXPECT_FALSE(refusal.has_value()) << c.path << " refused: " << refusal->what();
            continue;
        }
        // Fatal, because the next lines read the refusal. A path that is wrongly allowed thus ends
        // the test and leaves the later rows unchecked, while a wrong kind or payload is reported
        // and the loop goes on.
        ASSERT_TRUE(refusal.has_value()) << c.path << " was allowed";
        EXPECT_EQ(refusal->kind(), *c.kind) << c.path << ": " << refusal->what();
        EXPECT_EQ(refusal->payload(), c.payload) << c.path;
    }
}

// Browser profiles, Flatpak and snap installations, editors' settings and
// KWallet: refused themselves, inside and above; of a browser or a snap only
// the cache folders its program refills may go.
// Every refusal and hold-back reason the gate, the removal and the
// analysis give on Linux, in the words this desktop's user reads: a
// protected place is named as met ("Snap, ~/snap", "~/Documentos"), and no
// text names the other system's folders, services or machine.
TEST_F(SafetyGateTest, EveryRefusalAndHoldBackSaysWhatItMetInThisDesktopsWords) {
    const std::string& H = home_;
    // A folder below ~/snap that no longer belongs to an installed snap in this home; it must
    // still be refused under the general name "Snap, ~/snap".
    makeHomeDir("snap/removed");
    // Asks the platform for the Trash folder, so the row follows wherever that is for this user
    // and is not tied to one spelling.
    const std::string trash = platform::Trash().root();
    struct Case {
        const char* situation;
        std::string path;  // judged by the gate; empty: `text` is a fixed reason
        std::string text;
    };
    // Gives the sentence for a protected place: protectedAs("~/Projects", H + "/Projects") yields
    // "Caminho protegido (~/Projects), não será removido: " followed by the full path. The first
    // argument is the place the rule knows, the second the path asked about, and they may differ:
    // a file deep in ~/.thunderbird is reported with the place ~/.thunderbird.
    const auto protectedAs = [](const std::string& place, const std::string& path) {
        return "Caminho protegido (" + place + "), não será removido: " + path;
    };
    // Rows with a path run through the gate. Rows with an empty one hold a constant that the
    // removal or the analysis uses; for those just the vocabulary is checked, so a new reason text
    // has to be added here by hand to be covered.
    const Case cases[] = {
        {"a snap's leftover", H + "/snap/removed", protectedAs("Snap, ~/snap", H + "/snap/removed")},
        {"a browser profile", H + "/.mozilla/firefox", protectedAs("Firefox, ~/.mozilla", H + "/.mozilla/firefox")},
        {"a Chromium profile's data", H + "/.config/chromium/Default/Cookies",
         protectedAs("Chromium, ~/.config/chromium", H + "/.config/chromium/Default/Cookies")},
        {"a Flatpak installation", H + "/.local/share/flatpak/app",
         protectedAs("Flatpak, ~/.local/share/flatpak", H + "/.local/share/flatpak/app")},
        {"an editor's settings", H + "/.config/Code/User/settings.json",
         protectedAs("VS Code, ~/.config/Code/User", H + "/.config/Code/User/settings.json")},
        {"the wallet", H + "/.local/share/kwalletd", protectedAs("KWallet, ~/.local/share/kwalletd", H + "/.local/share/kwalletd")},
        {"the keyring", H + "/.local/share/keyrings/login.keyring",
         protectedAs("~/.local/share/keyrings", H + "/.local/share/keyrings/login.keyring")},
        {"a mail store", H + "/.thunderbird/abc.default/Mail", protectedAs("~/.thunderbird", H + "/.thunderbird/abc.default/Mail")},
        {"the documents by the desktop's name", H + "/Documentos/contrato.pdf",
         protectedAs("~/Documentos", H + "/Documentos/contrato.pdf")},
        {"the desktop folder", H + "/Área de trabalho", protectedAs("~/Área de trabalho", H + "/Área de trabalho")},
        {"a projects folder", H + "/Projects", protectedAs("~/Projects", H + "/Projects")},
        {"SSH keys", H + "/.ssh", protectedAs("~/.ssh", H + "/.ssh")},
        {"a credential", H + "/Downloads/id_rsa",
         "Arquivo de segurança protegido (Chaves SSH, GPG, tokens AWS/Cloud ou variáveis de ambiente): " + H +
             "/Downloads/id_rsa"},
        {"a system place", "/usr/lib/x", "Caminho protegido do sistema, não será removido: /usr/lib/x"},
        {"another user's home", "/home/other/x", "Não é permitido alterar pastas de outros usuários: /home/other/x"},
        {"the app's own data", H + "/.local/share/Tidvane", "O Tidvane não remove a si mesmo: " + H + "/.local/share/Tidvane"},
        {"the Trash", trash + "/files/a",
         "A Lixeira e o que está nela só são apagados ao esvaziar a Lixeira: " + trash + "/files/a"},
        {"an ambiguous path", H + "/Downloads/../x",
         std::string(SafetyGuard::ambiguousPathText) + H + "/Downloads/../x"},
        {"a mount that cannot be verified", "", std::string(SafetyGuard::mountUnverifiedText)},
        {"changed since the analysis", "", std::string(SafetyGuard::changedSinceScanText)},
        {"protected content or a partial reading", "", std::string(SafetyGuard::protectedContentText)},
        {"replaced during the checks", "", std::string(SafetyGuard::replacedDuringChecksText)},
        {"outside the Trash", "", std::string(SafetyGuard::outsideTrashText)},
        {"a mounted volume", "", std::string(SafetyGuard::mountedVolumeText)},
        {"a link", "", disposition_reason::symbolicLink},
        {"a partial reading", "", disposition_reason::partialRead},
        {"a repository or secret inside", "", disposition_reason::sensitiveContent},
        {"an application's data", "", disposition_reason::applicationData},
        {"an unfinished usage check", "", disposition_reason::usageUnverified},
        {"a change within the hour", "", disposition_reason::recentChange},
        {"a review", "", disposition_reason::manualReview},
    };
    // The \b on both sides limits a hit to whole words, so "Mac" is not found inside "Macro", and
    // the search respects capitals. Since the expected texts contain the path as well, a row about
    // a path below ~/Library would trip over its own folder name; such rows belong in the other
    // tables.
    const std::regex otherSystem(
        R"(\b(Finder|Mac|macOS|APFS|iCloud|CloudStorage|Keychains?|Fotos|Mensagens|Library|launchd|Spotlight)\b)");
    for (const auto& c : cases) {
        // Adds the situation to any failure in this round, which matters for the fixed texts, as
        // they have no path to recognise them by.
        SCOPED_TRACE(c.situation);
        if (!c.path.empty()) {
            const auto refusal = refusalOf(c.path);
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(std::string(refusal->what()), c.text);
        }
        // Looks at the expected text, which is enough for both sorts of row: a gate row has just
        // been compared with it, and a fixed reason is that text itself.
        EXPECT_FALSE(std::regex_search(c.text, otherSystem)) << c.text;
    }
}

// Covers one rule from both sides: folders of other programs stay, and only certain cache folders
// in them may go. Passing rows also cover what lies inside such a cache, while the folder that
// holds the cache is refused, as with Service Worker/CacheStorage and Service Worker.
TEST_F(SafetyGateTest, ApplicationsPlacesAreRefusedButForTheCachesTheirProgramsRefill) {
    const std::string H = home();
    struct Case {
        std::string relative;
        bool allowed;
    };
    // Near misses carry much of the weight here. "Caches" and ".cachex" differ from a known cache
    // name by a letter and must be refused, so names are compared whole. A "Cache" folder under
    // the unknown subfolder Other, directly under .config in a snap, or in a folder without a
    // "Local State" file is refused as well. ".config" is refused because it holds protected
    // places, although ".config/other-app" in it may go.
    const Case cases[] = {
        {".mozilla", false},
        {".mozilla/firefox", false},
        {".mozilla/firefox/abcd.default-release/cache2", false},
        {".librewolf/x.default", false},
        {".config/google-chrome", false},
        {".config/google-chrome/Default", false},
        {".config/google-chrome/Default/Login Data", false},
        {".config/google-chrome/Default/Cache", true},
        {".config/google-chrome/Default/Cache/Cache_Data/f_000001", true},
        {".config/google-chrome/Profile 1/Code Cache", true},
        {".config/google-chrome/Default/Service Worker/CacheStorage", true},
        {".config/google-chrome/Default/Service Worker", false},
        {".config/google-chrome/Default/Service Worker/Database", false},
        {".config/google-chrome/GrShaderCache", true},
        {".config/google-chrome/Default/Cookies", false},
        {".config/google-chrome/Default/Caches", false},
        {".config/google-chrome-beta/Default", false},
        {".config/google-chrome-unstable/Default", false},
        {".config/chromium/Default/GPUCache", true},
        {".config/chromium/Local State", false},
        {".config/BraveSoftware", false},
        {".config/BraveSoftware/Brave-Browser/Default", false},
        {".config/BraveSoftware/Brave-Browser/Default/DawnCache", true},
        {".config/BraveSoftware/Brave-Browser-Beta/Default/Cache", true},
        {".config/BraveSoftware/Brave-Browser-Nightly/Default/Cache", true},
        {".config/BraveSoftware/Other/Default/Cache", false},
        {".config/microsoft-edge/Default/Bookmarks", false},
        {".config/microsoft-edge-beta/Default", false},
        {".config/microsoft-edge-dev/Default", false},
        {".config/vivaldi/Default", false},
        {".config/vivaldi/Default/Cache", true},
        {".config/opera/Default", false},
        {".config", false},
        {".config/other-app", true},
        {".local/share/flatpak", false},
        {".local/share/flatpak/app/org.gimp.GIMP/x86_64/stable/active", false},
        {".local/share/flatpak/repo/objects", false},
        {"snap", false},
        {"snap/firefox", false},
        {"snap/firefox/common", false},
        {"snap/firefox/4173", false},
        {"snap/firefox/4173/.mozilla", false},
        {"snap/firefox/common/.cache", true},
        {"snap/firefox/common/.cache/mozilla", true},
        {"snap/firefox/4173/.cache", true},
        {"snap/firefox/common/.cachex", false},
        // An Electron snap's cache folders in its user-data folder, never the rest of it.
        {"snap/slack/190/.config/Slack/Cache", true},
        {"snap/slack/190/.config/Slack/Code Cache/js", true},
        {"snap/slack/190/.config/Slack/GPUCache", true},
        {"snap/slack/190/.config/Slack/DawnCache", true},
        {"snap/slack/190/.config/Slack/Local Storage", false},
        // The caches of a revision kept for a rollback go with it, never alone.
        {"snap/slack/180/.config/Slack/Cache", false},
        {"snap/slack/common/.config/Slack/Cache", false},
        // A folder merely named like a cache, in a folder that is no Chromium user-data one.
        {"snap/notes/12/.config/Notebook/Cache", false},
        {"snap/slack/190/.config/Slack/IndexedDB", false},
        {"snap/slack/190/.config/Slack", false},
        {"snap/slack/190/.config/Cache", false},
        {"snap/slack/190/.config", false},
        {"snap/slack/190/.local/Slack/Cache", false},
        {".config/Code/User", false},
        {".config/Code/User/settings.json", false},
        {".config/Code", false},
        {".config/Code/Cache", true},
        {".config/Code - OSS/User/snippets", false},
        {".config/Code - Insiders/User/settings.json", false},
        {".config/VSCodium/User", false},
        {".config/Cursor/User/keybindings.json", false},
        {".config/JetBrains/IntelliJIdea2024.1", false},
        {".local/share/kwalletd/kdewallet.kwl", false},
        {".local/share/kwalletd", false},
        // A Flatpak app's data is for the app's own reviews to offer.
        {".var/app/org.gimp.GIMP/config", true},
    };
    // Slack's user-data folder is a Chromium one: its "Local State" lies at
    // its top, in the revision in use and in the one kept for a rollback.
    for (const char* revision : {"190", "180", "common"}) {
        // All three folders get the same marker, so the revision is the one thing that sets them
        // apart. Without a marker in 180 and common, their refusals could come from the missing
        // file and would prove nothing about revisions.
        const std::string userData = H + "/snap/slack/" + revision + "/.config/Slack";
        std::filesystem::create_directories(userData);
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the gate looks for it.
        std::ofstream(userData + "/Local State") << "{}";
    }
    // The target is relative and resolves from the link's own folder, giving snap/slack/190. This
    // marks 190 as the revision in use, so its Cache passes and the one in 180 does not. The loop
    // above has to run first, since it creates the folder that holds the link.
    std::filesystem::create_directory_symlink("190", H + "/snap/slack/current");
    for (const auto& c : cases) {
        const std::string path = H + "/" + c.relative;
        auto refusal = refusalOf(path);
        if (c.allowed) {
            EXPECT_FALSE(refusal.has_value()) << path << " refused: " << refusal->what();
            continue;
        }
        ASSERT_TRUE(refusal.has_value()) << path << " was allowed";
        EXPECT_EQ(refusal->kind(), Kind::protectedUserDataPath) << path << ": " << refusal->what();
        // No row here contains a link or dots, so the payload must be the path unchanged.
        EXPECT_EQ(refusal->payload(), path);
    }
}

// The desktop's personal folders and every folder that holds one are kept,
// by the names user-dirs.dirs gives them or by their English defaults when it
// names none; what lies in Pictures, Downloads and the others may go.
TEST_F(SafetyGateTest, PersonalFoldersAndWhatHoldsThemAreKeptButNotWhatTheyHold) {
    struct Path {
        std::string relative;
        bool refused;
    };
    // A layout without userDirs gets no file at all, which differs from an empty or damaged one.
    // An empty prepare is allowed and skipped in the loop.
    struct Layout {
        const char* name;
        std::optional<std::string> userDirs;  // nothing: no user-dirs.dirs at all
        std::function<void()> prepare;        // lays out the folders beyond the defaults
        std::vector<Path> paths;
    };
    // Shared by the layouts in which no usable name is found. The personal folder itself is
    // refused and its contents pass, except in Documents, where the contents are protected as
    // well.
    const std::vector<Path> englishDefaults = {
        {"Pictures", true},
        {"Music", true},
        {"Videos", true},
        {"Downloads", true},
        {"Templates", true},
        {"Public", true},
        {"Documents/x", true},
        {"Downloads/setup.deb", false},
        {"Pictures/2023/IMG_0001.jpg", false},
        {"Videos/old.mkv", false},
        {"Music/album", false},
    };
    // The first layout puts Pictures at ~/opt/work/Imagens: that folder, opt/work and opt are
    // refused because removing any of them would take it along, but its neighbour opt/work/notes
    // and its own content férias pass. The second names just two folders, so Music must still be
    // kept under its default name. The garbled one spoils its lines in different ways: no closing
    // quote, no quotes, a relative path, spaces around the equals sign, stray bytes before the
    // name, and a name in lower case.
    const std::vector<Layout> layouts = {
        {"Portuguese names, Pictures deep in a work folder and Music through a link",
         "XDG_DESKTOP_DIR=\"$HOME/Área de trabalho\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Música\"\n"
         "XDG_PICTURES_DIR=\"$HOME/opt/work/Imagens\"\n"
         "XDG_PUBLICSHARE_DIR=\"$HOME/Público\"\n"
         "XDG_TEMPLATES_DIR=\"$HOME/Modelos\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n",
         [&] {
             makeHomeDir("opt/work/Imagens/férias");
             makeHomeDir("opt/work/notes");
             makeHomeDir("media/musica/album");
             // Music is reached through a link, so the place that really holds the songs,
             // media/musica, and its parent media must be refused too. A fatal assertion here
             // leaves only this lambda; the loop that called it would go on to judge the paths.
             ASSERT_EQ(::symlink(home("media/musica").c_str(), home("Música").c_str()), 0);
             // A second way to Pictures: the link "fotos" is refused like its target, while
             // fotos/férias is ordinary content and passes.
             ASSERT_EQ(::symlink(home("opt/work/Imagens").c_str(), home("fotos").c_str()), 0);
         },
         {
             {"Downloads", true},
             {"Música", true},
             {"media/musica", true},
             {"media", true},
             {"Vídeos", true},
             {"Modelos", true},
             {"Público", true},
             {"opt/work/Imagens", true},
             {"opt/work", true},
             {"opt", true},
             {"fotos", true},
             {"Área de trabalho/atalho.desktop", true},
             {"Documentos/contrato.pdf", true},
             {"Downloads/setup.deb", false},
             {"opt/work/Imagens/férias", false},
             {"fotos/férias", false},
             {"opt/work/notes", false},
             {"media/musica/album", false},
             {"Vídeos/2023/velho.mkv", false},
             {"Modelos/carta.odt", false},
         }},
        {"English names at places of their own, one as an absolute path",
         "XDG_DOWNLOAD_DIR=\"$HOME/data/Downloads\"\n"
         "XDG_PICTURES_DIR=\"" +
             home("data/Pictures") + "\"\n",
         [&] { makeHomeDir("data/Pictures"); },
         {
             {"data/Downloads", true},
             {"data/Pictures", true},
             {"data", true},
             {"Music", true},
             {"data/Downloads/setup.deb", false},
             {"data/Pictures/IMG_0001.jpg", false},
             {"data/other", false},
         }},
        {"no user-dirs.dirs: the English defaults", std::nullopt, nullptr, englishDefaults},
        {"garbled lines fall back to the English defaults",
         "XDG_PICTURES_DIR=\"$HOME/Imagens\n"
         "XDG_MUSIC_DIR=$HOME/Música\n"
         "XDG_VIDEOS_DIR=\"Vídeos\"\n"
         "XDG_DOWNLOAD_DIR = \"$HOME/Baixados\"\n"
         "\x01\xff\xfe XDG_TEMPLATES_DIR=\"$HOME/Modelos\"\n"
         "xdg_publicshare_dir=\"$HOME/Público\"\n",
         nullptr, englishDefaults},
        {"an unreadable user-dirs.dirs (a folder) falls back to the English defaults", std::nullopt,
         [&] { makeHomeDir(".config/user-dirs.dirs"); }, englishDefaults},
    };
    // The order in a round matters. The unlink removes the file left by SetUp or the previous
    // layout, then the new one is written, then prepare runs, which in the last layout puts a
    // folder in the file's place. The closing rmdir clears that folder and has no effect on a
    // regular file, so the results of both calls can be ignored. The rounds also rely on the gate
    // reading user-dirs.dirs again, not keeping names from an earlier one.
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ::unlink(home(".config/user-dirs.dirs").c_str());
        if (layout.userDirs) writeHomeFile(".config/user-dirs.dirs", *layout.userDirs);
        if (layout.prepare) layout.prepare();
        for (const auto& [relative, refused] : layout.paths) {
            const auto refusal = refusalOf(home(relative));
            if (!refused) {
                EXPECT_FALSE(refusal.has_value()) << relative << " refused: " << refusal->what();
                continue;
            }
            ASSERT_TRUE(refusal.has_value()) << relative << " was allowed";
            EXPECT_EQ(refusal->kind(), Kind::protectedUserDataPath) << relative << ": " << refusal->what();
        }
        ::rmdir(home(".config/user-dirs.dirs").c_str());
    }
}

// Guards the cost of a check: two forms of a path that both need git's answer must share one set
// of questions. SetUp has built the repositories before the fake git takes over, so that work is
// not in the count.
TEST_F(SafetyGateTest, AsksGitAtMostOncePerCall) {
    // Both forms of the path relate to ~/Projects, and the item lies in a working copy.
    const std::string git = test::writeFakeTool(dir_.path(), "git");
    platform::SystemTools tools;
    tools.git = git;
    // Has to be a named variable: the replacement lasts as long as this object, and an unnamed one
    // would be gone before the next line.
    platform::ScopedSystemTools scoped(tools);
    EXPECT_FALSE(refusalOf(home("Projects/app/node_modules")).has_value());
    const auto calls = test::readFakeToolCalls(git);
    // Fatal, because the lines below index the first three calls. Putting the questions once per
    // form of the path would raise the number above three.
    ASSERT_EQ(calls.size(), 3u);  // the user's ignore file, check-ignore, then ls-files
    // Looks for the argument anywhere in the call, so other options may come and go, but the order
    // of the three questions is fixed.
    EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "core.excludesFile"), calls[0].end());
    EXPECT_NE(std::find(calls[1].begin(), calls[1].end(), "check-ignore"), calls[1].end());
    EXPECT_NE(std::find(calls[2].begin(), calls[2].end(), "ls-files"), calls[2].end());
}

// Uses the second entry of the gate, where the caller names a protected place whose contents it
// may remove. The place itself and whatever lies above it stay refused.
TEST_F(SafetyGateTest, AVouchedPlaceLetsOnlyWhatLiesStrictlyInsideItPass) {
    const std::string devices = home(".android/avd");
    makeHomeDir(".android/avd/Pixel_7.avd");
    // The same folder name in another protected place: what counts is where the item lies, not
    // what it is called.
    makeHomeDir("Documents/Pixel_7.avd");
    // A key file inside the vouched place, to show that vouching lifts the protection of the place
    // but not the rule for credentials.
    writeHomeFile(".android/avd/Pixel_7.avd/id_ed25519");
    struct Case {
        std::string path;
        std::string place;
        std::optional<Kind> kind;  // nothing: passes
    };
    // The first three rows pass: a direct child, something deeper, and the same child with a slash
    // at the end of the place, which must make no difference. The others each break one condition,
    // such as a place that does not contain the path.
    const Case cases[] = {
        {home(".android/avd/Pixel_7.avd"), devices, std::nullopt},
        {home(".android/avd/Pixel_7.avd/snapshots"), devices, std::nullopt},
        {home(".android/avd/Pixel_7.avd"), devices + "/", std::nullopt},
        {devices, devices, Kind::protectedUserDataPath},
        {home(".android"), devices, Kind::protectedUserDataPath},
        {home(".android/avd/Pixel_7.avd"), home("Documents"), Kind::protectedUserDataPath},
        {home("Documents/Pixel_7.avd"), devices, Kind::protectedUserDataPath},
        // Only a protected place can be vouched for; the other rules still hold inside it.
        {home(".android/avd/Pixel_7.avd"), home(".android"), Kind::protectedUserDataPath},
        {home(".android/avd/Pixel_7.avd/id_ed25519"), devices, Kind::protectedSecurityCredentials},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a row that passes starts and ends empty, and cannot
        // inherit the refusal of the row before.
        std::optional<SafetyViolationError> refusal;
        try {
            SafetyGuard::validateCanRemoveInside(c.path, c.place, safety_);
        } catch (const SafetyViolationError& error) {
            refusal = error;
        }
        // Comparing two optionals covers both outcomes at once: an allowed row needs both sides
        // empty, a refused one needs equal kinds.
        EXPECT_EQ(refusal ? std::optional(refusal->kind()) : std::nullopt, c.kind) << c.path << " in " << c.place;
    }
    // The counterpart without a vouched place: the ordinary gate still refuses the folder that the
    // first row let through.
    EXPECT_EQ(refusalOf(home(".android/avd/Pixel_7.avd"))->kind(), Kind::protectedUserDataPath);
}

// Moves the private root away from the runtime folder. The exemption must follow
// safety_.temporaryRoot, so an item in the new root passes, while its sibling dir_ / "x" and a
// path in the runtime folder are refused like any other place outside the home.
TEST_F(SafetyGateTest, TheTemporaryExemptionCoversOnlyOurPrivateRoot) {
    safety_.temporaryRoot = dir_.makeDir("private");
    EXPECT_EQ(refusalOf("/opt/anything")->kind(), Kind::outsideCurrentUserHome);
    EXPECT_FALSE(refusalOf(dir_ / "private/Tidvane-inspection-1").has_value());
    EXPECT_EQ(refusalOf(runtime_ + "/x")->kind(), Kind::outsideCurrentUserHome);
    EXPECT_EQ(refusalOf(dir_ / "x")->kind(), Kind::outsideCurrentUserHome);
}

// Without a per-user runtime folder the private root lies in the app's own
// cache folder: only what is strictly inside the root may go.
TEST_F(SafetyGateTest, TheFallbackPrivateRootAloneOpensTheAppsCacheFolder) {
    // With this root, ~/.cache/tidvane/tmp/Tidvane-read-1 passes; the large table refuses the very
    // same path, because there the private root lies elsewhere.
    safety_.temporaryRoot = makeHomeDir(".cache/tidvane/tmp");
    EXPECT_FALSE(refusalOf(home(".cache/tidvane/tmp/Tidvane-read-1")).has_value());
    // The root itself and a neighbour of it. Both stay protected as the app's own data, so the
    // exemption opens neither the root nor the folder above it.
    for (const std::string& kept : {home(".cache/tidvane/tmp"), home(".cache/tidvane/state")}) {
        const auto refusal = refusalOf(kept);
        ASSERT_TRUE(refusal.has_value()) << kept;
        EXPECT_EQ(refusal->kind(), Kind::selfApplicationProtected) << kept;
    }
}

// /home -> /var/home: the home is reached through a link, and a path may name
// it either way; every rule holds in both forms.
TEST_F(SafetyGateTest, AHomeReachedThroughALinkIsJudgedInBothForms) {
    const std::string named = reachHomeThroughLink();
    makeHomeDir("Downloads/x");

    struct Case {
        std::string relative;
        std::optional<Kind> kind;  // nothing: allowed
    };
    // The empty relative path stands for the home folder itself. Nine rows in two spellings make
    // eighteen questions, with at least one row for allowed items, protected places, git, tool
    // versions and the Trash.
    const Case cases[] = {
        {"/Downloads/x", std::nullopt},
        {"/Projects/app/node_modules", std::nullopt},
        {"/.local/share/claude/versions/1.0.3", std::nullopt},
        {"", Kind::outsideCurrentUserHome},
        {"/Documents/notes.txt", Kind::protectedUserDataPath},
        {"/Documentos/x", Kind::protectedUserDataPath},
        {"/Projects/app/.next", Kind::unsafeRemoval},
        {"/.local/share/claude/versions/1.0.9", Kind::unsafeRemoval},
        {"/.local/share/Trash/files/a", Kind::unsafeRemoval},
    };
    for (const auto& c : cases) {
        for (const auto& form : {named, home()}) {
            const std::string path = form + c.relative;
            auto refusal = refusalOf(path);
            // Compares just the kind, since the spelling of the path in the payload is not the
            // point here.
            EXPECT_EQ(refusal ? std::optional(refusal->kind()) : std::nullopt, c.kind)
                << path << (refusal ? std::string(": ") + refusal->what() : "");
        }
    }
}

// A bind mount of ~/Documents (or ~/Music) under ~/Downloads shows them
// under another name: they are judged where they really lie. A disk mounted in the
// home has no other place and is judged where it is.
TEST_F(SafetyGateTest, APathThroughAMountBelowTheHomeIsJudgedWhereTheMountedFolderLies) {
    const std::string docs = makeHomeDir("Downloads/docs");
    const std::string disk = makeHomeDir("Downloads/disk");
    const std::string music = makeHomeDir("Downloads/music");
    // Creates the Music folder too, which must exist before it can be the source of the bind mount
    // below.
    writeHomeFile("Music/song.ogg");
    const int outcome = test::runWithPrivateMounts([&] {
        // The mount points were created above, because mount needs existing folders. For a bind
        // mount the type and data arguments are ignored, hence the null pointers. If either call
        // fails, the test is skipped and not failed, since many environments do not permit
        // mounting.
        if (::mount(home("Documents").c_str(), docs.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return test::kNoMountHere;
        }
        // Written after the tmpfs is mounted; a file put there earlier would be hidden beneath it.
        writeHomeFile("Downloads/disk/x");
        // Asked as ~/Downloads/docs/notes.txt, the refusal must name ~/Documents/notes.txt. By its
        // text alone the path would count as ordinary content of Downloads and pass.
        const auto inside = refusalOf(docs + "/notes.txt");
        if (!inside || inside->kind() != Kind::protectedUserDataPath ||
            inside->payload() != home("Documents/notes.txt"))
            return 1;
        const auto whole = refusalOf(docs);
        if (!whole || whole->kind() != Kind::protectedUserDataPath || whole->payload() != home("Documents"))
            return 2;
        // The tmpfs shows no other folder of the home, so its file is treated as content of
        // Downloads and passes.
        if (refusalOf(disk + "/x").has_value()) return 3;
        // The Music folder bound under Downloads is kept as the folder it is.
        if (::mount(home("Music").c_str(), music.c_str(), nullptr, MS_BIND, nullptr) != 0) return 4;
        const auto bound = refusalOf(music);
        if (!bound || bound->kind() != Kind::protectedUserDataPath || bound->payload() != home("Music"))
            return 5;
        // As with personal folders in general, the bound Music folder stays but a song in it may
        // go.
        return refusalOf(music + "/song.ogg").has_value() ? 6 : 0;
    });
    // Skips visibly, so a run without mounts is not counted as a pass.
    if (outcome == test::kNoMountHere) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, 0);
}

TEST_F(SafetyGateTest, FullDiskAccessIsGrantedOnLinux) { EXPECT_TRUE(SafetyGuard::hasFullDiskAccess()); }

// Lays out four kinds of installation and checks which root and which paths are taken as the app's
// own. What ends up in that list is what the gate later refuses as the app itself, so a list that
// is too wide blocks other programs' files and one that is too narrow exposes the app's.
TEST(OwnBundle, IsTheInstallPrefixOrTheBuildTree) {
    test::TempDir dir;
    dir.writeFile("usr/bin/tidvane");
    // Together with bin/tidvane this folder makes "usr" an install prefix. Removing this line
    // would turn the case into the same one as "loose".
    dir.makeDir("usr/libexec/tidvane");
    // Marks "build" as a build tree, which belongs to the app as a whole. The "loose" folder has
    // the same bin/tidvane without this file, so there just the executable's own folder counts.
    dir.writeFile("build/CMakeCache.txt");
    dir.writeFile("build/bin/tidvane");
    dir.writeFile("loose/bin/tidvane");
    dir.writeFile("Downloads/tidvane");

    using SafetyGuard::OwnBundle;
    // In a shared prefix only three paths are the app's, not the whole of usr; share/tidvane is
    // listed although it was not created here. The parentheses around OwnBundle{...} keep the
    // preprocessor from splitting the macro's arguments at the commas inside the braces.
    EXPECT_EQ(SafetyGuard::detectOwnBundle(dir / "usr/bin/tidvane"),
              (OwnBundle{dir / "usr",
                         {dir / "usr/bin/tidvane", dir / "usr/libexec/tidvane", dir / "usr/share/tidvane"}}));
    EXPECT_EQ(SafetyGuard::detectOwnBundle(dir / "build/bin/tidvane"),
              (OwnBundle{dir / "build", {dir / "build"}}));
    EXPECT_EQ(SafetyGuard::detectOwnBundle(dir / "loose/bin/tidvane"),
              (OwnBundle{dir / "loose/bin", {dir / "loose/bin"}}));
    EXPECT_EQ(SafetyGuard::detectOwnBundle(dir / "Downloads/tidvane"),
              (OwnBundle{dir / "Downloads", {dir / "Downloads"}}));
    // An unknown executable path must give an empty result, not a root made up from the current
    // folder.
    EXPECT_EQ(SafetyGuard::detectOwnBundle(""), OwnBundle{});
}

}  // namespace
}  // namespace tidvane
