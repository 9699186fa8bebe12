#pragma once

// What the services hand to the desktop instead of doing themselves: opening
// a link in the handler the user chose for it, and starting an application so
// that its own updater can run. Tests inject a recording opener; nothing here
// waits for the opened program.

#include <memory>
#include <string>

namespace tidvane {

class WorkspaceOpener {
public:
    virtual ~WorkspaceOpener() = default;

    // Hands `url` to the desktop; whether anything opened it is not known.
    virtual void openURL(const std::string& url) = 0;
    // The same, for a caller that tells the user the page was opened: false
    // when the opener could not even be started.
    virtual bool tryOpenURL(const std::string& url) {
        openURL(url);
        return true;
    }
    // Starts the application at `bundlePath`; false when it could not be started.
    virtual bool openApplication(const std::string& bundlePath) = 0;

    // The desktop's opener: `xdg-open` from SystemTools, started detached with
    // its standard streams on the null device, by argument vector.
    static std::shared_ptr<WorkspaceOpener> desktop();
};

}  // namespace tidvane
