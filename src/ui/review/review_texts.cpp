/*
 * Builds the Portuguese wording of the cleanup review out of plain values: finding and Docker
 * image rows, the hold control with its spoken alert, the destination caption and the result of a
 * run. One free-space test, isAlmostFull, drives both the preselected destination and the
 * caption's warning, so the two cannot disagree about the threshold. holdTitle and holdAlert read
 * the same input and apply the same condition before naming a byte total. summarizeOutcome works
 * after a run: it splits the rows first, then derives the headline, detail and flags from that
 * split.
 */
#include "review_texts.h"

#include "model/cleanup_preferences.h"
#include "model/finding_presentation.h"
#include "model/formatting.h"
#include "platform/date.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui::review {
namespace {

// The separator depends on the text built so far, not on the position: a leading empty part adds
// nothing, while a later empty one still gets its separator.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The order of the tests is the precedence. A finding in use whose measurement is incomplete reads
// "Leitura parcial", and one the user excluded shows that before its disposition.
std::string_view statusOf(const StorageFinding& finding) {
    if (!finding.measurement.complete) return "Leitura parcial";
    if (isExcludedByUser(finding)) return "Protegido por você";
    switch (finding.disposition) {
        case StorageDisposition::candidate:
            return "Sem uso detectado";
        case StorageDisposition::review:
            return "Exige sua revisão";
        case StorageDisposition::inUse:
            return "Em uso · bloqueado";
        case StorageDisposition::protected_:
            return "Preservado";
        // Leaves the switch for the fallback below. Without a default label, compilers can still
        // warn when a new disposition is not handled.
        case StorageDisposition::unverified:
            break;
    }
    return "Uso não verificado";
}

}  // namespace

// The optional is tested before it is read. 16'106'127'359 bytes counts as almost full,
// 16'106'127'360 does not.
bool isAlmostFull(std::optional<std::int64_t> freeBytes) {
    return freeBytes && *freeBytes >= 0 && *freeBytes < kAlmostFullBytes;
}

RemovalMode initialMode(std::optional<std::int64_t> freeBytes) {
    return isAlmostFull(freeBytes) ? RemovalMode::permanent : RemovalMode::trash;
}

std::string itemCountText(std::size_t count) {
    return countOf(static_cast<std::int64_t>(count), {"item", "itens"});
}

std::string findingSizeText(const StorageFinding& finding) {
    const std::int64_t bytes = finding.measurement.allocatedBytes;
    // The tool decides what goes when it runs: the row is the most it may free.
    if (finding.measurement.complete && finding.removal.decidedByTool()) return "até " + ByteFormatter::string(bytes);
    // A complete reading of zero bytes is a known size and is formatted here; it never becomes
    // "Desconhecido".
    if (finding.measurement.complete)
        return ByteFormatter::string(bytes) + freedSizeNote(finding.measurement);
    // Only incomplete measurements get this far, including those of items a tool removes, so what
    // was read is a lower bound and zero says nothing about the size.
    if (bytes == 0) return "Desconhecido";
    return "≥ " + ByteFormatter::string(bytes);
}

std::string findingExplanation(const StorageFinding& finding) {
    // Reviewable findings return without a status prefix; statusOf only serves the others.
    if (isReviewable(finding)) return consequence(finding);
    // The reason was written before the folder was protected: the row names
    // the protected folder it holds instead.
    if (isExcludedByUser(finding) && CleanupPreferences::excludedFolderInside(finding.url)) {
        // The prefix can still be "Leitura parcial" here, because statusOf looks at completeness
        // before the exclusion.
        return std::string(statusOf(finding)) + " · " + consequence(finding);
    }
    return std::string(statusOf(finding)) + " · " + finding.reason;
}

std::vector<std::string> findingDetailNotes(const StorageFinding& finding) {
    std::vector<std::string> notes;
    if (finding.sharedBlocks) {
        notes.emplace_back("Blocos compartilhados: o ganho de espaço real é desconhecido.");
    }
    notes.insert(notes.end(), finding.measurement.issues.begin(), finding.measurement.issues.end());
    return notes;
}

