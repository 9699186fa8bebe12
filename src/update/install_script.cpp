#include "update/install_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/proc_files.h"

namespace tidvane {

const std::string_view kInstallScript = R"SCRIPT(#!/bin/bash
# Replaces an installed Tidvane prefix with a verified new copy once the app
# has quit, then starts the app again. Started by the app; outlives it.
#
#   relaunch.sh <pid> <start time> <wait seconds> <target prefix> <new prefix> <work folder>
#
# The old app is the process with that pid AND that start time (field 22 of
# /proc/<pid>/stat): a pid taken over by another process is not waited for,
# and nothing is ever killed. Nothing is replaced while the old app runs or
# unless the new copy is complete: the copy is staged next to the target,
# the old prefix is moved aside, the copy moved in, and the old prefix put
# back if that move fails.
set -u
set -f
readonly pid=$1 started=$2 wait_seconds=$3 target=$4 new=$5 work=$6

case $target in
    /?*) ;;
    *) exit 64 ;;
esac

old_app_running() {
    local stat rest
    stat=$(/usr/bin/cat -- "/proc/$pid/stat" 2>/dev/null) || return 1
    # The command name in parentheses may hold blanks; the fields after it start at field 3.
    rest=${stat##*) }
    # shellcheck disable=SC2086
    set -- $rest
    [[ $1 != Z && $1 != X && ${20} == "$started" ]]
}

deadline=$((SECONDS + wait_seconds))
while old_app_running; do
    if ((SECONDS >= deadline)); then
        /usr/bin/rm -rf -- "$work"
        exit 75
    fi
    /usr/bin/sleep 0.2
done

staged=$target.update
previous=$target.previous
/usr/bin/rm -rf -- "$staged" "$previous"
if /usr/bin/cp -R --preserve=mode -- "$new" "$staged"; then
    if /usr/bin/mv -T -- "$target" "$previous"; then
        if /usr/bin/mv -T -- "$staged" "$target"; then
            /usr/bin/rm -rf -- "$previous"
        else
            /usr/bin/mv -T -- "$previous" "$target"
            /usr/bin/rm -rf -- "$staged"
        fi
    else
        /usr/bin/rm -rf -- "$staged"
    fi
else
    /usr/bin/rm -rf -- "$staged"
fi

# The new app, or the untouched old one, in a session of its own.
/usr/bin/setsid -f -- "$target/bin/tidvane" </dev/null >/dev/null 2>&1
/usr/bin/rm -rf -- "$work"
)SCRIPT";

std::string writeInstallScript(const std::string& workFolder) {
    const std::string path = platform::appendPath(workFolder, "relaunch.sh");
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (!fd || !platform::writeAll(fd.get(), kInstallScript) || ::fchmod(fd.get(), 0755) != 0) {
        throw platform::PlatformError("Não foi possível gravar o script de instalação " + path + ": " +
                                      platform::errnoDescription(errno));
    }
    return path;
}

std::optional<std::string> processStartTime(int pid, const std::string& procRoot) {
    const platform::FileRead file = platform::readWholeFile(procRoot + "/" + std::to_string(pid) + "/stat");
    if (!file || file.content.empty()) return std::nullopt;
    const std::string_view stat = std::string_view(file.content).substr(0, file.content.find('\n'));
    // The command name in parentheses may hold blanks and ")".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(std::string(stat.substr(close + 1)));
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return std::nullopt;
    }
    return field;
}

platform::Environment installScriptEnvironment(const platform::Environment& current) {
    static constexpr std::array<std::string_view, 17> kKept{
        "HOME",
        "USER",
        "LOGNAME",
        "LANG",
        "LANGUAGE",
        "LC_ALL",
        "DISPLAY",
        "WAYLAND_DISPLAY",
        "XAUTHORITY",
        "XDG_RUNTIME_DIR",
        "XDG_SESSION_TYPE",
        "XDG_CURRENT_DESKTOP",
        "XDG_CONFIG_HOME",
        "XDG_DATA_HOME",
        "XDG_CACHE_HOME",
        "XDG_DATA_DIRS",
        "DBUS_SESSION_BUS_ADDRESS",
    };
    platform::Environment environment;
    for (const auto name : kKept) {
        if (auto found = current.find(std::string(name)); found != current.end()) environment.insert(*found);
    }
    environment["PATH"] = "/usr/bin:/bin";
    return environment;
}

std::vector<std::string> installScriptArguments(const std::string& script, const InstallRequest& request) {
    return {script,
            std::to_string(request.pid),
            request.startTime,
            std::to_string(request.waitSeconds),
            request.target,
            request.bundle,
            request.workFolder};
}

void startInstallScript(const std::string& script, const InstallRequest& request,
                        const platform::SystemTools& tools) {
    std::vector<std::string> arguments{"-f", "--", tools.bash};
    for (auto& argument : installScriptArguments(script, request)) arguments.push_back(std::move(argument));
    platform::SpawnOptions options;
    options.executable = tools.setsid;
    options.arguments = std::move(arguments);
    options.environment = installScriptEnvironment(platform::currentEnvironment());
    platform::ChildProcess setsid = platform::ChildProcess::spawn(options);
    // With -f, setsid forks the script off and ends at once.
    const platform::ExitStatus status = setsid.wait();
    if (!status.exited || status.code != 0) {
        throw platform::SpawnError("O script de instalação não pôde ser iniciado.", 0);
    }
}

}  // namespace tidvane
