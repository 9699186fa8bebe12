#pragma once

// A project whose repositories ask git to start a program, each way a
// repository's configuration, attributes or hooks can, in each kind of
// repository git could reach from the project: its own, one unpacked inside it
// with its history (added whole, a gitlink), a registered submodule and a
// linked worktree inside it. The program only writes a marker, so a test can
// tell that git started it.

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "git_repo.h"
#include "platform/file_url.h"
#include "support/file_helpers.h"
#include "support/scoped_env.h"

namespace tidvane::test {

enum class PlantedIn { project, embedded, submodule, nestedWorktree };
enum class PlantedAs { cleanFilter, processFilter, textconv, fsmonitor, hooks, include, usersFilter };

struct PlantedProgram {
    std::string name;
    PlantedIn in;
    PlantedAs as;
};

// Every way in every place.
inline std::vector<PlantedProgram> plantedPrograms() {
    const std::pair<PlantedIn, const char*> places[] = {{PlantedIn::project, "project"},
                                                        {PlantedIn::embedded, "embedded repository"},
                                                        {PlantedIn::submodule, "submodule"},
                                                        {PlantedIn::nestedWorktree, "nested worktree"}};
    const std::pair<PlantedAs, const char*> ways[] = {
        {PlantedAs::cleanFilter, "clean filter"}, {PlantedAs::processFilter, "process filter"},
        {PlantedAs::textconv, "textconv"},        {PlantedAs::fsmonitor, "fsmonitor"},
        {PlantedAs::hooks, "hooks"},              {PlantedAs::include, "included configuration"},
        {PlantedAs::usersFilter, "attributes choosing the user's own filter"}};
    std::vector<PlantedProgram> cases;
    for (const auto& [in, place] : places) {
        for (const auto& [as, way] : ways) cases.push_back({std::string(way) + " in the " + place, in, as});
    }
    return cases;
}

// Whether git may be asked about the worktree the program was planted for:
// the repositories name no program, and git is told to start none of those
// the hooks or the user's configuration name.
inline bool gitMayRun(const PlantedProgram& planted) {
    return planted.as == PlantedAs::hooks || planted.as == PlantedAs::usersFilter;
}

class PlantedProject {
public:
    // The project at `project` (made here), a copy of the one kept at
    // `pattern` (made on first use: git is slow to set it up case by case);
    // the program, its marker and the submodule's origin in `scratch`, an
    // existing folder outside it. Each repository ignores node_modules/ and
    // holds one there.
    PlantedProject(const std::string& pattern, const std::string& scratch, const std::string& project)
        : scratch_(scratch),
          marker_(scratch + "/program-ran"),
          project_(project),
          embedded_(project + "/vendor/chartlib"),
          submodule_(project + "/lib/sub"),
          nested_(project + "/.worktrees/feature") {
        write(scratch_ + "/program", "#!/bin/sh\necho \"$0 $*\" >> '" + marker_ + "'\ncat\n", 0755);
        if (!exists(pattern)) makePattern(pattern);
        std::filesystem::create_directories(platform::parentPath(project_));
        std::filesystem::copy(pattern, project_,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        // The linked worktree and its repository name each other by absolute paths.
        write(nested_ + "/.git", "gitdir: " + project_ + "/.git/worktrees/feature\n", 0644);
        write(project_ + "/.git/worktrees/feature/gitdir", nested_ + "/.git\n", 0644);
    }

    void plant(const PlantedProgram& planted) {
        const std::string program = scratch_ + "/program";
        std::vector<std::string> settings;  // name, value, ...
        std::string attributes;
        switch (planted.as) {
            case PlantedAs::cleanFilter:
                settings = {"filter.mark.clean", program + " clean"};
                attributes = "* filter=mark\n";
                break;
            case PlantedAs::processFilter:
                settings = {"filter.mark.process", program + " process"};
                attributes = "* filter=mark\n";
                break;
            case PlantedAs::textconv:
                settings = {"diff.mark.textconv", program + " textconv"};
                attributes = "* diff=mark\n";
                break;
            case PlantedAs::fsmonitor:
                settings = {"core.fsmonitor", program};
                break;
            case PlantedAs::hooks: {
                const std::string hooks = scratch_ + "/hooks";
                std::filesystem::create_directories(hooks);
                for (const char* hook : {"post-index-change", "reference-transaction", "post-checkout",
                                         "pre-auto-gc", "fsmonitor-watchman", "post-merge"}) {
                    write(hooks + "/" + hook, "#!/bin/sh\n" + program + " " + hook + "\n", 0755);
                    write(commonFolder(planted.in) + "/hooks/" + hook, "#!/bin/sh\n" + program + " " + hook + "\n",
                          0755);
                }
                settings = {"core.hooksPath", hooks};
                break;
            }
            case PlantedAs::usersFilter: {
                // The driver in the user's configuration (as git-lfs installs
                // its own), only chosen by the repository.
                write(scratch_ + "/config/git/config", "[filter \"mark\"]\n\tclean = " + program + " clean\n",
                      0644);
                env_.set("XDG_CONFIG_HOME", scratch_ + "/config");
                attributes = "* filter=mark\n";
                break;
            }
            case PlantedAs::include: {
                const std::string included = scratch_ + "/included.config";
                write(included,
                      "[core]\n\tfsmonitor = " + program + "\n[filter \"mark\"]\n\tclean = " + program +
                          " clean\n",
                      0644);
                settings = {"include.path", included};
                attributes = "* filter=mark\n";
                break;
            }
        }
        for (std::size_t i = 0; i + 1 < settings.size(); i += 2) {
            if (planted.in == PlantedIn::nestedWorktree) {
                runGit(nested_, {"config", "--worktree", settings[i], settings[i + 1]});
            } else {
                runGit(worktree(planted.in), {"config", settings[i], settings[i + 1]});
            }
        }
        if (!attributes.empty()) {
            // Attributes that no status shows, and files whose changed times
            // make git read them again, through the filter.
            write(commonFolder(planted.in) + "/info/attributes", attributes, 0644);
        }
        for (const char* file : {"main.c", "node_modules/dep/index.js"})
            touchAhead(worktree(planted.in) + "/" + file);
    }

    bool programRan() const { return exists(marker_); }
    void forget() const { ::unlink(marker_.c_str()); }

    // git status as a user would type it in `worktree`, with nothing turned
    // off: what shows that the program was planted where git goes.
    static void plainStatus(const std::string& worktree) {
        platform::SpawnOptions options;
        options.executable = kRealGit;
        options.arguments = {"-C", worktree, "status", "--porcelain"};
        platform::ChildProcess::spawn(options).wait();
    }
    std::string ran() const { return readFile(marker_); }

    const std::string& project() const { return project_; }
    const std::string& embedded() const { return embedded_; }
    const std::string& submodule() const { return submodule_; }
    const std::string& nestedWorktree() const { return nested_; }
    std::vector<std::string> worktrees() const { return {project_, embedded_, submodule_, nested_}; }

    // The worktree whose answers the program bears on: the project's own, for
    // what it holds whole.
    std::string judged(const PlantedProgram& planted) const {
        return planted.in == PlantedIn::nestedWorktree ? nested_ : project_;
    }

private:
    static void write(const std::string& path, const std::string& content, mode_t mode) {
        std::filesystem::create_directories(platform::parentPath(path));
        writeFile(path, content, mode);
    }

    static void makePattern(const std::string& project) {
        makeRepository(project);
        runGit(project, {"config", "extensions.worktreeConfig", "true"});

        makeRepository(project + "/vendor/chartlib");
        runGit(project, {"add", "vendor/chartlib"});

        const std::string origin = project + "-submodule-origin";
        makeRepository(origin);
        runGit(project, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", origin, "lib/sub"});
        commitAll(project);

        runGit(project, {"worktree", "add", "-q", "-b", "feature", project + "/.worktrees/feature"});
        for (const std::string& worktree : {project + "/lib/sub", project + "/.worktrees/feature"})
            write(worktree + "/node_modules/dep/index.js", "module.exports = 1;\n", 0644);
    }

    static void makeRepository(const std::string& folder) {
        std::filesystem::create_directories(folder);
        runGit(folder, {"init", "-q", "-b", "main"});
        write(folder + "/main.c", "int main(void) { return 0; }\n", 0644);
        write(folder + "/package.json", "{}\n", 0644);
        write(folder + "/.gitignore", "node_modules/\n", 0644);
        write(folder + "/node_modules/dep/index.js", "module.exports = 1;\n", 0644);
        commitAll(folder);
    }

    static void touchAhead(const std::string& path) {
        const struct timeval ahead[2] = {{::time(nullptr) + 5, 0}, {::time(nullptr) + 5, 0}};
        ::utimes(path.c_str(), ahead);
    }

    std::string worktree(PlantedIn in) const {
        switch (in) {
            case PlantedIn::project:
                return project_;
            case PlantedIn::embedded:
                return embedded_;
            case PlantedIn::submodule:
                return submodule_;
            case PlantedIn::nestedWorktree:
                break;
        }
        return nested_;
    }
    std::string gitFolder(PlantedIn in) const {
        switch (in) {
            case PlantedIn::project:
                return project_ + "/.git";
            case PlantedIn::embedded:
                return embedded_ + "/.git";
            case PlantedIn::submodule:
                return project_ + "/.git/modules/lib/sub";
            case PlantedIn::nestedWorktree:
                break;
        }
        return project_ + "/.git/worktrees/feature";
    }
    std::string commonFolder(PlantedIn in) const {
        return in == PlantedIn::nestedWorktree ? project_ + "/.git" : gitFolder(in);
    }

    ScopedEnv env_;
    std::string scratch_;
    std::string marker_;
    std::string project_;
    std::string embedded_;
    std::string submodule_;
    std::string nested_;
};

}  // namespace tidvane::test
