/*
 * Walks a constant table and appends one row per entry to the scanner it is given, all with the
 * same note; whether the folder exists is not tested here.
 */
#include "analysis/temporary_developer_junk.h"

#include "platform/file_url.h"

namespace tidvane {
namespace {

constexpr const char* kNote = "Arquivos temporários em /private/var/folders que o sistema/ferramenta recria quando necessário.";

}  // namespace

void scanDarwinTempDeveloperJunk(IntelligentStorageScanner& scanner) {
    if (!scanner.perUserTemporaryFolder) return;
    for (const auto& [base, name, title, category] : darwinTempDeveloperLocations) {
        // Base "T" and name "metro-cache" end up as T/metro-cache below that folder.
        const std::string folder = platform::appendPath(*scanner.perUserTemporaryFolder, base);
        scanner.append(platform::appendPath(folder, name),
                       {.title = std::string(title), .category = category, .note = kNote});
    }
}

}  // namespace tidvane
