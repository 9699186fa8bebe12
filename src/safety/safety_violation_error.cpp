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
            return "Caminho protegido (Documentos, Chaves, Fotos, Mail, Mensagens, CloudStorage ou iCloud), "
                   "não "
                   "será removido: ";
        case Kind::protectedSecurityCredentials:
            return "Arquivo de segurança protegido (Chaves SSH, GPG, tokens AWS/Cloud ou variáveis de "
                   "ambiente): ";
        case Kind::outsideCurrentUserHome:
            return "Não é permitido alterar pastas de outros usuários: ";
        case Kind::selfApplicationProtected:
            return "O Tidvane não remove a si mesmo: ";
        case Kind::unsafeRemoval:
            return "";
    }
    return "";
}

std::string describe(SafetyViolationError::Kind kind, const std::string& payload) {
    std::string text(prefix(kind));
    text += payload;
    return text;
}

}  // namespace

SafetyViolationError::SafetyViolationError(Kind kind, std::string payload)
    : std::runtime_error(describe(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

}  // namespace tidvane
