// Podman's unused images go only through `podman image prune -f`, and what
// the outcome says was freed is what the storage lost, measured before and after.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devtools/podman_tool.h"
#include "platform/system_tools.h"
#include "safety/safety_violation_error.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;

TEST(PodmanRemoval, PrunesUnusedImagesAndTellsWhatTheStorageLost) {
    struct Case {
        const char* situation;
        int exitCode;
        bool removesLayer;  // the fake deletes a layer as podman would
        bool success;
        std::string message;
    };
    const Case cases[] = {
        {"an unused image goes", 0, true, true,
         "Imagens sem uso removidas pelo Podman: 3 MB liberados; não passam pela Lixeira."},
        {"podman fails", 125, false, false, "O Podman não removeu as imagens sem uso: image is in use"},
        {"podman ends with 0 having nothing to prune", 0, false, false,
         "O Podman terminou sem liberar espaço: não havia imagens sem uso."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        test::TempDir dir;
        const std::string layer = dir.path() + "/storage/overlay/1a2b/diff/layer.bin";
        fs::create_directories(fs::path(layer).parent_path());
        dir.writeFile("storage/overlay/1a2b/diff/layer.bin", std::string(3'000'000, 'l'));
        test::FakeToolBehaviour answer{.exitCode = c.exitCode, .stderrText = "Error: image is in use\n"};
        if (c.removesLayer) answer.removesPath = layer;
        platform::SystemTools tools = platform::SystemTools::current();
        tools.podman = test::writeFakeTool(dir.makeDir("tools"), "podman", answer);
        const platform::ScopedSystemTools scoped(tools);
        // The storage measured as the app measures it: what its files hold.
        const auto measure = [&] { return fs::exists(layer) ? std::int64_t{3'000'000} : std::int64_t{0}; };

        std::string message;
        bool success = true;
        try {
            message = PodmanTool::pruneImages(measure);
        } catch (const SafetyViolationError& error) {
            success = false;
            message = error.what();
        }
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(test::readFakeToolCalls(tools.podman),
                  (std::vector<std::vector<std::string>>{{"image", "prune", "-f"}}))
            << "never system prune, never a path";
        EXPECT_TRUE(PodmanTool::isAvailable());
    }
}

}  // namespace
}  // namespace tidvane
