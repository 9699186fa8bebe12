/*
 * Hands the replacement of the installed app to a bash script that gets everything as arguments.
 * writeInstallScript stores the text and writePathList the two path lists; runReplaceStep then
 * runs the first step, waits and turns its exit status into a ReplaceOutcome. startInstallScript
 * launches the second step detached, with a pid and a start time in the form processStartTime
 * returns. Both steps run in the reduced environment of installScriptEnvironment, which the
 * restarted app inherits.
 */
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

// Staging comes first, so a failed copy leaves the installed files as they were. Each swap or
// removal then renames the old file to .tidvane-old in its own folder, and the arrays record what
// was done for roll_back: a swapped path with an old copy gets it back, one without was new and is
// deleted. The bare exit after roll_back passes on its status 1 or 2, so no command may come
// between them. In old_app_running field 3 becomes $1, hence field 22 is ${20}. The suffixes must
// equal kStagedSuffix and kReplacedSuffix.
const std::string_view kInstallScript = R"SCRIPT(#!/bin/bash
# Installs a verified new version of Tidvane over an installed prefix and
# starts it again. Started by the app in two steps:
#
#   relaunch.sh replace <target prefix> <new prefix> <old list> <new list>
#     Replaces exactly the files the lists name (paths below the prefixes, one
#     a line, checked by the app) and nothing else in the prefix. Each new
#     file is first copied next to its place; only when every copy is
#     complete are the old files moved aside and the new ones moved in. Exit
#     status, which the app waits for: 0 when the new version is in place,
#     1 when it failed and every file was put back, 2 when it failed and some
#     file could not be put back.
#
#   relaunch.sh restart <pid> <start time> <wait seconds> <target prefix> <work folder>
#     Waits for the old app to quit, starts the app of the prefix in a
#     session of its own and removes the work folder. Outlives the app. The
#     old app is the process with that pid AND that start time (field 22 of
#     /proc/<pid>/stat): a pid taken over by another process is not waited
#     for, and nothing is ever killed.
set -u
set -f
readonly staged_suffix=.tidvane-new replaced_suffix=.tidvane-old

exists() { [[ -e $1 || -L $1 ]]; }

