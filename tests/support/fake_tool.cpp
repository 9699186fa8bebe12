/*
 * Writes shell scripts that stand in for command-line tools and reads back the calls they logged.
 * A script first appends its arguments to two logs beside it, then plays one answer: an optional
 * wait, optional file changes, recorded output and an exit code. Output lies in ".out" and ".err"
 * files named after the tool or one of its routes, so the scripts and the files must agree on
 * those stems. Reading the calls uses the NUL-separated log alone.
 */
#include "support/fake_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "support/file_helpers.h"

namespace tidvane::test {
namespace {

using platform::UniqueFd;

// Throws instead of giving empty text, so a missing recording fails the test and is not played as
// a tool that printed nothing.
std::string readWholeFile(const std::string& path) {
    std::optional<std::string> text = platform::readRegularFile(path, std::numeric_limits<std::size_t>::max());
    if (!text) throw std::runtime_error("cannot read " + path);
    return std::move(*text);
}

// Inside single quotes the shell expands nothing, and a single quote itself has to close, escape
// and reopen them: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The log lines every call writes first: the readable log, and a
// NUL-separated one (count first, one write) that keeps arguments such as "--"
// or ones with line breaks unambiguous.
std::string callLog(const std::string& toolPath) {
    std::ostringstream s;
    s << "{ for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; printf '%s\\n' --; } >> "
      << shellQuoted(toolPath + ".calls") << "\n";
    // A call with the arguments a and b appends "2", "a" and "b", each followed by a NUL; a call
    // without arguments appends just "0".
    s << "printf '%s\\0' \"$#\" \"$@\" >> " << shellQuoted(toolPath + ".calls.raw") << "\n";
    return s.str();
}

// What one answer does once the call is logged: wait, print the recorded
// streams of `stem` (".out" and ".err"), exit.
std::string answer(const std::string& stem, const FakeToolBehaviour& behaviour) {
    std::ostringstream s;
    if (behaviour.sleepSeconds > 0) {
        // An ignored TERM is inherited by the commands a script starts, so sleep survives it too
        // and can run in the foreground. Otherwise sleep runs in the background, because a shell
        // runs a trap only after a foreground command ends, while wait returns at once. 143 is 128
        // + 15, the usual status for TERM.
        if (behaviour.ignoreTerm) {
            s << "/bin/sleep " << behaviour.sleepSeconds << "\n";
        } else {
            // A terminated tool takes its sleeping child with it.
            s << "/bin/sleep " << behaviour.sleepSeconds << " &\nsleeper=$!\n"
              << "trap 'kill \"$sleeper\" 2>/dev/null; exit 143' TERM\n"
              << "wait \"$sleeper\"\ntrap - TERM\n";
        }
    }
    // The file changes come after the wait and before any output, so a caller that has read the
    // output finds them made.
    if (!behaviour.removesPath.empty()) s << "/bin/rm -rf -- " << shellQuoted(behaviour.removesPath) << "\n";
    // With -n an existing link to a folder is itself replaced; without it the new link would be
    // put inside that folder.
    if (!behaviour.makesLink.empty()) {
        s << "/bin/ln -sfn -- " << shellQuoted(behaviour.linkTarget) << " "
          << shellQuoted(behaviour.makesLink) << "\n";
    }
    s << "/bin/cat " << shellQuoted(stem + ".out") << "\n";
    s << "/bin/cat " << shellQuoted(stem + ".err") << " >&2\n";
    s << "exit " << behaviour.exitCode << "\n";
    return s.str();
}

// A given stdoutFile takes precedence over stdoutText. It is read now, so later changes to it do
// not reach the tool.
void writeAnswerFiles(const std::string& stem, const FakeToolBehaviour& behaviour) {
    std::string output =
        behaviour.stdoutFile.empty() ? behaviour.stdoutText : readWholeFile(behaviour.stdoutFile);
    writeFile(stem + ".out", repeated(output, behaviour.stdoutRepeat), 0600);
    writeFile(stem + ".err", behaviour.stderrText, 0600);
}

std::string script(const std::string& toolPath, const FakeToolBehaviour& behaviour) {
    std::ostringstream s;
    s << "#!/bin/sh\n";
    // Set before the logging, so a caller that sees the call in the log knows TERM is already
    // ignored.
    if (behaviour.ignoreTerm) s << "trap '' TERM\n";
    s << callLog(toolPath) << answer(toolPath, behaviour);
    return s.str();
}

// Tests the routes in the given order, and the first match wins because every answer ends in exit.
// A route for "a" placed before one for "a b" would therefore take both; a route without leading
// arguments matches every call.
std::string routedScript(const std::string& toolPath, const std::vector<FakeToolRoute>& routes,
                         const FakeToolBehaviour& otherwise) {
    std::ostringstream s;
    s << "#!/bin/sh\n" << callLog(toolPath);
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const auto& route = routes[i];
        // The count is checked first so that a missing argument cannot pass for an empty one. The
        // braces matter from the tenth argument on, as the shell reads $10 as $1 followed by 0.
        s << "if [ \"$#\" -ge " << route.leadingArguments.size() << " ]";
        for (std::size_t a = 0; a < route.leadingArguments.size(); ++a) {
            s << " && [ \"${" << a + 1 << "}\" = " << shellQuoted(route.leadingArguments[a]) << " ]";
        }
        s << "; then\n";
        if (route.behaviour.ignoreTerm) s << "trap '' TERM\n";
        s << answer(toolPath + ".route" + std::to_string(i), route.behaviour) << "fi\n";
    }
    if (otherwise.ignoreTerm) s << "trap '' TERM\n";
    s << answer(toolPath, otherwise);
    return s.str();
}

// A tool written again at the same path starts with no calls, since the scripts only append to
// their logs.
void forgetCalls(const std::string& toolPath) {
    ::unlink((toolPath + ".calls").c_str());
    ::unlink((toolPath + ".calls.raw").c_str());
}

// Empty fields between two NULs are kept, as they are empty arguments. Leftover text without a
// closing NUL becomes the last field.
std::vector<std::string> splitNulTerminated(const std::string& raw) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        fields.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

FakeToolBehaviour printing(std::string out, std::string err, int exitCode) {
    FakeToolBehaviour behaviour;
    behaviour.stdoutText = std::move(out);
    behaviour.stderrText = std::move(err);
    behaviour.exitCode = exitCode;
    return behaviour;
}

FakeToolBehaviour failing(std::string error) {
    FakeToolBehaviour behaviour;
    behaviour.stderrText = std::move(error);
    behaviour.exitCode = 1;
    return behaviour;
}

std::string writeFakeTool(const std::string& folder, const std::string& name,
                          const FakeToolBehaviour& behaviour) {
    const std::string toolPath = platform::appendPath(folder, name);
    writeAnswerFiles(toolPath, behaviour);
    forgetCalls(toolPath);
    writeFile(toolPath, script(toolPath, behaviour), 0755);
    return toolPath;
}

std::string writeRoutedFakeTool(const std::string& folder, const std::string& name,
                                const std::vector<FakeToolRoute>& routes,
                                const FakeToolBehaviour& otherwise) {
    const std::string toolPath = platform::appendPath(folder, name);
    for (std::size_t i = 0; i < routes.size(); ++i) {
        // The stem ".route" plus index must match the one routedScript builds, or cat would find
        // no file.
        writeAnswerFiles(toolPath + ".route" + std::to_string(i), routes[i].behaviour);
    }
    writeAnswerFiles(toolPath, otherwise);
    forgetCalls(toolPath);
    writeFile(toolPath, routedScript(toolPath, routes, otherwise), 0755);
    return toolPath;
}

std::vector<std::vector<std::string>> readFakeToolCalls(const std::string& toolPath) {
    // No file yet: the tool was never called.
    const std::optional<std::string> raw =
        platform::readRegularFile(toolPath + ".calls.raw", std::numeric_limits<std::size_t>::max());
    if (!raw) return {};
    const auto fields = splitNulTerminated(*raw);
    std::vector<std::vector<std::string>> calls;
    std::size_t pos = 0;
    while (pos < fields.size()) {
        // The fields 2, a, b, 0 give two calls, {a, b} and {}. The count tells an argument that
        // looks like a number from the start of the next call.
        std::size_t count = std::stoul(fields[pos++]);
        // Subtracting from the size, with pos at most that size, avoids the overflow that pos +
        // count could have with a huge count.
        if (count > fields.size() - pos) throw std::runtime_error("truncated call log of " + toolPath);
        calls.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(pos),
                           fields.begin() + static_cast<std::ptrdiff_t>(pos + count));
        pos += count;
    }
    return calls;
}

}  // namespace tidvane::test