std::int64_t dockerImageBytes(const DockerImageCandidate& image) { return image.unsharedBytes(); }

std::string dockerImageName(const DockerImageCandidate& image) {
    if (!image.names.empty()) return joined(image.names, ", ");
    // The length test keeps substr from throwing on an id shorter than seven characters. An id in
    // the form "sha256:" plus hex loses that prefix; one of seven characters or fewer gives an
    // empty digest.
    const std::string digest = image.id.size() > 7 ? image.id.substr(7, 12) : std::string();
    return "Imagem sem nome · " + digest;
}

std::string dockerImageCheckboxLabel(const DockerImageCandidate& image) {
    return "Selecionar " + inventoryImageName(image);
}

// Takes for granted that no container uses the image: the container count is not read here, so
// callers must pass only unused images.
std::string dockerImageLine(const DockerImageCandidate& image) {
    std::string line = "Nenhum container usa esta imagem";
    if (image.created) line += " · criada em " + abbreviatedDate(dateTimeOf(*image.created)).toStdString();
    return line + ". Usar de novo exige baixar ou recompilar.";
}

std::string dockerGroupCountText(std::size_t selected, std::size_t total, std::int64_t bytes) {
    return std::to_string(selected) + " de " + std::to_string(total) + " · até " +
           ByteFormatter::string(bytes);
}

std::string inventoryImageName(const DockerImageCandidate& image) {
    if (!image.names.empty()) return joined(image.names, ", ");
    // substr from position 0 accepts an id of any length, so a short one is returned whole.
    return image.id.substr(0, 24);
}

std::string inventoryImageStatus(const DockerImageCandidate& image) {
    if (image.containers != 0) {
        return "Preservada: " +
               countOf(image.containers, {"container usa esta imagem, mesmo parado",
                                          "containers usam esta imagem, inclusive parados"}) +
               ".";
    }
    return "Nenhum container usa esta imagem agora.";
}

std::string holdTitle(const HoldTitleInput& input) {
    switch (input.target) {
        case TargetKind::buildCache:
            return "Segure: remover cache de builds";
        case TargetKind::images:
            return "Segure: remover " + std::to_string(input.selectedCount) +
                   (input.selectedCount == 1 ? " imagem" : " imagens");
        case TargetKind::files:
            break;
    }
    // A Trash run names a count and no size, even when totalBytes is known.
    if (input.mode == RemovalMode::trash) return "Segure para limpar " + itemCountText(input.selectedCount);
    // A size is promised only when no blocks are shared and the total is not zero. Three items
    // totalling 0 bytes read "Segure para apagar 3 itens".
    if (!input.sharesBlocks && input.totalBytes != 0) {
        return "Segure para apagar " + ByteFormatter::string(input.totalBytes);
    }
    return "Segure para apagar " + itemCountText(input.selectedCount);
}

HoldAlert holdAlert(const HoldTitleInput& input) {
    const bool one = input.selectedCount == 1;
    switch (input.target) {
        case TargetKind::buildCache:
            return {"O cache de builds sem uso há mais de 24 horas será removido pelo Docker",
                    "Remover Cache"};
        case TargetKind::images:
            return {one ? "1 imagem do Docker será removida"
                        : std::to_string(input.selectedCount) + " imagens do Docker serão removidas",
                    one ? "Remover Imagem" : "Remover Imagens"};
        case TargetKind::files:
            break;
    }
    std::string items = itemCountText(input.selectedCount);
    if (input.mode == RemovalMode::trash) {
        // Held only when something selected cannot go to the Trash.
        return {items + (one ? " será limpo" : " serão limpos") +
                    "; o que não pode ir para a Lixeira é apagado permanentemente",
                "Limpar"};
    }
    // Same condition as in holdTitle, and the two must change together. Here the size follows the
    // count instead of replacing it.
    if (!input.sharesBlocks && input.totalBytes != 0)
        items += " (" + ByteFormatter::string(input.totalBytes) + ")";
    return {items + (one ? " será apagado permanentemente" : " serão apagados permanentemente"),
            "Apagar permanentemente"};
}

