#pragma once

// The datasets library's cache: each built dataset lies in
// <cache>/<builder>/<config>/<version>/<hash>/ (its Arrow files beside a
// dataset_info.json whose download_checksums name its sources, by URL or
// local path), and downloads/ holds what was downloaded, each file beside a
// <name>.json naming its `url`. The library rebuilds a dataset from its
// sources; one built from a local file that is gone cannot be rebuilt, and
// the cache then holds the only copy of its data.

#include <optional>
#include <string>
#include <vector>

namespace tidvane::HuggingFaceDatasets {

// $HF_DATASETS_CACHE, else $HF_HOME/datasets, else ~/.cache/huggingface/datasets.
std::string cacheFolder(const std::string& home);

// A piece of the cache that stays, and why (a Portuguese text for the user).
struct KeptPiece {
    std::string path;
    std::string reason;
    bool operator==(const KeptPiece&) const = default;
};

// The rule, asked when the cache is offered and again right before a piece
// of it goes: the built datasets and downloads of `cache` that must stay. A
// built dataset stays when a local source its dataset_info.json names is
// gone, when that file is there but cannot be read, and when it names no
// source and the dataset is not a hub repository's (<owner>___<name>): where
// it came from is then unknown. A download stays when the local file its
// <name>.json names is gone. In path order. Blocks on the file system; thread-safe.
std::vector<KeptPiece> keptPieces(const std::string& cache);

// Why `path` (standardized) must stay: it is, holds or lies in a piece of
// the datasets cache of `home` that keptPieces() keeps. Nothing for every
// other path.
std::optional<std::string> blocker(const std::string& path, const std::string& home);

}  // namespace tidvane::HuggingFaceDatasets
