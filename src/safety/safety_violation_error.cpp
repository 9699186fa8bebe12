/*
 * Builds the Portuguese message of a refused removal from its kind, the payload and, where known,
 * the protected place that was met, and keeps all three beside the text.
 */
#include "safety/safety_violation_error.h"

#include <string_view>

namespace tidvane {
namespace {

std::string_view prefix(SafetyViolationError::Kind kind) {
    using Kind = SafetyViolationError::Kind;
    switch (kind) {
        case Kind::protectedSystemPath:
            return "Caminho protegido do sistema, não será removido: ";
        case Kind::protectedUserDataPath:
            return "Caminho protegido, não será removido: ";
        case Kind::protectedSecurityCredentials:
            return "Arquivo de segurança protegido (Chaves SSH, GPG, tokens AWS/Cloud ou variáveis de "
                   "ambiente): ";
        case Kind::outsideCurrentUserHome:
            return "Não é permitido alterar pastas de outros usuários: ";
        case Kind::selfApplicationProtected:
            return "O Tidvane não remove a si mesmo: ";
        // No prefix here: the payload carries the whole message, such as ambiguousPathText
        // followed by the path.
        case Kind::unsafeRemoval:
            return "";
    }
    // Reached only by a value outside the cases above; the message is then the bare payload.
    return "";
}

std::string describe(SafetyViolationError::Kind kind, const std::string& payload, const std::string& place) {
    // The refusal names the protected folder it met.
    if (kind == SafetyViolationError::Kind::protectedUserDataPath && !place.empty())
        return "Caminho protegido (" + place + "), não será removido: " + payload;
    std::string text(prefix(kind));
    text += payload;
    return text;
}

}  // namespace

// The base is initialised first, so describe() reads payload and place before the moves below
// empty them.
SafetyViolationError::SafetyViolationError(Kind kind, std::string payload, std::string place)
    : std::runtime_error(describe(kind, payload, place)),
      kind_(kind),
      payload_(std::move(payload)),
      place_(std::move(place)) {}

}  // namespace tidvane
