#pragma once

// conda's package caches: <root>/pkgs/<name>-<version>-<build>/ (an extracted
// package, with its info/) beside the downloaded archives, and the
// environments that use them: <root> itself, <root>/envs/<name>, the folders
// of each envs_dirs, and the prefixes ~/.conda/environments.txt lists
// (`conda create -p <folder>` writes them there).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"

namespace tidvane::CondaPackages {

// The installs whose pkgs/ caches are offered, relative to the home.
std::vector<std::string> installs();

// The environments conda knows in `home`: each install's base and its envs/,
// the folders of each envs_dirs that the user's and the installs' .condarc
// files and $CONDA_ENVS_PATH / $CONDA_ENVS_DIRS name, and what
// ~/.conda/environments.txt lists. Nothing when a .condarc cannot be read or
// its envs_dirs understood: where environments lie is then unknown.
std::optional<std::vector<std::string>> knownEnvironments(const std::string& home);

// Whether `folder` is a package conda extracted into a pkgs/ cache (it holds info/).
bool isExtractedPackage(const std::string& folder);

// The rule, asked when a package is offered and again right before it goes:
// why the extracted package at `package` stays. An environment of
// `environments`, or the install that holds the cache or one of its envs/,
// uses it: its conda-meta/ names the package, or a file of the package is
// hard- or soft-linked from it at the file's place. A package file with
// other hard links that no environment holds at its place counts as used
// too, and so does every package while the environments are unknown.
// Nothing: no one uses it.
std::optional<std::string> user(const std::string& package,
                                const std::optional<std::vector<std::string>>& environments,
                                const std::string& home);

// Whether `name` is that of a package archive conda downloaded (.conda, .tar.bz2).
bool isArchiveName(std::string_view name);

// Each running process's command line, one argument each, by process id (as
// FileUsageSnapshot::processArguments holds them).
using CommandLines = std::map<int, std::vector<std::string>>;

// What runs now, read from <root>/proc. Nothing when the process table
// cannot be read whole: whether conda runs is then unknown, never "no".
// Blocks while every process is read; thread-safe.
std::optional<CommandLines> runningCommandLines(const std::string& root = "/");

// Whether a process started with `arguments` is conda at work on a package
// cache: conda, mamba or micromamba themselves, a conda-* tool (conda-build
// extracts packages too), or a Python running one of them as a script or
// with -m. By the program and script names only: a shell whose command line
// merely mentions conda is not one (the conda it starts is).
bool isCondaProcess(const std::vector<std::string>& arguments);

// The rule of a whole pkgs/ cache, asked when its extracted packages and
// archives are offered and again right before one of them goes: conda
// downloads and extracts a package into the cache first and links it into
// the environment after, so a package nothing uses yet may be one conda is
// installing. Why none of them may go now: a conda process runs (or what
// runs is unknown: `processes` is nothing), or a package folder or archive
// of the cache changed within the hour before `now` (the later of its
// modification and change times: an unpacked or copied file keeps an old
// modification time, never an old change time). Nothing when they may go.
std::optional<std::string> cacheBusy(const std::string& pkgs, const std::optional<CommandLines>& processes,
                                     platform::Date now);

// Why `path` (standardized) must stay when it is an extracted package of a
// pkgs/ cache, or an archive of the pkgs/ cache of one of the installs of
// `home`: user() for a package, then cacheBusy() over what runs now below
// `systemRoot` (its proc/; "/" for the running system).
// Nothing for every other path, without reading any process.
std::optional<std::string> blocker(const std::string& path, const std::string& home, platform::Date now,
                                   const std::string& systemRoot = "/");

}  // namespace tidvane::CondaPackages
