#pragma once

// What inside a model store (the Hugging Face hub cache, Ollama's models) or
// a conda package cache nothing kept uses: the pieces offered one by one
// while the store as a whole stays protected. The same reading judges a piece
// when it is offered and again right before it is removed (blocker()).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tidvane::StorePieces {

// ---- Hugging Face hub: <hub>/<kind>--<org>--<name>/{blobs,refs,snapshots} ----

// A snapshot that no file of refs/ names (what `hf cache` calls detached).
struct HubRevision {
    std::string repository;  // the repository's folder
    std::string commit;
    std::string snapshot;            // snapshots/<commit>
    std::vector<std::string> blobs;  // blobs its links reach that no kept snapshot's links reach
};

// The hub cache: $HF_HUB_CACHE, else $HF_HOME/hub, else ~/.cache/huggingface/hub.
std::string hubCache(const std::string& home);
// The detached revisions of every repository of `hub`, repository by
// repository. A repository whose refs or kept snapshots cannot be read whole
// offers nothing: what its kept revisions use is then unknown.
std::vector<HubRevision> detachedRevisions(const std::string& hub);
// The repository's display name ("org/name", "datasets · org/name").
std::string hubRepositoryName(const std::string& repository);

// ---- Ollama: <models>/manifests/<registry>/<namespace>/<model>/<tag>, <models>/blobs/sha256-<hex> ----

// $OLLAMA_MODELS, else ~/.ollama/models.
std::string ollamaModels(const std::string& home);
// The blob file names ("sha256-<hex>") the manifests of `models` name;
// nothing when a manifest cannot be read or understood.
std::optional<std::set<std::string>> ollamaNamedBlobs(const std::string& models);
// "sha256-<hex>-partial" or "sha256-<hex>-partial-<n>": a download Ollama left
// or is writing.
bool isOllamaPartialName(const std::string& name);
// "sha256-<64 hex>".
bool isOllamaBlobName(const std::string& name);

// ---- conda: <root>/pkgs/<name>-<version>-<build>/ beside <root>/conda-meta and <root>/envs ----

// The installs whose pkgs/ caches are offered, relative to the home.
std::vector<std::string> condaInstalls();
// The environments conda knows in `home`: each install's base and its envs/,
// and what ~/.conda/environments.txt lists.
std::vector<std::string> condaEnvironments(const std::string& home);
// Whether `folder` is a package conda extracted into a pkgs/ cache (it holds info/).
bool isExtractedCondaPackage(const std::string& folder);
// The reason an environment of `environments` uses the extracted package at
// `package`: its conda-meta/ names the package, or a file of the package is
// hard- or soft-linked from it. A package file with other hard links that no
// environment holds at its place counts as used too. Nothing: no one uses it.
std::optional<std::string> condaPackageUser(const std::string& package,
                                            const std::vector<std::string>& environments,
                                            const std::string& home);

// ---- the check of the removal gate ----

// Why `path` (standardized) must stay, when it is a piece of one of the
// stores above that something kept still uses: a snapshot a ref names, a blob
// a kept snapshot links to, a blob an Ollama manifest names (or any blob
// while the manifests cannot be read), a partial download changed within the
// last hour, an extracted conda package an environment uses. Nothing for
// every other path.
std::optional<std::string> blocker(const std::string& path, const std::string& home);

}  // namespace tidvane::StorePieces
