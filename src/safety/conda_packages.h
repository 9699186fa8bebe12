#pragma once

// conda's package caches: <root>/pkgs/<name>-<version>-<build>/ (an extracted
// package, with its info/) beside the downloaded archives, and the
// environments that use them: <root> itself, <root>/envs/<name>, the folders
// of each envs_dirs, and the prefixes ~/.conda/environments.txt lists
// (`conda create -p <folder>` writes them there).

#include <optional>
#include <string>
#include <vector>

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

// Why `path` (standardized) must stay when it is an extracted package of a
// pkgs/ cache; nothing for every other path.
std::optional<std::string> blocker(const std::string& path, const std::string& home);

}  // namespace tidvane::CondaPackages
