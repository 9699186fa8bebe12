#include "support/fake_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/file_url.h"

namespace tidvane::test {
namespace {

using platform::UniqueFd;

// Written with O_CLOEXEC so a child forked by another thread meanwhile cannot
// hold the script open for writing (which would make exec fail with ETXTBSY).
void writeWholeFile(const std::string& path, const std::string& content, mode_t mode) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) throw std::system_error(errno, std::generic_category(), "open " + path);
    if (!platform::writeAll(fd.get(), content)) {
        throw std::system_error(errno, std::generic_category(), "write " + path);
    }
    if (::fchmod(fd.get(), mode) != 0)
        throw std::system_error(errno, std::generic_category(), "chmod " + path);
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

std::string script(const std::string& toolPath, const FakeToolBehaviour& behaviour) {
    std::ostringstream s;
    s << "#!/bin/sh\n";
    if (behaviour.ignoreTerm) s << "trap '' TERM\n";
    // The readable log, and a NUL-separated one (count first, one write) that
    // keeps arguments such as "--" or ones with line breaks unambiguous.
    s << "{ for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; printf '%s\\n' --; } >> "
      << shellQuoted(toolPath + ".calls") << "\n";
    s << "printf '%s\\0' \"$#\" \"$@\" >> " << shellQuoted(toolPath + ".calls.raw") << "\n";
    if (behaviour.sleepSeconds > 0) {
        if (behaviour.ignoreTerm) {
            s << "/bin/sleep " << behaviour.sleepSeconds << "\n";
        } else {
            // A terminated tool takes its sleeping child with it.
            s << "/bin/sleep " << behaviour.sleepSeconds << " &\nsleeper=$!\n"
              << "trap 'kill \"$sleeper\" 2>/dev/null; exit 143' TERM\n"
              << "wait \"$sleeper\"\ntrap - TERM\n";
        }
    }
    s << "/bin/cat " << shellQuoted(toolPath + ".out") << "\n";
    s << "/bin/cat " << shellQuoted(toolPath + ".err") << " >&2\n";
    s << "exit " << behaviour.exitCode << "\n";
    return s.str();
}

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

std::string writeFakeTool(const std::string& folder, const std::string& name, const FakeToolBehaviour& behaviour) {
    const std::string toolPath = platform::appendPath(folder, name);
    std::string output = behaviour.stdoutFile.empty() ? behaviour.stdoutText : readWholeFile(behaviour.stdoutFile);
    writeWholeFile(toolPath + ".out", repeated(output, behaviour.stdoutRepeat), 0600);
    writeWholeFile(toolPath + ".err", behaviour.stderrText, 0600);
    ::unlink((toolPath + ".calls").c_str());
    ::unlink((toolPath + ".calls.raw").c_str());
    writeWholeFile(toolPath, script(toolPath, behaviour), 0755);
    return toolPath;
}

std::vector<std::vector<std::string>> readFakeToolCalls(const std::string& toolPath) {
    std::ifstream probe(toolPath + ".calls.raw", std::ios::binary);
    if (!probe) return {};
    probe.close();
    const auto fields = splitNulTerminated(readWholeFile(toolPath + ".calls.raw"));
    std::vector<std::vector<std::string>> calls;
    std::size_t pos = 0;
    while (pos < fields.size()) {
        std::size_t count = std::stoul(fields[pos++]);
        if (count > fields.size() - pos) throw std::runtime_error("truncated call log of " + toolPath);
        calls.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(pos),
                           fields.begin() + static_cast<std::ptrdiff_t>(pos + count));
        pos += count;
    }
    return calls;
}

}  // namespace tidvane::test
