// The datasets library reads a built dataset back from the cache, and builds
// it again from its sources when the cache lost it. A source on the hub or
// on the web is downloaded again; a local file (`load_dataset("csv",
// data_files=...)`) is read where it was, and a built dataset whose local
// file is gone holds the only copy of its data. What cannot be read cannot
// vouch for its source either, so it stays too, as does a dataset whose
// record names no source unless it is a hub repository's. Both the offer and the check
// right before each removal ask keptPieces() below.

#include "safety/huggingface_datasets.h"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "safety/store_reading.h"

namespace tidvane::HuggingFaceDatasets {
namespace {

// <builder>/<config>/<version>/<hash> below the cache.
constexpr int kDatasetDepth = 4;
// dataset_info.json holds the features and splits besides the sources; a
// download's record holds a URL and an ETag.
constexpr std::size_t kInfoBytes = 16 << 20;
constexpr std::size_t kRecordBytes = 1 << 20;
constexpr std::string_view kRecordSuffix = ".json";

constexpr const char* kUnreadableInfoText =
    "Não foi possível ler o dataset_info.json deste dataset: sem saber de onde ele veio, ele pode ser a única "
    "cópia dos dados e fica.";
constexpr const char* kUnreadableRecordText =
    "Não foi possível ler de onde veio este download: ele pode ser a única cópia dos dados e fica.";
constexpr const char* kNoSourceText =
    "O dataset_info.json deste dataset não diz de onde ele veio: ele pode ter sido feito de arquivos locais "
    "e ser a única cópia dos dados, e fica.";
constexpr const char* kUnreadableFolderText =
    "Não foi possível ler esta pasta do cache de datasets: o que ela guarda pode ser a única cópia de um "
    "dataset e fica.";

std::string onlyCopyText(const std::string& source) {
    return "Cópia única: o arquivo de origem " + source +
           " não existe mais, e os dados dele só estão neste cache.";
}

// The local file a source names, as written; nothing for a remote one. A
// path that is not absolute names no place we could look at.
std::optional<std::string> localSource(const std::string& source) {
    if (source.starts_with("file:")) return platform::pathFromFileUrl(source).value_or(source);
    if (source.find("://") != std::string::npos) return std::nullopt;
    return source;
}

// Whether the local file is there to build the dataset from again. A place
// that cannot be reached counts as gone: the library could not read it either.
bool present(const std::string& local) {
    struct stat info {};
    return local.starts_with('/') && ::stat(local.c_str(), &info) == 0;
}

std::optional<nlohmann::json> readJson(const std::string& path, std::size_t limit) {
    const auto text = platform::readRegularFile(path, limit);
    if (!text) return std::nullopt;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// The folder of a hub repository's dataset, <owner>___<name>: the hub holds
// its data whatever the record says.
bool isHubRepository(std::string_view builder) {
    const auto separator = builder.find("___");
    return separator != std::string_view::npos && separator > 0 && separator + 3 < builder.size();
}

// Why a built dataset stays: a local source of it is gone, or where it came
// from cannot be told. The library records the sources only when asked to
// verify them, so most records name none. The packaged builders (csv, json,
// parquet, imagefolder, ...) read the files the user gave, and one given a
// folder is cached under that folder's name, so only a hub repository's
// folder vouches for a source the record does not name.
std::optional<std::string> datasetKept(const std::string& folder, std::string_view builder) {
    const std::string record = platform::appendPath(folder, "dataset_info.json");
    // The library writes the record last and only then moves the folder into
    // place; it reads no folder without one back, and builds that dataset
    // again from its sources.
    if (!platform::entryExists(record)) return std::nullopt;
    const auto info = readJson(record, kInfoBytes);
    if (!info) return kUnreadableInfoText;
    const auto checksums = info->find("download_checksums");
    const bool named = checksums != info->end() && !checksums->is_null();
    if (named && !checksums->is_object()) return kUnreadableInfoText;
    if (!named || checksums->empty()) {
        if (isHubRepository(builder)) return std::nullopt;
        return kNoSourceText;
    }
    for (const auto& [source, checksum] : checksums->items()) {
        const auto local = localSource(source);
        if (local && !present(*local)) return onlyCopyText(*local);
    }
    return std::nullopt;
}

// The downloads whose local source is gone, each with its record.
void judgeDownloads(const std::string& downloads, std::vector<KeptPiece>& kept) {
    const auto names = platform::directoryNames(downloads);
    if (!names) {
        kept.push_back({.path = downloads, .reason = kUnreadableFolderText});
        return;
    }
    for (const auto& name : *names) {
        if (!name.ends_with(kRecordSuffix) || name.size() == kRecordSuffix.size()) continue;
        const std::string record = platform::appendPath(downloads, name);
        const std::string download = record.substr(0, record.size() - kRecordSuffix.size());
        if (!platform::entryExists(download)) continue;
        std::optional<std::string> reason;
        const auto json = readJson(record, kRecordBytes);
        const auto url = json && json->contains("url") ? json->at("url") : nlohmann::json();
        if (!url.is_string()) {
            reason = kUnreadableRecordText;
        } else if (const auto local = localSource(url.get<std::string>()); local && !present(*local)) {
            reason = onlyCopyText(*local);
        }
        if (!reason) continue;
        kept.push_back({.path = download, .reason = *reason});
        kept.push_back({.path = record, .reason = *reason});
    }
}

void visit(const std::string& folder, int depth, std::string_view builder, std::vector<KeptPiece>& kept) {
    if (depth == kDatasetDepth) {
        if (auto reason = datasetKept(folder, builder))
            kept.push_back({.path = folder, .reason = std::move(*reason)});
        return;
    }
    const auto names = platform::directoryNames(folder);
    if (!names) {
        kept.push_back({.path = folder, .reason = kUnreadableFolderText});
        return;
    }
    for (const auto& name : *names) {
        const std::string child = platform::appendPath(folder, name);
        if (depth == 0 && name == "downloads") {
            if (StoreReading::isRealFolder(child)) judgeDownloads(child, kept);
        } else if (StoreReading::isRealFolder(child)) {
            visit(child, depth + 1, depth == 0 ? std::string_view(name) : builder, kept);
        }
    }
}

}  // namespace

std::string cacheFolder(const std::string& home) {
    if (auto cache = platform::absoluteEnvironmentPath("HF_DATASETS_CACHE")) return *cache;
    if (auto hfHome = platform::absoluteEnvironmentPath("HF_HOME")) return platform::appendPath(*hfHome, "datasets");
    return platform::appendPath(home, ".cache/huggingface/datasets");
}

std::vector<KeptPiece> keptPieces(const std::string& cache) {
    std::vector<KeptPiece> kept;
    if (!StoreReading::isRealFolder(cache)) return kept;
    visit(platform::standardizePath(cache), 0, {}, kept);
    // In path order, whatever order the folders list their entries in.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return kept;
}

std::optional<std::string> blocker(const std::string& path, const std::string& home) {
    const std::string cache = platform::standardizePath(cacheFolder(home));
    if (!platform::pathContains(cache, path) && !platform::pathContains(path, cache)) return std::nullopt;
    for (const auto& piece : keptPieces(cache)) {
        if (platform::pathContains(path, piece.path) || platform::pathContains(piece.path, path))
            return piece.reason;
    }
    return std::nullopt;
}

}  // namespace tidvane::HuggingFaceDatasets
