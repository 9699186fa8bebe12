#pragma once

// Whether the app opens when the user's session starts.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tidvane {

// A failure to change the login item, with the system's description.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Whether the app is registered to open at login, as the system sees it now.
    virtual bool isEnabled() const = 0;
    // Registers (true) or unregisters (false) the app. Throws LoginItemError.
    virtual void setEnabled(bool enabled) = 0;
};

// The desktop's autostart entry ("<autostart folder>/tidvane.desktop", the
// folder being $XDG_CONFIG_HOME/autostart or ~/.config/autostart) that starts
// `executable`. The entry is written whole or not at all (a temporary file
// renamed over it) and removed with one unlink; the folder is made when
// missing. An entry that is not a regular file (a link, a folder) is never
// written through or counted as registered, and an entry the desktop
// switched off (Hidden=true, X-GNOME-Autostart-enabled=false) counts as off.
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(std::string autostartFolder, std::string executable);
    // The running program in the user's autostart folder.
    static XdgAutostartLoginItem forRunningProgram();

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

    std::string entryPath() const;
    // Whether the text of an entry leaves it enabled.
    static bool entryIsEnabled(std::string_view text);
    // The text of the entry: a desktop entry whose Exec line names the
    // executable, quoted so that no character of its path is read as a
    // field code, a separator or an escape.
    static std::string entryText(const std::string& executable);

private:
    std::string folder_;
    std::string executable_;
};

// The desktop menu's entry of an app that runs from an install prefix of its
// own (the .tar.gz unpacked into ~/.local or /opt/...): the app's desktop
// entry, in the user's applications folder, that starts
// "<prefix>/bin/tidvane" by its path and shows the prefix's icon, so that a
// menu lists it whatever the session's PATH and icon theme hold. Written the
// way the autostart entry is (whole or not at all); the .deb's entry, in
// /usr, needs none.
class PrefixMenuEntry {
public:
    PrefixMenuEntry() = delete;

    static constexpr const char* fileName = "com.tidvane.Tidvane.desktop";
    // Names the prefix an entry was written for; an entry without it is not ours to change.
    static constexpr const char* prefixKey = "X-Tidvane-Prefix";

    // The entry for `prefix`; nothing for a relative prefix or one holding a
    // control character.
    static std::optional<std::string> entryText(const std::string& prefix);
    // Writes the entry into `applicationsFolder` (made when missing) when no
    // entry of that name is there, or when the one there was written for
    // another prefix whose bin/tidvane is gone (the app was moved) and is
    // still exactly as written. Anyone else's entry (the user's own, or the
    // one a `cmake --install` into ~/.local put there), another prefix's
    // entry while that prefix is installed or once the user edited it, and a
    // name that is not a regular file are left alone. Returns whether it wrote;
    // never throws: without the entry the app still runs.
    static bool keep(const std::string& applicationsFolder, const std::string& prefix);
    // keep() in $XDG_DATA_HOME/applications for the prefix the running
    // program was installed in, when it runs from one: the prefix of the
    // path it was started by, else of the path that resolves to.
    static void keepForRunningProgram();
};

}  // namespace tidvane
