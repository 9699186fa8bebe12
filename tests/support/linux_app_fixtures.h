#pragma once

// Linux apps laid out as their installers leave them, for the tests of the
// apps scan: Flatpak deployments (as `flatpak install` writes an
// installation), AppImage files and desktop entries.

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/file_helpers.h"

namespace tidvane::test {

struct FlatpakFixture {
    std::string identifier{};
    std::string name{};     // the exported entry's Name; empty: no exported entry
    std::string version{};  // the metainfo's newest release; empty: no metainfo
    std::string branch = "stable";
    std::string runtime = "org.example.Platform/x86_64/24";  // what its metadata names
    std::string sdk{};                                       // empty: none named
};

// Deploys `app` into the installation at `root` and returns its deployment
// folder (<root>/app/<id>): current -> x86_64/<branch>, active -> the commit.
inline std::string deployFlatpak(const std::string& root, const FlatpakFixture& app) {
    namespace fs = std::filesystem;
    const std::string deployment = root + "/app/" + app.identifier;
    const std::string commit = deployment + "/x86_64/" + app.branch + "/0123abcd";
    fs::create_directories(commit + "/files/bin");
    writeFile(commit + "/metadata", "[Application]\nname=" + app.identifier + "\nruntime=" + app.runtime +
                                        (app.sdk.empty() ? "" : "\nsdk=" + app.sdk) + "\ncommand=app\n");
    writeFile(commit + "/files/bin/app", std::string(64 * 1024, 'b'));
    if (!app.version.empty()) {
        fs::create_directories(commit + "/files/share/metainfo");
        writeFile(commit + "/files/share/metainfo/" + app.identifier + ".metainfo.xml",
                  "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <id>" + app.identifier +
                      "</id>\n  <releases>\n    <release version=\"" + app.version +
                      "\" date=\"2026-01-01\"/>\n    <release version=\"0.1\" date=\"2020-01-01\"/>\n"
                      "  </releases>\n</component>\n");
    }
    if (!app.name.empty()) {
        fs::create_directories(commit + "/export/share/applications");
        writeFile(commit + "/export/share/applications/" + app.identifier + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + app.name + "\nIcon=" + app.identifier +
                      "\nExec=/usr/bin/flatpak run --branch=" + app.branch + " --arch=x86_64 " + app.identifier +
                      "\nX-Flatpak=" + app.identifier + "\n");
    }
    fs::create_directory_symlink("0123abcd", deployment + "/x86_64/" + app.branch + "/active");
    fs::create_directory_symlink("x86_64/" + app.branch, deployment + "/current");
    return deployment;
}

// Deploys the runtime `name` (<id>/<arch>/<branch>) into the installation at
// `root`, `bytes` of files, its metadata naming `runtime` and, for an
// extension, its `extensionOf` ref. Returns its folder (<root>/runtime/<name>).
inline std::string deployFlatpakRuntime(const std::string& root, const std::string& name,
                                        const std::string& extensionOf = {}, std::size_t bytes = 64 * 1024,
                                        const std::string& runtime = {}) {
    namespace fs = std::filesystem;
    const std::string deployment = root + "/runtime/" + name;
    fs::create_directories(deployment + "/0123abcd/files/lib");
    const std::string identifier = name.substr(0, name.find('/'));
    writeFile(deployment + "/0123abcd/metadata",
              "[Runtime]\nname=" + identifier + (runtime.empty() ? "" : "\nruntime=" + runtime) + "\n" +
                  (extensionOf.empty() ? "" : "\n[ExtensionOf]\nref=" + extensionOf + "\n"));
    writeFile(deployment + "/0123abcd/files/lib/runtime.so", std::string(bytes, 'r'));
    fs::create_directory_symlink("0123abcd", deployment + "/active");
    return deployment;
}

// An AppImage of type 2 at `path`, `bytes` long.
inline std::string writeAppImage(const std::string& path, std::size_t bytes = 128 * 1024) {
    std::string content = std::string("\x7f" "ELF\x02\x01\x01\x00", 8) + std::string("AI\x02", 3);
    content.resize(bytes, 'i');
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, content, 0755);
    return path;
}

// A desktop entry of an application that starts `exec`.
inline std::string writeDesktopEntry(const std::string& path, const std::string& name, const std::string& exec,
                                     const std::string& extra = {}) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra);
    return path;
}

}  // namespace tidvane::test
