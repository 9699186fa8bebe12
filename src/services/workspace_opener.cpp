#include "services/workspace_opener.h"

#include <unistd.h>

#include <system_error>
#include <thread>
#include <utility>

#include "platform/spawn.h"
#include "platform/system_tools.h"

namespace tidvane {

namespace {

// Starts xdg-open and returns at once. The spawn and the wait for its end
// run on a thread of their own: a fork or exec slowed by a loaded machine,
// or an opener that stays until the window it opened closes, never holds the
// caller (the interface's thread) nor leaves a zombie behind.
bool startOpener(const std::string& target) {
    if (target.empty() || target.front() == '-') return false;
    const std::string tool = platform::SystemTools::current().xdgOpen;
    if (tool.empty() || ::access(tool.c_str(), X_OK) != 0) return false;
    // xdg-open knows no "--": a target that could pass for an option was
    // refused above. Its streams go to the null device.
    platform::SpawnOptions options;
    options.executable = tool;
    options.arguments = {target};
    try {
        std::thread([options = std::move(options)] {
            try {
                platform::ChildProcess::spawn(options).wait();
            } catch (const platform::SpawnError&) {
                // Nothing to tell: whether anything opened is never known.
            }
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread to spare
    }
    return true;
}

// Linux has no application bundles to launch: a bundle path goes to the
// desktop's handler like any other file.
class DesktopOpener final : public WorkspaceOpener {
public:
    void openURL(const std::string& url) override { startOpener(url); }
    bool tryOpenURL(const std::string& url) override { return startOpener(url); }
    bool openApplication(const std::string& bundlePath) override { return startOpener(bundlePath); }
};

}  // namespace

std::shared_ptr<WorkspaceOpener> WorkspaceOpener::desktop() { return std::make_shared<DesktopOpener>(); }

}  // namespace tidvane
