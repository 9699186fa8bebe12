#pragma once

// Texts and reply readers shared by the Docker engine client and its removals.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "safety/safety_violation_error.h"

namespace tidvane::docker_detail {

inline constexpr std::string_view targetNotValidated =
    "O destino Docker local não pôde ser validado. Limpeza bloqueada.";
inline constexpr std::string_view requestNotConfirmed =
    "Docker não confirmou a operação. Atualize a análise; uma falha ou tempo limite não confirma remoção nem "
    "ausência de dados.";
inline constexpr std::string_view incompleteReply = "Resposta Docker incompleta.";
inline constexpr std::string_view unreadableReply = "Resposta do Docker ilegível";
// Answered without the version prefix: it is how the version is learnt.
inline constexpr std::string_view pingRoute = "/_ping";
inline constexpr std::string_view engineChanged =
    "O destino Docker mudou desde a revisão. Analise novamente.";

[[noreturn]] inline void refuse(std::string_view sentence) {
    throw SafetyViolationError::unsafeRemoval(std::string(sentence));
}

// "sha256:" and 64 lower-case hexadecimal digits.
bool isImageID(std::string_view text);
// 1 to 128 letters A-Z and a-z, digits, "_" and "-".
bool isCacheID(std::string_view text);

// The reply parsed as JSON; a reply that is no JSON at all is refused with
// unreadableReply.
nlohmann::json parseReply(const std::string& bytes);

bool isArrayOfObjects(const nlohmann::json& value);

// An image's repository tags without the "<none>" placeholders, in plain
// ascending order; anything but an array of strings counts as no tags.
std::vector<std::string> repositoryTagsOf(const nlohmann::json& image);

}  // namespace tidvane::docker_detail
