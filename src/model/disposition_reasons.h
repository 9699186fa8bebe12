#pragma once

// The reasons a location is given for its disposition, shared by the
// analysis's classification and the review of locations the user picked, so
// one location never reads two ways.

#include <string>

#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane::disposition_reason {

inline constexpr char symbolicLink[] = "Link simbólico preservado.";
inline constexpr char partialRead[] = "Leitura parcial; não considerar como vazio ou seguro.";
inline constexpr char sensitiveContent[] = "Contém projeto, repositório ou arquivo sensível.";
inline constexpr char applicationData[] =
    "Perfil, instalação ou configurações de um aplicativo; não é cache recriável.";
inline constexpr char usageUnverified[] = "A verificação de uso não foi concluída.";
inline constexpr char recentChange[] = "Modificado na última hora; pode pertencer a uma tarefa recente.";
inline constexpr char manualReview[] = "Revisão manual; tamanho não garante espaço recuperável.";

// Also the removal's refusal, so what held a place back reads the same there.
// Each names the entry where a removal would stop and says why in Linux's
// words, the entry named as every text names a place: "~/…" inside `home`.
inline std::string unremovable(const platform::UnremovableEntry& entry, const std::string& home) {
    using enum platform::RemovalObstacle;
    const std::string path = platform::homeRelativePath(entry.path, home);
    switch (entry.obstacle) {
        case stickyFolder:
            return "Não pode ser apagado por este usuário: " + path +
                   " pertence a outro usuário, numa pasta com sticky bit (chmod +t).";
        case immutable: return "Não pode ser apagado: " + path + " é imutável (chattr +i).";
        case appendOnly: return "Não pode ser apagado: " + path + " só aceita acréscimos (chattr +a).";
        case mountPoint: return "Não pode ser apagado: " + path + " é um ponto de montagem (mount).";
        case none:
        case othersFolder: break;
    }
    return "Não pode ser apagado por este usuário: " + path + " pertence a outro usuário.";
}

}  // namespace tidvane::disposition_reason
