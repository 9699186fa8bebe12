#pragma once

// The texts and small decisions of the review sheet that depend on one value
// only: a finding row's size and explanation, a Docker image's name, label and
// size, the group counts, the destination caption, the hold title and the
// outcome's headline. Pure, so the view model and its tests share them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cleanup_records.h"
#include "model/docker_inventory.h"
#include "model/storage_finding.h"

namespace tidvane::ui::review {

// Below this many free bytes (15 GiB) the disk counts as almost full.
inline constexpr std::int64_t kAlmostFullBytes = 16'106'127'360;

// A free space that was read (a full disk reads 0) strictly under 15 GiB.
// An unreadable volume (nothing, or a negative count) is unknown, never
// almost full.
bool isAlmostFull(std::optional<std::int64_t> freeBytes);
// The destination a new sheet preselects: permanent deletion only when the
// disk is known to be almost full.
RemovalMode initialMode(std::optional<std::int64_t> freeBytes);

// "1 item", "0 itens", "3 itens".
std::string itemCountText(std::size_t count);

// "4 MB"; "Desconhecido" for an incomplete read of nothing; "≥ 4 MB" for an
// incomplete read of something.
std::string findingSizeText(const StorageFinding& finding);
// What removing a reviewable finding costs; for another one its status and
// reason ("Em uso · bloqueado · <reason>").
std::string findingExplanation(const StorageFinding& finding);
// The details lines between the path and the button: the shared-blocks note,
// then the measurement's issues in order.
std::vector<std::string> findingDetailNotes(const StorageFinding& finding);

// Bytes of the image not shared with others (its full size when the shared
// figure is 0 or out of range).
std::int64_t dockerImageBytes(const DockerImageCandidate& image);
// Its tags joined with ", "; "Imagem sem nome · <12 digest characters>" untagged.
std::string dockerImageName(const DockerImageCandidate& image);
// "Selecionar <tags>" or, untagged, "Selecionar <first 24 characters of the id>".
std::string dockerImageCheckboxLabel(const DockerImageCandidate& image);
// "Nenhum container usa esta imagem[ · criada em <date>]. Usar de novo exige baixar ou recompilar."
std::string dockerImageLine(const DockerImageCandidate& image);
// "<k> de <n> · até <bytes>".
std::string dockerGroupCountText(std::size_t selected, std::size_t total, std::int64_t bytes);

// The Docker images review: the name is the tags, or the first 24 characters of the id.
std::string inventoryImageName(const DockerImageCandidate& image);
std::string inventoryImageStatus(const DockerImageCandidate& image);

enum class TargetKind { files, images, buildCache };

struct HoldTitleInput {
    TargetKind target = TargetKind::files;
    RemovalMode mode = RemovalMode::trash;
    std::size_t selectedCount = 0;
    bool sharesBlocks = false;
    std::int64_t totalBytes = 0;
};
std::string holdTitle(const HoldTitleInput& input);
// What the hold's alert names (what goes, and how) and its confirming action,
// for screen readers: the title tells to hold, which means nothing there.
struct HoldAlert {
    std::string subject;
    std::string confirmTitle;
};
HoldAlert holdAlert(const HoldTitleInput& input);

enum class CaptionTone { secondary, warning };
struct DestinationCaption {
    std::string text;
    CaptionTone tone = CaptionTone::secondary;
};
// `allRecreatable`: every selected finding has the tier safe, idle or unused.
DestinationCaption destinationCaption(RemovalMode mode, std::optional<std::int64_t> freeBytes,
                                      bool allRecreatable);

// The outcome view's derived texts.
struct OutcomeSummary {
    std::vector<CleanupResultRow> confirmed;  // in order
    std::vector<CleanupResultRow> preserved;  // in order
    std::int64_t freedBytes = 0;              // what the confirmed rows' removals measured gone
    std::string headline;
    std::string detail;
    bool showsTrashHint = false;
    bool removedInPart = false;  // some confirmed row went only in part
};
// `trashRun`: a files review sent to the Trash; `mixed`: such a run that also
// held Docker items or a simulator. What was freed is freedBytesOf the rows;
// the change in free space also counts what other programs wrote meanwhile,
// so it is shown apart, never as freed.
OutcomeSummary summarizeOutcome(const CleanupOutcome& outcome, bool trashRun, bool mixed);

}  // namespace tidvane::ui::review
