/*
 * Pins the Portuguese wording and the small decisions behind a cleanup review: how a finding's
 * size and status read, how Docker images are named and measured, which destination is
 * preselected, what the hold button says and how a finished run is summed up. Most tests walk a
 * table of inputs against exact strings, so a change of wording has to be made here too. The
 * finding tests share a fixture that sets one excluded folder beforehand, because the explanations
 * depend on that setting. One test leaves the tables and fills a small mounted volume, carrying a
 * real zero reading from the scanner into the destination functions.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/intelligent_storage_scanner.h"
#include "model/cleanup_preferences.h"
#include "platform/date.h"
#include "platform/user_defaults.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "ui/review/review_texts.h"

namespace tidvane::ui::review {
namespace {

// Builds a finding that nothing but its arguments can block: it has an identity and a category,
// and its path lies outside the folder the fixture excludes. Each test then spoils one property,
// so the text it gets can be put down to that property alone.
StorageFinding textsFinding(std::int64_t bytes, bool complete, StorageDisposition disposition) {
    StorageFinding f;
    f.url = "/home/u/Caches/app";
    f.title = "app";
    f.category = JunkCategory::userCaches;
    f.measurement.allocatedBytes = bytes;
    f.measurement.complete = complete;
    f.disposition = disposition;
    f.identity = FileIdentity{1, 42};
    // Most explanations below end with this text after the status and a " · ", which shows that
    // the recorded reason is carried through.
    f.reason = "Motivo registrado.";
    return f;
}

class ReviewTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is replaced before the exclusion is set. In the other order, a preference kept
        // in the standard defaults would be written to the old store and be gone from the new one.
        platform::UserDefaults::setStandard(std::make_shared<platform::InMemoryUserDefaults>());
        // Three explanation cases lean on this folder: two findings lie inside it and one,
        // "/home/u", contains it.
        CleanupPreferences::setExcludedPaths({"/home/u/Keep"});
    }
};

TEST_F(ReviewTexts, FindingSizeText) {
    struct Case {
        std::int64_t bytes;
        bool complete;
        std::string expected;
        std::optional<std::int64_t> freed = std::nullopt;  // what removing it frees
    };
    // Sizes use decimal units and a comma, so 5'000'000 bytes read "5 MB". An incomplete reading
    // is a lower bound: it gets "≥", or "Desconhecido" when nothing was counted. The freed amount
    // appears only beside a complete reading and only when it differs from the size: 1'200'000 of
    // 5'000'000 adds "libera 1,2 MB", while an equal 5'000'000 adds nothing.
    const std::vector<Case> cases = {
        {0, true, "0 MB"},
        {-5, true, "0 MB"},
        {0, false, "Desconhecido"},
        {5'000'000, true, "5 MB"},
        {5'000'000, false, "≥ 5 MB"},
        {5'000'000, true, "5 MB · libera 1,2 MB", 1'200'000},
        {5'000'000, true, "5 MB", 5'000'000},
        {5'000'000, false, "≥ 5 MB", 1'200'000},
    };
    for (const auto& c : cases) {
        StorageFinding finding = textsFinding(c.bytes, c.complete, StorageDisposition::candidate);
        // Rows that give no figure assign an empty optional here, which tests a finding whose
        // freed amount is not known.
        finding.measurement.freedBytes = c.freed;
        EXPECT_EQ(findingSizeText(finding), c.expected) << c.bytes << " " << c.complete;
    }
    // A row whose tool decides what goes when it runs: at most its size.
    struct ToolCase {
        RemovalMethod removal;
        bool complete;
        std::string expected;
    };
    // The wording follows the removal method as well as the reading. With 62'100'000 bytes fully
    // read, the image and unused-runtime methods say "até 62,1 MB". The same image method with a
    // partial reading says "≥ 62,1 MB", since a size that may still grow cannot serve as an upper
    // limit.
    const std::vector<ToolCase> toolCases = {
        {RemovalMethod::podmanImages(), true, "até 62,1 MB"},
        {RemovalMethod::flatpakUnusedRuntimes("/var/lib/flatpak", {"runtime/org.gnome.Platform/x86_64/44"}), true,
         "até 62,1 MB"},
        {RemovalMethod::podmanImages(), false, "≥ 62,1 MB"},
        // A Flatpak app goes whole: its size is what leaves.
        {RemovalMethod::flatpakApp("app/org.example.Editor/x86_64/stable", false), true, "62,1 MB"},
    };
    for (const auto& c : toolCases) {
        StorageFinding finding = textsFinding(62'100'000, c.complete, StorageDisposition::review);
        finding.removal = c.removal;
        EXPECT_EQ(findingSizeText(finding), c.expected);
    }
}

// The status ladder: incompleteness first, then the user's exclusion (only
// for selectable dispositions), then the disposition.
TEST_F(ReviewTexts, ExplanationOfAFindingThatCannotBeTicked) {
    struct Case {
        const char* name;
        StorageFinding finding;
        std::string expected;
    };
    // A candidate needs an identity to be tickable. Without one it still reads "Sem uso
    // detectado", but the recorded reason is shown in place of a removal consequence.
    auto withoutIdentity = textsFinding(10, true, StorageDisposition::candidate);
    withoutIdentity.identity.reset();
    // Two rungs of the ladder apply at once here, and the expected "Leitura parcial" proves that
    // incompleteness is tested before the disposition.
    auto incompleteInUse = textsFinding(10, false, StorageDisposition::inUse);
    // This finding and the next share a path inside the excluded folder and differ only in
    // disposition. The review one reads "Protegido por você"; the one in use keeps "Em uso ·
    // bloqueado", because it could not be selected anyway.
    auto keptReview = textsFinding(10, true, StorageDisposition::review);
    keptReview.url = "/home/u/Keep/cache";
    auto keptInUse = textsFinding(10, true, StorageDisposition::inUse);
    keptInUse.url = "/home/u/Keep/cache";
    // The exclusion also works upwards: removing "/home/u" would take "/home/u/Keep" with it. The
    // text then names the kept folder and where to change the setting, and leaves out the recorded
    // reason.
    auto holdingKept = textsFinding(10, true, StorageDisposition::candidate);
    holdingKept.url = "/home/u";
    // A missing category also keeps a review finding from being ticked, yet the status stays that
    // of its disposition.
    auto noCategory = textsFinding(10, true, StorageDisposition::review);
    noCategory.category.reset();
    const std::vector<Case> cases = {
        {"candidate without identity", withoutIdentity, "Sem uso detectado · Motivo registrado."},
        {"incomplete and in use", incompleteInUse, "Leitura parcial · Motivo registrado."},
        {"review in a never-clean folder", keptReview, "Protegido por você · Motivo registrado."},
        {"in use in a never-clean folder", keptInUse, "Em uso · bloqueado · Motivo registrado."},
        {"holding a never-clean folder", holdingKept,
         "Protegido por você · Contém /home/u/Keep, uma pasta que você pediu para nunca limpar. Mude isso em "
         "Ajustes › Limpeza."},
        {"review without category", noCategory, "Exige sua revisão · Motivo registrado."},
        {"protected", textsFinding(10, true, StorageDisposition::protected_),
         "Preservado · Motivo registrado."},
        {"unverified", textsFinding(10, true, StorageDisposition::unverified),
         "Uso não verificado · Motivo registrado."},
    };
    for (const auto& c : cases) EXPECT_EQ(findingExplanation(c.finding), c.expected) << c.name;

    // The counterpart to the table: a complete candidate with identity and category, outside the
    // excluded folder. Its explanation is the explicit consequence alone, with neither status nor
    // reason around it.
    auto selectable = textsFinding(10, true, StorageDisposition::candidate);
    selectable.explicitRemovalConsequence = "Some o histórico do app.";
    EXPECT_EQ(findingExplanation(selectable), "Some o histórico do app.");
}

TEST_F(ReviewTexts, DetailNotesNameSharedBlocksThenTheIssues) {
    auto f = textsFinding(10, false, StorageDisposition::candidate);
    // An incomplete measurement gives no note by itself; notes come from the shared-blocks flag
    // and from the recorded issues.
    EXPECT_TRUE(findingDetailNotes(f).empty());
    f.sharedBlocks = true;
    f.measurement.issues = {"Sem permissão: a", "Sem permissão: b"};
    // Order matters in this comparison: the shared-blocks note leads, and the issues follow
    // unchanged in the order they were recorded.
    EXPECT_EQ(findingDetailNotes(f),
              (std::vector<std::string>{"Blocos compartilhados: o ganho de espaço real é desconhecido.",
                                        "Sem permissão: a", "Sem permissão: b"}));
}

TEST(ReviewDockerTexts, ImageNamesLabelsAndSizes) {
    // A full digest, long enough to show where each text cuts it. The display name drops "sha256:"
    // and keeps 12 digits, while the checkbox label keeps the prefix and stops after 24 characters
    // in all.
    const std::string id = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        DockerImageCandidate image;
        std::string display;
        std::string label;
        std::int64_t bytes;
    };
    // The bytes column is the size less the shared part: 900 - 300 gives 600, and 900 - 900 gives
    // 0. A shared part of 901 is larger than the image itself, so it is disregarded and the full
    // 900 stands, not -1.
    const std::vector<Case> cases = {
        {"two tags",
         {.id = id, .names = {"app:1", "app:latest"}, .size = 900},
         "app:1, app:latest",
         "Selecionar app:1, app:latest",
         900},
        {"untagged",
         {.id = id, .size = 900},
         "Imagem sem nome · 0123456789ab",
         "Selecionar sha256:0123456789abcdef0",
         900},
        {"shared part", {.id = id, .names = {"a"}, .size = 900, .sharedSize = 300}, "a", "Selecionar a", 600},
        {"shared equals size",
         {.id = id, .names = {"a"}, .size = 900, .sharedSize = 900},
         "a",
         "Selecionar a",
         0},
        {"shared beyond size",
         {.id = id, .names = {"a"}, .size = 900, .sharedSize = 901},
         "a",
         "Selecionar a",
         900},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dockerImageName(c.image), c.display) << c.name;
        EXPECT_EQ(dockerImageCheckboxLabel(c.image), c.label) << c.name;
        EXPECT_EQ(dockerImageBytes(c.image), c.bytes) << c.name;
    }
}

TEST(ReviewDockerTexts, ImageLineAndGroupCount) {
    // With no creation date the line leaves out the "criada em" part entirely and shows no
    // placeholder.
    DockerImageCandidate image{.id = "sha256:ab", .names = {"a"}};
    EXPECT_EQ(dockerImageLine(image),
              "Nenhum container usa esta imagem. Usar de novo exige baixar ou recompilar.");
    // This instant falls in 2025 in every time zone, so looking for the year does not depend on
    // where the test runs. The day and month are left unchecked; just the text around the date is
    // fixed.
    image.created = platform::fromUnixSeconds(1'760'000'000);  // 9 Oct 2025, midday
    const std::string dated = dockerImageLine(image);
    EXPECT_TRUE(dated.starts_with("Nenhum container usa esta imagem · criada em ")) << dated;
    EXPECT_NE(dated.find("2025"), std::string::npos) << dated;
    EXPECT_TRUE(dated.ends_with(". Usar de novo exige baixar ou recompilar.")) << dated;

    // The first two numbers fill "1 de 3" in that order. With nothing chosen the size part stays,
    // as "até 0 MB".
    EXPECT_EQ(dockerGroupCountText(1, 3, 2'000'000), "1 de 3 · até 2 MB");
    EXPECT_EQ(dockerGroupCountText(0, 1, 0), "0 de 1 · até 0 MB");
}

// An inventory image's status counts the containers that keep it, in the
// singular for one.
TEST(ReviewDockerTexts, InventoryImageStatusCountsItsContainers) {
    // Three counts cover the three wordings: none, one in the singular, and two standing for any
    // plural. In Portuguese the verb changes too, "usa" to "usam", so the number cannot simply be
    // swapped.
    const struct {
        std::int64_t containers;
        const char* status;
    } cases[] = {
        {0, "Nenhum container usa esta imagem agora."},
        {1, "Preservada: 1 container usa esta imagem, mesmo parado."},
        {2, "Preservada: 2 containers usam esta imagem, inclusive parados."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inventoryImageStatus({.id = "sha256:ab", .containers = c.containers}), c.status)
            << c.containers;
    }
}

// Free space decides the preselected destination. A full disk reads 0 and
// is the most almost-full of all; only a reading that failed is unknown.
TEST(ReviewDestination, InitialModeAndCaption) {
    struct Case {
        std::optional<std::int64_t> freeBytes;
        RemovalMode mode;
    };
    // The limit is 15 × 1024³ = 16'106'127'360 bytes and belongs to the Trash side: exactly that
    // much preselects Trash, one byte less preselects permanent removal. A negative figure is
    // treated like a failed reading and also falls back to Trash, the choice that can be undone.
    const std::vector<Case> cases = {
        {16'106'127'360, RemovalMode::trash},  {16'106'127'359, RemovalMode::permanent},
        {1, RemovalMode::permanent},           {0, RemovalMode::permanent},
        {std::nullopt, RemovalMode::trash},    {-1, RemovalMode::trash},
        {500'000'000'000, RemovalMode::trash},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initialMode(c.freeBytes), c.mode)
            << (c.freeBytes ? std::to_string(*c.freeBytes) : "unread");
    }

    // The caption must use the same limit as the preselection, so the value one byte below it
    // warns as a full disk does.
    for (std::int64_t almostFull : {std::int64_t{16'106'127'359}, std::int64_t{0}}) {
        const auto caption = destinationCaption(RemovalMode::trash, almostFull, true);
        EXPECT_EQ(
            caption.text,
            "O disco está quase cheio: itens na Lixeira continuam ocupando espaço até ela ser esvaziada.");
        EXPECT_EQ(caption.tone, CaptionTone::warning);
    }
    // An unknown reading must not raise the warning, and neither must a disk holding exactly the
    // limit.
    for (std::optional<std::int64_t> neutral :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{16'106'127'360}}) {
        const auto caption = destinationCaption(RemovalMode::trash, neutral, true);
        EXPECT_EQ(caption.text, "Os itens vão para a Lixeira e só liberam espaço quando ela for esvaziada.");
        EXPECT_EQ(caption.tone, CaptionTone::secondary);
    }
    // For permanent removal the free space does not alter the text, even at 0. The last argument
    // does: true adds the sentence saying that everything listed can be recreated, false leaves it
    // out.
    EXPECT_EQ(destinationCaption(RemovalMode::permanent, 0, true).text,
              "Os itens são apagados de vez e o espaço volta imediatamente. Tudo aqui pode ser recriado pelo "
              "app ou "
              "pelo próximo build.");
    EXPECT_EQ(destinationCaption(RemovalMode::permanent, 0, false).text,
              "Os itens são apagados de vez e o espaço volta imediatamente.");
}

// A real volume with no byte left, and a path whose volume cannot be read.
TEST(ReviewDestination, AFullVolumeIsReadAsZeroAndAnUnreadableOneAsUnknown) {
    const test::TempDir dir;
    const std::string volume = dir.makeDir("full");
    // The checks inside report through the returned number: 1 for the reading, 2 for the
    // preselected mode, 3 for the caption's tone and 0 when all hold. A new check needs a number
    // of its own, distinct from kNoMountHere.
    const int outcome = test::runWithPrivateMounts([&] {
        // Mounting needs rights that a build machine may not grant, so a refusal is reported apart
        // from a failed check. The 64k limit lets a few small writes fill the volume.
        if (::mount("tidvane-full", volume.c_str(), "tmpfs", 0, "size=64k") != 0) return test::kNoMountHere;
        {
            // The inner block closes the stream before the volume is measured; the file itself
            // stays and keeps the space taken.
            std::ofstream filler(volume + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Flushing after each 4096-byte block sends it to the volume at once, so the loop
            // stops at the first write that finds no room. At most 16 such blocks fit in 64k.
            while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
            }
        }
        const auto reading = IntelligentStorageScanner::readFreeSpace(volume);
        // Comparing with an optional holding 0 tells a full volume from a failed reading, since an
        // empty optional is not equal to it.
        if (reading != std::optional<std::int64_t>{0}) return 1;
        if (initialMode(reading) != RemovalMode::permanent) return 2;
        if (destinationCaption(RemovalMode::trash, reading, true).tone != CaptionTone::warning) return 3;
        return 0;
    });
    // The skip has to come before the comparison with 0, which would otherwise turn a missing
    // permission into a failure.
    if (outcome == test::kNoMountHere) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome, 0);

    // The two readers differ on a path that does not exist: readFreeSpace returns nothing,
    // freeSpace returns 0. The preselection must be fed from the first, because a 0 would count as
    // a full disk and choose permanent removal.
    const auto unreadable = IntelligentStorageScanner::readFreeSpace(dir / "missing/folder");
    EXPECT_EQ(unreadable, std::nullopt);
    EXPECT_EQ(IntelligentStorageScanner::freeSpace(dir / "missing/folder"), 0);
    EXPECT_EQ(initialMode(unreadable), RemovalMode::trash);
}

// The title tells to hold; the alert a screen reader reads names what goes
// and how, and its button is the action.
TEST(ReviewHoldTitle, PerTargetAndMode) {
    struct Case {
        HoldTitleInput input;
        std::string title;
        std::string subject;
        std::string confirm;
    };
    // Docker targets have their own wording and ignore the size. For the other rows, Trash counts
    // items, while permanent removal promises an amount, "apagar 5 MB". It goes back to counting
    // when blocks are shared or the total is 0, as there is no figure to promise. Designated
    // initialisers must follow the order in which the fields are declared.
    const std::vector<Case> cases = {
        {{.target = TargetKind::buildCache, .selectedCount = 1},
         "Segure: remover cache de builds",
         "O cache de builds sem uso há mais de 24 horas será removido pelo Docker",
         "Remover Cache"},
        {{.target = TargetKind::images, .selectedCount = 1},
         "Segure: remover 1 imagem",
         "1 imagem do Docker será removida",
         "Remover Imagem"},
        {{.target = TargetKind::images, .selectedCount = 3},
         "Segure: remover 3 imagens",
         "3 imagens do Docker serão removidas",
         "Remover Imagens"},
        {{.mode = RemovalMode::trash, .selectedCount = 2, .totalBytes = 5'000'000},
         "Segure para limpar 2 itens",
         "2 itens serão limpos; o que não pode ir para a Lixeira é apagado permanentemente",
         "Limpar"},
        {{.mode = RemovalMode::permanent, .selectedCount = 2, .totalBytes = 5'000'000},
         "Segure para apagar 5 MB",
         "2 itens (5 MB) serão apagados permanentemente",
         "Apagar permanentemente"},
        {{.mode = RemovalMode::permanent, .selectedCount = 2, .sharesBlocks = true, .totalBytes = 5'000'000},
         "Segure para apagar 2 itens",
         "2 itens serão apagados permanentemente",
         "Apagar permanentemente"},
        {{.mode = RemovalMode::permanent, .selectedCount = 1, .totalBytes = 0},
         "Segure para apagar 1 item",
         "1 item será apagado permanentemente",
         "Apagar permanentemente"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holdTitle(c.input), c.title);
        const HoldAlert alert = holdAlert(c.input);
        EXPECT_EQ(alert.subject, c.subject) << c.title;
        EXPECT_EQ(alert.confirmTitle, c.confirm) << c.title;
    }
}

// Title and message are fixed because the summary checks do not look at them. A row left at 0
// freed bytes stands for an item that released nothing measurable, as when it moves to the Trash.
CleanupResultRow row(std::string id, bool success, std::int64_t freed = 0) {
    return {.id = std::move(id), .title = "t", .success = success, .message = "m", .freedBytes = freed};
}

TEST(ReviewOutcome, HeadlineDetailAndHint) {
    // A run refused before it began: no free-space readings and one failed row. It has to read
    // "Nada foi removido" and show no Trash hint, although it is passed as a Trash run.
    const CleanupOutcome busy{.rows = {{.id = "busy",
                                        .title = "Operação em andamento",
                                        .success = false,
                                        .message = "Aguarde a análise ou limpeza atual."}}};
    // The refused row sits between successful ones, so the checks at the end can show that
    // splitting the rows keeps their order.
    const CleanupOutcome trashOfFour{
        .rows = {row("a", true), row("p", false), row("b", true), row("c", true)},
        .freeBefore = 1'000'000,
        .freeAfter = 1'000'000};
    const CleanupOutcome one{.rows = {row("a", true)}, .freeBefore = 1'000'000, .freeAfter = 3'000'000};
    // The row's 1'500'000 differs on purpose from the 2'000'000 gained in free space, so "1,5 MB
    // liberados" can only come from the row.
    const CleanupOutcome oneFreed{.rows = {row("a", true, 1'500'000)}, .freeBefore = 1'000'000, .freeAfter = 3'000'000};
    // Free space drops by 1 MB here, yet the headline still adds the rows: 34'000'000 + 300'000
    // reads "34,3 MB".
    const CleanupOutcome fell{.rows = {row("a", true, 34'000'000), row("b", true, 300'000)},
                              .freeBefore = 9'000'000,
                              .freeAfter = 8'000'000};
    // A partial removal counts as a success and carries its own record. That record, not the
    // success flag, is what changes the wording.
    CleanupResultRow inPart = row("mod", true, 2'000'000);
    inPart.partial = PartialRemoval{.entries = 81, .bytes = 2'000'000};
    const CleanupOutcome onlyInPart{.rows = {inPart}, .freeBefore = 1'000'000, .freeAfter = 3'000'000};
    // A refused row's figure is never added, whatever it carries.
    const CleanupOutcome wholeAndInPart{.rows = {row("a", true, 500'000), inPart, row("p", false, 9'000'000)},
                                        .freeBefore = 1'000'000,
                                        .freeAfter = 3'000'000};
    // A Trash run with a tool's removal: the tool's figure left the disk.
    const CleanupOutcome trashAndPrune{.rows = {row("a", true), row("podman", true, 20'000'000)},
                                       .freeBefore = 1'000'000,
                                       .freeAfter = 21'000'000};
    struct Case {
        const char* name;
        CleanupOutcome outcome;
        bool trashRun;
        bool mixed;
        std::string headline;
        std::string detail;
        bool hint;
    };
    // The mixed flag replaces "movido para a Lixeira" with "limpo", as not everything went there.
    // The hint appears in the Trash runs that confirmed at least one item. A partly removed item
    // is counted in the detail only beside a whole one; alone, the headline already says it.
    const std::vector<Case> cases = {
        {"busy", busy, true, false, "Nada foi removido", "Espaço livre: 0 MB → 0 MB · 1 item preservado", false},
        {"trash run of 3 and 1", trashOfFour, true, false, "3 itens movidos para a Lixeira",
         "Espaço livre: 1 MB → 1 MB · 1 item preservado", true},
        {"trash run of 1", one, true, false, "1 item movido para a Lixeira", "Espaço livre: 1 MB → 3 MB", true},
        {"mixed run of 1", one, true, true, "1 item limpo", "Espaço livre: 1 MB → 3 MB", true},
        {"mixed run with a prune", trashAndPrune, true, true, "2 itens limpos · 20 MB liberados",
         "Espaço livre: 1 MB → 21 MB", true},
        // What the removals measured, not the change in free space: another
        // program may have written meanwhile, or deleted something.
        {"permanent", oneFreed, false, false, "1,5 MB liberados", "Espaço livre: 1 MB → 3 MB", false},
        {"free space fell", fell, false, false, "34,3 MB liberados", "Espaço livre: 9 MB → 8 MB", false},
        // Never "Nada foi removido" once part of an item is gone.
        {"removed only in part", onlyInPart, false, false, "Removido em parte · 2 MB liberados",
         "Espaço livre: 1 MB → 3 MB", false},
        {"one whole, one in part, one kept", wholeAndInPart, false, false, "2,5 MB liberados",
         "Espaço livre: 1 MB → 3 MB · 1 item removido em parte · 1 item preservado", false},
    };
    for (const auto& c : cases) {
        const auto summary = summarizeOutcome(c.outcome, c.trashRun, c.mixed);
        EXPECT_EQ(summary.headline, c.headline) << c.name;
        EXPECT_EQ(summary.detail, c.detail) << c.name;
        EXPECT_EQ(summary.showsTrashHint, c.hint) << c.name;
    }
    // The headline warns whenever something went only in part.
    EXPECT_TRUE(summarizeOutcome(onlyInPart, false, false).removedInPart);
    EXPECT_TRUE(summarizeOutcome(wholeAndInPart, false, false).removedInPart);
    EXPECT_FALSE(summarizeOutcome(one, false, false).removedInPart);
    const auto ordered = summarizeOutcome(trashOfFour, true, false);
    // The size is asserted first because reading index 2 of a shorter list would be undefined
    // behaviour.
    ASSERT_EQ(ordered.confirmed.size(), 3u);
    EXPECT_EQ(ordered.confirmed[2].id, "c");
    ASSERT_EQ(ordered.preserved.size(), 1u);
    EXPECT_EQ(ordered.preserved[0].id, "p");
}

}  // namespace
}  // namespace tidvane::ui::review
