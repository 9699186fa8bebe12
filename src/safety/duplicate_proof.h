#pragma once

// The proof, just before a duplicate copy is removed, that it is still
// identical to a copy that stays.

#include <string>
#include <string_view>
#include <vector>

#include "model/storage_finding.h"
#include "readcore/read_entry.h"

namespace tidvane {

inline constexpr std::string_view duplicateChangedText =
    "As cópias mudaram ou não foi possível confirmar uma cópia preservada. Busque os duplicados novamente.";
inline constexpr std::string_view duplicateChangedDuringCheckText =
    "Uma das cópias mudou durante a verificação; arquivos preservados.";

// What a proof saw: the file to remove and the kept copies that proved
// identical to it, in the order of the proof's retained copies.
struct VerifiedDuplicateProof {
    ReadEntry removed;
    std::vector<ReadEntry> retained;

    // Reads the same files once more (status only, no hashing) and throws
    // SafetyViolationError unless the file to remove and at least one kept copy
    // are unchanged since the proof.
    void validate() const;
};

// Hashes `removing` and the retained copies again through the read worker (up
// to a minute) and returns what it saw; throws SafetyViolationError unless
// `removing` still has the expected hash and at least one retained copy is a
// separate file (not a second name of the same one) with that hash.
VerifiedDuplicateProof verifyDuplicateProof(const DuplicateProof& proof, const std::string& removing);

}  // namespace tidvane
