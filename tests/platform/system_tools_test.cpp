// The .deb brings every program the app runs: for each program of the tool
// table that this machine has, the Debian package that owns it (dpkg's answer)
// is named in the package's Depends, Recommends or Suggests, unless Debian
// marks it essential (always installed).

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "platform/spawn.h"
#include "platform/system_tools.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane::platform {
namespace {

using test::readFile;

// What dpkg-query prints for `arguments`, whatever its exit status: asked
// about several files, it answers for those it knows and fails for the rest.
// Each run reads dpkg's whole database, so the test asks once for all files.
std::string dpkgQuery(const std::vector<std::string>& arguments) {
    test::TempDir folder;
    const std::string output = folder.path() + "/out";
    SpawnOptions options;
    options.executable = "/usr/bin/dpkg-query";
    options.arguments = arguments;
    options.stdoutPath = output;
    ChildProcess::spawn(options).wait();
    return readFile(output);
}

// dpkg-query -S's lines ("pkg-a, pkg-b: /path"), as path -> the first owner.
std::map<std::string, std::string> ownersIn(const std::string& searchOutput) {
    std::map<std::string, std::string> owners;
    std::istringstream lines(searchOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("diversion ")) continue;
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string packages = line.substr(0, colon);
        owners.emplace(line.substr(colon + 2), packages.substr(0, packages.find_first_of(":,")));
    }
    return owners;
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

    // With /bin a link to /usr/bin, dpkg knows a program under the one its
    // package names: /bin/ps, /usr/bin/git. Each is asked under both.
    auto otherName = [](const std::string& path) -> std::string {
        if (path.starts_with("/usr/bin/")) return path.substr(4);
        if (path.starts_with("/bin/")) return "/usr" + path;
        return {};
    };
    std::vector<std::pair<std::string, std::string>> present;  // tool name, path
    std::vector<std::string> searched = {"-S"};
    for (const auto& [name, path] : SystemTools().programs()) {
        if (::stat(path.c_str(), &info) != 0) continue;  // not on this machine (the other system's tools)
        // Fallbacks for programs installed by hand: no Debian package puts files there.
        if (path.starts_with("/usr/local/") || path.starts_with("/opt/")) continue;
        present.emplace_back(name, path);
        searched.push_back(path);
        if (auto other = otherName(path); !other.empty()) searched.push_back(other);
    }
    const auto owners = ownersIn(dpkgQuery(searched));

    std::map<std::string, std::string> ownerOf;  // path -> package
    std::vector<std::string> described = {"-W", "-f=${Package}\t${Essential}\n"};
    for (const auto& [name, path] : present) {
        auto owner = owners.find(path);
        if (owner == owners.end()) owner = owners.find(otherName(path));
        if (owner == owners.end()) {
            ADD_FAILURE() << name << " " << path << ": no package owns it";
            continue;
        }
        ownerOf.emplace(path, owner->second);
        described.push_back(owner->second);
    }
    std::set<std::string> essential;
    std::istringstream lines(dpkgQuery(described));
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with("\tyes")) essential.insert(line.substr(0, line.find('\t')));
    }

    int checked = 0;
    for (const auto& [name, path] : present) {
        const auto owner = ownerOf.find(path);
        if (owner == ownerOf.end()) continue;
        ++checked;
        if (essential.contains(owner->second)) continue;
        EXPECT_TRUE(named.contains(owner->second))
            << name << " " << path << ": " << owner->second << " is not among the .deb's dependencies";
    }
    EXPECT_GE(checked, 5);  // this machine has the Linux tools of the table
}

}  // namespace
}  // namespace tidvane::platform
