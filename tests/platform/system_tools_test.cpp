// The .deb brings every program the app runs: for each program of the tool
// table that this machine has, the Debian package that owns it (dpkg's answer)
// is named in the package's Depends, Recommends or Suggests, unless Debian
// marks it essential (always installed).

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "platform/spawn.h"
#include "platform/system_tools.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The first line dpkg-query prints for `arguments`; empty when it fails.
std::string dpkgQuery(const std::vector<std::string>& arguments) {
    test::TempDir folder;
    const std::string output = folder.path() + "/out";
    SpawnOptions options;
    options.executable = "/usr/bin/dpkg-query";
    options.arguments = arguments;
    options.stdoutPath = output;
    auto child = ChildProcess::spawn(options);
    const ExitStatus status = child.wait();
    if (!status.exited || status.code != 0) return {};
    const std::string text = readFile(output);
    return text.substr(0, text.find('\n'));
}

// The package names a CPack dependency field names ("a (>= 1), b | c").
std::set<std::string> packagesIn(const std::string& field) {
    std::set<std::string> names;
    const std::regex name(R"(([a-z0-9][a-z0-9+.-]+)(\s*\([^)]*\))?)");
    for (auto it = std::sregex_iterator(field.begin(), field.end(), name); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

std::string cpackField(const std::string& config, const std::string& variable) {
    const std::regex line("set\\(" + variable + " \"([^\"]*)\"\\)");
    std::smatch match;
    return std::regex_search(config, match, line) ? match[1].str() : std::string();
}

TEST(SystemToolsPackage, EveryProgramTheAppRunsIsADependencyOfTheDeb) {
    const std::string config = readFile(TIDVANE_BINARY_DIR "/CPackConfig.cmake");
    if (config.empty()) GTEST_SKIP() << "no CPack configuration (a build without the app)";
    struct stat info {};
    if (::stat("/usr/bin/dpkg-query", &info) != 0) GTEST_SKIP() << "no dpkg";
    std::set<std::string> named;
    for (const char* field : {"CPACK_DEBIAN_PACKAGE_DEPENDS", "CPACK_DEBIAN_PACKAGE_RECOMMENDS",
                              "CPACK_DEBIAN_PACKAGE_SUGGESTS"})
        named.merge(packagesIn(cpackField(config, field)));
    ASSERT_TRUE(named.contains("fonts-inter")) << "the dependency fields were not read";

    int checked = 0;
    for (const auto& [name, path] : SystemTools().programs()) {
        if (::stat(path.c_str(), &info) != 0) continue;  // not on this machine (the other system's tools)
        // Fallbacks for programs installed by hand: no Debian package puts files there.
        if (path.starts_with("/usr/local/") || path.starts_with("/opt/")) continue;
        SCOPED_TRACE(std::string(name) + " " + path);
        // With /bin a link to /usr/bin, dpkg knows a program under the one
        // its package names: /bin/ps, /usr/bin/git. Ask for both.
        std::string owner = dpkgQuery({"-S", path});
        if (owner.empty() && path.starts_with("/usr/bin/")) owner = dpkgQuery({"-S", path.substr(4)});
        if (owner.empty() && path.starts_with("/bin/")) owner = dpkgQuery({"-S", "/usr" + path});
        ASSERT_FALSE(owner.empty()) << "no package owns it";
        const std::string package = owner.substr(0, owner.find_first_of(":,"));
        ++checked;
        if (dpkgQuery({"-W", "-f=${Essential}\n", package}) == "yes") continue;
        EXPECT_TRUE(named.contains(package)) << package << " is not among the .deb's dependencies";
    }
    EXPECT_GE(checked, 5);  // this machine has the Linux tools of the table
}

}  // namespace
}  // namespace tidvane::platform
