#pragma once

// A Workspace that touches nothing: every call it would hand to the desktop
// is recorded as one line ("reveal /a", "launch /b", "chooseFolders Título",
// "chooseFolders Proteger (several): <message>",
// "quit 42", "showTrash /t/files", "revealInTrash /t/files/a"); folder
// choices answer with `chosenFolders` at once and the running applications
// are `applications`. The decisions of the real one
// (what openFile may open, which links pass) still run.

#include <QStringList>

#include <vector>

#include "ui/foundation/workspace.h"

namespace tidvane::test {

class RecordingWorkspace : public ui::Workspace {
public:
    RecordingWorkspace() : ui::Workspace(nullptr) {}

    void reveal(const QString& path) override { calls << QStringLiteral("reveal ") + path; }
    void showTrash(const QString& filesFolder) override {
        calls << QStringLiteral("showTrash ") + filesFolder;
    }
    void revealInTrash(const QString& path, const QString&) override {
        calls << QStringLiteral("revealInTrash ") + path;
    }
    using ui::Workspace::chooseFolders;
    void chooseFolders(const QString& prompt, const QString& message, bool multiple,
                       std::function<void(QStringList)> done) override {
        calls << QStringLiteral("chooseFolders ") + prompt +
                     (multiple ? QStringLiteral(" (several)") : QString()) +
                     (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
        done(multiple ? chosenFolders : chosenFolders.mid(0, 1));
    }
    // Whether an application opens every kind of document; the installed
    // applications are looked at only where a test reads them itself.
    bool hasApplicationFor(const QString&) const override { return applicationsOpenDocuments; }
    std::vector<platform::RunningApplication> runningApplications() const override { return applications; }
    int quitApplication(const platform::RunningApplication& application) override {
        calls << QStringLiteral("quit %1").arg(application.id);
        return static_cast<int>(application.processes.size());
    }

    QStringList calls;
    QStringList chosenFolders;
    bool applicationsOpenDocuments = true;
    std::vector<platform::RunningApplication> applications;

protected:
    void launch(const QString& target) override { calls << QStringLiteral("launch ") + target; }
};

}  // namespace tidvane::test