DestinationCaption destinationCaption(RemovalMode mode, std::optional<std::int64_t> freeBytes,
                                      bool allRecreatable) {
    // Permanent deletion is settled first, so free space affects only the Trash captions, and
    // allRecreatable only this one.
    if (mode == RemovalMode::permanent) {
        // Personal files (large files, duplicates, leftovers) are never called recreatable.
        std::string text = "Os itens são apagados de vez e o espaço volta imediatamente.";
        if (allRecreatable) text += " Tudo aqui pode ser recriado pelo app ou pelo próximo build.";
        return {text, CaptionTone::secondary};
    }
    if (isAlmostFull(freeBytes)) {
        return {"O disco está quase cheio: itens na Lixeira continuam ocupando espaço até ela ser esvaziada.",
                CaptionTone::warning};
    }
    return {"Os itens vão para a Lixeira e só liberam espaço quando ela for esvaziada.",
            CaptionTone::secondary};
}

OutcomeSummary summarizeOutcome(const CleanupOutcome& outcome, bool trashRun, bool mixed) {
    OutcomeSummary summary;
    // The conditional picks the vector itself, so each row is copied into exactly one list. A
    // partly removed row with success set counts as confirmed.
    for (const auto& row : outcome.rows) (row.success ? summary.confirmed : summary.preserved).push_back(row);
    summary.freedBytes = freedBytesOf(outcome.rows);
    const std::size_t confirmed = summary.confirmed.size();
    const auto inPart =
        static_cast<std::int64_t>(std::count_if(summary.confirmed.begin(), summary.confirmed.end(),
                                                [](const CleanupResultRow& row) { return row.partial; }));
    // The order of these branches matters: with two confirmed rows, both partial, even a Trash run
    // reads "Removido em parte". `mixed` has no effect outside a Trash run.
    if (confirmed == 0) {
        summary.headline = "Nada foi removido";
    } else if (inPart > 0 && static_cast<std::size_t>(inPart) == confirmed) {
        // What went of it is all that was freed, and part of it is still there.
        summary.headline = "Removido em parte · " + ByteFormatter::string(summary.freedBytes) + " liberados";
    } else if (trashRun && mixed) {
        summary.headline = countOf(static_cast<std::int64_t>(confirmed), {"item limpo", "itens limpos"});
        // What a tool removed left the disk even though the rest went to the Trash.
        if (summary.freedBytes > 0) summary.headline += " · " + ByteFormatter::string(summary.freedBytes) + " liberados";
    } else if (trashRun) {
        summary.headline = countOf(static_cast<std::int64_t>(confirmed),
                                   {"item movido para a Lixeira", "itens movidos para a Lixeira"});
    } else {
        summary.headline = ByteFormatter::string(summary.freedBytes) + " liberados";
    }
    summary.detail = "Espaço livre: " + ByteFormatter::string(outcome.freeBefore) + " → " +
                     ByteFormatter::string(outcome.freeAfter);
    // Skipped when every confirmed row is partial, since the headline already says so. With one
    // partial row out of three, the headline stays the usual one and "1 item removido em parte" is
    // added here.
    if (inPart > 0 && static_cast<std::size_t>(inPart) != confirmed) {
        summary.detail += " · " + countOf(inPart, {"item removido em parte", "itens removidos em parte"});
    }
    const std::size_t preserved = summary.preserved.size();
    if (preserved > 0) {
        summary.detail +=
            " · " + countOf(static_cast<std::int64_t>(preserved), {"item preservado", "itens preservados"});
    }
    // Also true for a mixed run, but never when nothing was removed.
    summary.showsTrashHint = confirmed > 0 && trashRun;
    summary.removedInPart = inPart > 0;
    return summary;
}

}  // namespace tidvane::ui::review