# Makes a folder and the missing ones above it, noting each for roll_back.
make_folders() {
    local folder=$1 i
    local -a missing=()
    while [[ -n $folder ]] && ! exists "$folder"; do
        missing+=("$folder")
        folder=${folder%/*}
    done
    for ((i = ${#missing[@]} - 1; i >= 0; i--)); do
        created+=("${missing[i]}")
    done
    /usr/bin/mkdir -p -- "$1"
}

replace_files() {
    local path folder
    for path in "${new_paths[@]}"; do
        folder=$target/$path
        make_folders "${folder%/*}" || return 1
        /usr/bin/cp -T --preserve=mode -- "$new/$path" "$target/$path$staged_suffix" || return 1
        staged+=("$path")
    done
    for path in "${new_paths[@]}"; do
        if exists "$target/$path"; then
            /usr/bin/mv -T -- "$target/$path" "$target/$path$replaced_suffix" || return 1
        fi
        swapped+=("$path")
        /usr/bin/mv -T -- "$target/$path$staged_suffix" "$target/$path" || return 1
    done
    for path in "${old_paths[@]}"; do
        [[ -n ${incoming["$path"]+set} ]] && continue
        exists "$target/$path" || continue
        /usr/bin/mv -T -- "$target/$path" "$target/$path$replaced_suffix" || return 1
        removed+=("$path")
    done
}

# Puts every moved file back, newest move first.
roll_back() {
    local i path status=1
    for ((i = ${#removed[@]} - 1; i >= 0; i--)); do
        path=${removed[i]}
        /usr/bin/mv -T -- "$target/$path$replaced_suffix" "$target/$path" || status=2
    done
    for ((i = ${#swapped[@]} - 1; i >= 0; i--)); do
        path=${swapped[i]}
        if exists "$target/$path$replaced_suffix"; then
            /usr/bin/mv -T -- "$target/$path$replaced_suffix" "$target/$path" || status=2
        else
            /usr/bin/rm -f -- "$target/$path" || status=2
        fi
    done
    for path in "${staged[@]}"; do
        /usr/bin/rm -f -- "$target/$path$staged_suffix"
    done
    for ((i = ${#created[@]} - 1; i >= 0; i--)); do
        /usr/bin/rmdir -- "${created[i]}" 2>/dev/null
    done
    return "$status"
}

old_app_running() {
    local stat rest
    stat=$(/usr/bin/cat -- "/proc/$pid/stat" 2>/dev/null) || return 1
    # The command name in parentheses may hold blanks; the fields after it start at field 3.
    rest=${stat##*) }
    # shellcheck disable=SC2086
    set -- $rest
    [[ $1 != Z && $1 != X && ${20} == "$started" ]]
}

case ${1-} in
    replace)
        (($# == 5)) || exit 64
        readonly target=$2 new=$3
        case $target in
            /?*) ;;
            *) exit 64 ;;
        esac
        mapfile -t old_paths <"$4" || exit 64
        mapfile -t new_paths <"$5" || exit 64
        declare -A incoming=()
        for path in "${new_paths[@]}"; do
            incoming["$path"]=1
        done
        staged=() swapped=() removed=() created=()
        if replace_files; then
            for path in "${swapped[@]}" "${removed[@]}"; do
                /usr/bin/rm -f -- "$target/$path$replaced_suffix"
            done
            exit 0
        fi
        roll_back
        exit
        ;;
    restart)
        (($# == 6)) || exit 64
        readonly pid=$2 started=$3 wait_seconds=$4 target=$5 work=$6
        case $target in
            /?*) ;;
            *) exit 64 ;;
        esac
        deadline=$((SECONDS + wait_seconds))
        while old_app_running; do
            if ((SECONDS >= deadline)); then
                /usr/bin/rm -rf -- "$work"
                exit 75
            fi
            /usr/bin/sleep 0.2
        done
        /usr/bin/setsid -f -- "$target/bin/tidvane" </dev/null >/dev/null 2>&1
        /usr/bin/rm -rf -- "$work"
        ;;
    *)
        exit 64
        ;;
esac
)SCRIPT";

std::string writeInstallScript(const std::string& workFolder) {
    const std::string path = platform::appendPath(workFolder, "relaunch.sh");
    // O_EXCL makes a second call for the same folder fail instead of overwriting a script that may
    // be running.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    // The mode given to open is reduced by the umask; fchmod sets exactly 0755 whatever the umask
    // is.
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
    // What follows the last ")" starts with field 3, the state. For "42 (a) b) S 1 ..." the first
    // value read is S, not b.
    std::istringstream fields(std::string(stat.substr(close + 1)));
    std::string field;
    // Reads 20 values, fields 3 to 22, each overwriting the one before, so the last one left is
    // the start time. A shorter line gives nothing instead of a wrong field.
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return std::nullopt;
    }
    return field;
}

// Copies by name from a fixed list, which drops variables such as BASH_ENV, a file that a
// non-interactive bash would source, or LD_PRELOAD. A name added to the list also reaches the
// restarted app.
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
    // Set on top of the copied names; PATH is not in kKept, so the caller's value does not get
    // through.
    environment["PATH"] = "/usr/bin:/bin";
    return environment;
}

void writePathList(const std::string& file, const std::vector<std::string>& paths) {
    std::string content;
    // Each path ends with a line feed, the last one too, and the script's mapfile -t strips it. A
    // path that held a line feed would become two entries, one reason isPlainRelativePath refuses
    // control characters.
    for (const std::string& path : paths) content += path + "\n";
    platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || !platform::writeAll(fd.get(), content)) {
        throw platform::PlatformError("Não foi possível gravar a lista de arquivos " + file + ": " +
                                      platform::errnoDescription(errno));
    }
}

// bash takes the script as its file and the rest as $1 onward: "replace" and four paths make the 5
// arguments that branch insists on, else it exits with 64.
std::vector<std::string> replaceScriptArguments(const std::string& script, const ReplaceRequest& request) {
    return {script, "replace", request.target, request.bundle, request.oldList, request.newList};
}

// Gives 6 arguments after the script, in the order the restart branch assigns them. The script
// tests only their number and the target's leading slash, so a swapped pair could go unnoticed.
std::vector<std::string> installScriptArguments(const std::string& script, const InstallRequest& request) {
    return {script,
            "restart",
            std::to_string(request.pid),
            request.startTime,
            std::to_string(request.waitSeconds),
            request.target,
            request.workFolder};
}

ReplaceOutcome runReplaceStep(const std::string& script, const ReplaceRequest& request,
                              const platform::SystemTools& tools) {
    platform::SpawnOptions options;
    options.executable = tools.bash;
    options.arguments = replaceScriptArguments(script, request);
    options.environment = installScriptEnvironment(platform::currentEnvironment());
    const platform::ExitStatus status = platform::ChildProcess::spawn(options).wait();
    // The enum's values are the script's exit codes, so a cast is enough. A wrong call (64) or a
    // death by signal has no outcome and goes on to the exception.
    if (status.exited && status.code >= 0 && status.code <= 2)
        return static_cast<ReplaceOutcome>(status.code);
    throw platform::PlatformError("O script de instalação terminou de forma inesperada (" +
                                  std::to_string(status.terminationStatus()) + ").");
}

void startInstallScript(const std::string& script, const InstallRequest& request,
                        const platform::SystemTools& tools) {
    // The command becomes setsid -f -- bash, the script, "restart" and so on; "--" keeps setsid
    // from reading what follows as its own options.
    std::vector<std::string> arguments{"-f", "--", tools.bash};
    for (auto& argument : installScriptArguments(script, request)) arguments.push_back(std::move(argument));
    platform::SpawnOptions options;
    options.executable = tools.setsid;
    options.arguments = std::move(arguments);
    options.environment = installScriptEnvironment(platform::currentEnvironment());
    platform::ChildProcess setsid = platform::ChildProcess::spawn(options);
    // With -f, setsid forks the script off and ends at once.
    const platform::ExitStatus status = setsid.wait();
    // Zero tells only that setsid forked. How the script ends later, such as with 75 when the old
    // app has not quit in time, is not seen here.
    if (!status.exited || status.code != 0) {
        throw platform::SpawnError("O script de instalação não pôde ser iniciado.", 0);
    }
}

}  // namespace tidvane
