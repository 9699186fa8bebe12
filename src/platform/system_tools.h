#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane::platform {

// Absolute paths of the system tools the app runs. Tools Debian has use their
// Debian paths; macOS-only tools keep their macOS paths, so here they are
// missing and callers take their failure paths. Tests inject a table that
// points at fake executables.
struct SystemTools {
    std::string lsof = "/usr/bin/lsof";
    std::string ps = "/usr/bin/ps";
    std::string git = "/usr/bin/git";
    std::string curl = "/usr/bin/curl";
    std::string docker = "/usr/bin/docker";
    // Docker's own packages install here; tried after `docker`, before PATH.
    std::string dockerFallback = "/usr/local/bin/docker";
    // The system Docker engine's socket, where a plain install listens.
    std::string dockerSocket = "/var/run/docker.sock";
    std::string head = "/usr/bin/head";
    std::string bash = "/bin/bash";
    std::string setsid = "/usr/bin/setsid";
    // The user's service manager (`systemctl --user`).
    std::string systemctl = "/usr/bin/systemctl";
    std::string hdiutil = "/usr/bin/hdiutil";
    std::string xcrun = "/usr/bin/xcrun";
    std::string codesign = "/usr/bin/codesign";
    std::string ditto = "/usr/bin/ditto";
    std::string brew = "/opt/homebrew/bin/brew";
    // Where Homebrew lives on Intel Macs; tried when `brew` is not there.
    std::string brewFallback = "/usr/local/bin/brew";
    // Uninstalls Flatpak apps.
    std::string flatpak = "/usr/bin/flatpak";
    // Prunes the unused images of the user's Podman storage.
    std::string podman = "/usr/bin/podman";
    // The system's Flatpak installation (the user's lies in the home), and
    // where installed snaps are mounted: places the apps scan reads, kept
    // here so that tests hand fixture trees as they hand fake tools.
    std::string flatpakSystemInstallation = "/var/lib/flatpak";
    // The configuration of further system installations (one `Path=` per
    // `[Installation "<id>"]` of each .conf file).
    std::string flatpakInstallationsConfig = "/etc/flatpak/installations.d";
    std::string snapMounts = "/snap";
    // Hands a link or a file to the desktop's handler for it.
    std::string xdgOpen = "/usr/bin/xdg-open";

    // Every program of the table by its member's name, the engine's socket and
    // the apps' folders left out: the list the package's dependencies are
    // checked against.
    struct Program {
        std::string_view name;
        std::string path;
    };
    std::vector<Program> programs() const;

    // The table in force (defaults unless replaced).
    static SystemTools current();
    static void setCurrent(const SystemTools& tools);
};

// Whether `path` is an absolute path to a regular file we may execute: how a
// tool of the table is found present before it is run.
bool isRunnableFile(const std::string& path);
// 0 when isRunnableFile(path), else the error an exec of it would meet
// (ENOENT for a missing file or a relative path, EACCES for a folder or a
// file without execute permission).
int runnableFileError(const std::string& path);

// Restores the previous table when it goes out of scope (tests).
class ScopedSystemTools {
public:
    explicit ScopedSystemTools(const SystemTools& tools) : saved_(SystemTools::current()) {
        SystemTools::setCurrent(tools);
    }
    ~ScopedSystemTools() { SystemTools::setCurrent(saved_); }
    ScopedSystemTools(const ScopedSystemTools&) = delete;
    ScopedSystemTools& operator=(const ScopedSystemTools&) = delete;

private:
    SystemTools saved_;
};

}  // namespace tidvane::platform
