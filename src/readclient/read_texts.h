#pragma once

#include <string>
#include <string_view>

#include "readcore/summary_stream.h"

// The texts the read client puts into journal states, measurements and nodes.
namespace tidvane::texts {

inline constexpr std::string_view sessionRefused =
    "Inicie uma nova análise: esta sessão não pode ser reutilizada com segurança.";
inline constexpr std::string_view workerMissing = "Auxiliar de leitura ausente. Reinstale o aplicativo completo.";
inline constexpr std::string_view startFailurePrefix = "Não foi possível iniciar a leitura: ";
inline constexpr std::string_view workerFailedPrefix = "O auxiliar não concluiu a leitura: ";
inline constexpr std::string_view workerStillEnding =
    "O sistema ainda está encerrando a leitura. Resultado parcial preservado.";
// A read that stopped early and can be continued begins with this.
inline constexpr std::string_view partialReadPrefix = tidvane::partialReadPrefix;
inline constexpr std::string_view listingIssuePrefix = "Listagem parcial ou sem acesso: ";
inline constexpr std::string_view notAFolder =
    "Pasta não verificada. Escolha uma pasta direta; links não são percorridos.";

inline std::string partialRead(const std::string& path) { return partialReadIssue(path); }

// A result with no entry at all for a path.
inline std::string missingResult(const std::string& path) { return "Leitura parcial: " + path; }

// A journal read in a mode that leaves members out cannot give a whole size;
// reading again in that mode would not change it, so this is not a partial read.
inline std::string selectiveRead(const std::string& path) { return "Tamanho parcial (leitura seletiva): " + path; }

}  // namespace tidvane::texts
