#include "services/workspace_opener.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/system_tools.h"

namespace tidvane {

namespace {

bool startOpener(const std::string& target) {
    if (target.empty() || target.front() == '-') return false;
    QProcess process;
    process.setProgram(QString::fromStdString(platform::SystemTools::current().xdgOpen));
    // xdg-open knows no "--": a target that could pass for an option was
    // refused above.
    process.setArguments({QString::fromStdString(target)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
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
