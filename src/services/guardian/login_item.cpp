#include "services/guardian/login_item.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/desktop/desktop_entry.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/running_program.h"
#include "services/guardian/menu_entry_template.h"
#include "update/install_target.h"

namespace tidvane {

namespace {

constexpr const char* entryName = "tidvane.desktop";
// Far above any entry we write; a larger file is not ours.
constexpr std::size_t maxEntryBytes = 64 * 1024;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// One argument of an Exec line: always in double quotes, with the four
// characters that stay special inside them escaped, and "%" doubled so it is
// never read as a field code.
std::string quotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// The value of a key of string type: backslashes are escapes there too.
std::string escapedValue(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::forRunningProgram() {
    return {platform::appendPath(platform::configHome(), "autostart"), platform::runningExecutablePath()};
}

std::string XdgAutostartLoginItem::entryPath() const { return platform::appendPath(folder_, entryName); }

std::string XdgAutostartLoginItem::entryText(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tidvane\n"
           "Exec=" +
           escapedValue(quotedArgument(executable)) +
           "\n"
           // Once the program is gone (a package removed, a prefix
           // uninstalled), no login tries to start it.
           "TryExec=" +
           escapedValue(executable) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostartLoginItem::isEnabled() const {
    const platform::FileRead entry = platform::readRegularFilePrefix(entryPath(), maxEntryBytes, false);
    return entry && entryIsEnabled(entry.content);
}

bool XdgAutostartLoginItem::entryIsEnabled(std::string_view text) {
    // Desktops switch an entry off in place, without removing it: "Hidden"
    // (every desktop) or "X-GNOME-Autostart-enabled" (GNOME's). Only the
    // main group counts; a later key overrides an earlier one.
    bool inMainGroup = false;
    bool enabled = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Hidden") enabled = value != "true";
        if (key == "X-GNOME-Autostart-enabled") enabled = value != "false";
    }
    return enabled;
}

void XdgAutostartLoginItem::setEnabled(bool enabled) {
    const std::string path = entryPath();
    if (!enabled) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw LoginItemError(platform::errnoDescription(errno));
        }
        return;
    }
    if (executable_.empty() || executable_.front() != '/') {
        throw LoginItemError("O caminho do aplicativo não é conhecido.");
    }
    // A line break or another control character would end the Exec line early.
    if (hasControlCharacter(executable_)) {
        throw LoginItemError("O caminho do aplicativo contém caracteres de controle.");
    }
    try {
        platform::createFolderTree(folder_);
    } catch (const platform::PlatformError& error) {
        throw LoginItemError(error.what());
    }
    if (const int error = platform::replaceFileAtomically(path, entryText(executable_), 0644); error != 0) {
        throw LoginItemError(platform::errnoDescription(error));
    }
}

std::optional<std::string> PrefixMenuEntry::entryText(const std::string& prefix) {
    if (prefix.empty() || prefix.front() != '/' || hasControlCharacter(prefix)) return std::nullopt;
    std::string text(kMenuEntryTemplate);
    const std::string program = platform::appendPath(prefix, "bin/tidvane");
    text = platform::withDesktopEntryKey(text, "Exec", escapedValue(quotedArgument(program)));
    // A menu hides the entry once the prefix is uninstalled.
    text = platform::withDesktopEntryKey(text, "TryExec", escapedValue(program));
    // The prefix's own icon by its path: /opt/... is in no icon theme.
    text = platform::withDesktopEntryKey(
        text, "Icon",
        escapedValue(
            platform::appendPath(prefix, "share/icons/hicolor/scalable/apps/com.tidvane.Tidvane.svg")));
    text = platform::withDesktopEntryKey(text, prefixKey, escapedValue(prefix));
    return text;
}

bool PrefixMenuEntry::keep(const std::string& applicationsFolder, const std::string& prefix) {
    const std::optional<std::string> text = entryText(prefix);
    if (!text) return false;
    const std::string path = platform::appendPath(applicationsFolder, fileName);
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return false;
        const platform::FileRead entry = platform::readRegularFilePrefix(path, maxEntryBytes, false);
        if (!entry || entry.truncated) return false;
        const std::optional<std::string> writtenFor =
            platform::DesktopEntryKeys::parse(entry.content).value(prefixKey);
        if (!writtenFor || *writtenFor == prefix) return false;
        // Another prefix's entry is taken over only once that prefix's program
        // is gone and nobody edited the entry since it was written: a second
        // installation never takes the menu from a first one still there.
        const auto mounts = platform::currentMountTable();
        if (!platform::isProgramGone(platform::appendPath(*writtenFor, "bin/tidvane"), {}, mounts.get()) ||
            entry.content != entryText(*writtenFor))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    try {
        platform::createFolderTree(applicationsFolder);
    } catch (const platform::PlatformError&) {
        return false;
    }
    return platform::replaceFileAtomically(path, *text, 0644) == 0;
}

void PrefixMenuEntry::keepForRunningProgram() {
    for (const std::string& program : platform::runningProgramPaths()) {
        if (const auto prefix = replaceableInstallPrefix(program, platform::homeDirectory())) {
            keep(platform::appendPath(platform::dataHome(), "applications"), *prefix);
            return;
        }
    }
}

}  // namespace tidvane
