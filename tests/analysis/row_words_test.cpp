// What each kind of row says its removal does, as the review shows it: old
// logs are lost, a cache comes back, a file of a kernel that ended is needed
// by nothing. An agent's temporary folders hold no session, so none of them
// speaks of sessions.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/antigravity_catalog.h"
#include "analysis/catalog_test.h"
#include "analysis/claude_catalog.h"
#include "analysis/codex_catalog.h"
#include "analysis/jupyter_runtime.h"
#include "analysis/linux_app_caches.h"
#include "analysis/tool_catalogs.h"
#include "model/finding_presentation.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

constexpr std::string_view kSessionsText = "Sessões antigas deixam de aparecer";

class RowWordsTest : public CatalogTest {
protected:
    RowWordsTest() { env_.unset("JUPYTER_RUNTIME_DIR").unset("XDG_RUNTIME_DIR").unset("XDG_DATA_HOME"); }

    // Classifies what `catalog` offers, as the analysis's second pass does,
    // with no process running, past the hour the fixture was made in.
    IntelligentStorageScanner classified(void (*catalog)(IntelligentStorageScanner&)) {
        FileUsageSnapshot usage;
        usage.processArguments.emplace();
        IntelligentStorageScanner scanner(home(), std::move(usage), control_);
        scanner.now = &readingTime;
        catalog(scanner);
        return scanner;
    }
};

TEST_F(RowWordsTest, EachKindOfRowSaysWhatItsRemovalDoes) {
    const std::string logsLost = "Você perderá estes registros antigos de diagnóstico.";
    const std::string refilled =
        "O aplicativo pode recriar estes arquivos. O próximo uso ou build pode demorar mais.";
    struct Case {
        void (*catalog)(IntelligentStorageScanner&);
        std::string location;  // a folder, or a file when it ends in ".json"
        std::string words;
    };
    const std::vector<Case> cases{
        // The LM Studio logs row, which the editors' and the agents' logs read like.
        {scanLinuxApplicationCaches, ".config/LM Studio/logs", logsLost},
        {scanEditors, ".config/Code/logs", logsLost},
        {scanEditors, ".config/Cursor/logs", logsLost},
        {scanEditors, ".config/Code/Crashpad/completed", "Você perderá estes relatórios de falhas antigos."},
        {scanEditors, ".config/Cursor/GPUCache", refilled},
        {scanClaudeCode, ".claude/statsig",
         "O Claude Code baixa de novo a configuração remota na próxima sessão."},
        {scanClaudeCode, ".claude/shell-snapshots",
         "Nada se perde: o Claude Code grava um novo snapshot do terminal a cada sessão que inicia."},
        {scanClaudeCode, ".claude/debug", logsLost},
        {scanClaudeCode, ".claude/cache", refilled},
        {scanClaudeCode, "Library/Application Support/Claude/logs", logsLost},
        {scanClaudeCode, "Library/Application Support/Claude/GPUCache", refilled},
        {scanCodex, ".codex/log", logsLost},
        {scanCodex, ".codex/shell_snapshots",
         "Nada se perde: o Codex grava um novo snapshot do terminal a cada sessão que inicia."},
        {scanAntigravityAndAI, ".gemini/antigravity-cli/log", logsLost},
        {scanJupyterRuntime, ".local/share/jupyter/runtime/kernel-ended.json",
         "Nada se perde: o kernel que usava este arquivo já terminou."},
        {scanJupyterRuntime, ".local/share/jupyter/runtime/jpserver-999999999.json",
         "Nada se perde: o servidor que usava este arquivo já terminou."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const std::string path = c.location.ends_with(".json")
                                     ? dir_.writeFile("home/" + c.location, "{}")
                                     : dir_.writeFile("home/" + c.location + "/x", "x");
        test::setModifiedAgo(path, std::chrono::hours(2));
        const auto scanner = classified(c.catalog);
        const auto found =
            std::find_if(scanner.report.findings.begin(), scanner.report.findings.end(),
                         [&](const StorageFinding& finding) { return finding.url == home(c.location); });
        ASSERT_NE(found, scanner.report.findings.end());
        ASSERT_TRUE(isReviewable(*found)) << found->reason;
        EXPECT_EQ(consequence(*found), c.words);
        EXPECT_EQ(consequence(*found).find(kSessionsText), std::string::npos);
    }
}

}  // namespace
}  // namespace tidvane
