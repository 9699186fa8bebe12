#pragma once

// Model stores and conda caches laid out as their tools write them: the
// Hugging Face hub's blobs, refs and snapshots of relative links, Ollama's
// manifests and blobs, conda's pkgs/ beside environments that hard- or
// soft-link its files.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tidvane::test {

// A digest-like name: `c` repeated `length` times.
inline std::string digestOf(char c, std::size_t length = 64) { return std::string(length, c); }

inline std::string writeSizedFile(const std::string& path, std::size_t bytes, char fill = 'm') {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
    return path;
}

inline std::string writeTextFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// ---- Hugging Face hub ----

inline std::string hubBlob(const std::string& repository, const std::string& sha, std::size_t bytes) {
    return writeSizedFile(repository + "/blobs/" + sha, bytes);
}

inline void hubRef(const std::string& repository, const std::string& ref, const std::string& commit) {
    writeTextFile(repository + "/refs/" + ref, commit);
}

// snapshots/<commit>/<file> -> ../../blobs/<sha> (one more ../ per folder of `file`).
inline std::string hubLink(const std::string& repository, const std::string& commit, const std::string& file,
                           const std::string& sha) {
    const std::string link = repository + "/snapshots/" + commit + "/" + file;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    std::string up = "../../";
    for (char c : file) up += c == '/' ? "../" : "";
    EXPECT_EQ(::symlink((up + "blobs/" + sha).c_str(), link.c_str()), 0) << link;
    return link;
}

// A model with two kept and two detached revisions: refs/main names A and
// refs/pr/1 names D (one ref ends its line, one does not: both occur). A
// links blobs 1 and 2, B (detached) links 2 and 3, C (detached) 3 and 4 (one
// of them in a subfolder), D links 5; `bytes` gives the blobs' sizes.
inline void hubModelWithDetachedRevisions(const std::string& repository,
                                          const std::map<char, std::size_t>& bytes) {
    for (const auto& [c, size] : bytes) hubBlob(repository, digestOf(c), size);
    hubRef(repository, "main", digestOf('a', 40) + "\n");
    hubRef(repository, "pr/1", digestOf('d', 40));
    hubLink(repository, digestOf('a', 40), "config.json", digestOf('1'));
    hubLink(repository, digestOf('a', 40), "model.safetensors", digestOf('2'));
    hubLink(repository, digestOf('b', 40), "model.safetensors", digestOf('2'));
    hubLink(repository, digestOf('b', 40), "config.json", digestOf('3'));
    hubLink(repository, digestOf('c', 40), "config.json", digestOf('3'));
    hubLink(repository, digestOf('c', 40), "onnx/model.onnx", digestOf('4'));
    hubLink(repository, digestOf('d', 40), "config.json", digestOf('5'));
}

// ---- the datasets library ----

// A built dataset at <cache>/<folder> (builder/config/version/hash): its
// Arrow file and a dataset_info.json as the library writes it, whose
// download_checksums name `sources` (URLs or local paths).
inline std::string builtDataset(const std::string& cache, const std::string& folder,
                                const std::vector<std::string>& sources, std::size_t bytes = 8192) {
    const std::string path = cache + "/" + folder;
    std::string checksums;
    for (const auto& source : sources) {
        checksums += (checksums.empty() ? "" : ",") + std::string("\"") + source +
                     R"(":{"num_bytes":51,"checksum":null})";
    }
    writeTextFile(path + "/dataset_info.json",
                  R"({"description":"","citation":"","homepage":"","license":"",)"
                  R"("features":{"q1":{"dtype":"string","_type":"Value"}},"builder_name":"csv",)"
                  R"("config_name":"default","version":{"version_str":"0.0.0","major":0,"minor":0,"patch":0},)"
                  R"("splits":{"train":{"name":"train","num_bytes":120,"num_examples":3}},)"
                  R"("download_checksums":{)" +
                      checksums + R"(},"download_size":51,"dataset_size":120,"size_in_bytes":171})");
    writeSizedFile(path + "/csv-train.arrow", bytes, 'd');
    return path;
}

// A file of downloads/, with the <name>.json record naming its `url`.
inline std::string datasetsDownload(const std::string& cache, const std::string& name, const std::string& url,
                                    std::size_t bytes = 4096) {
    writeTextFile(cache + "/downloads/" + name + ".json", R"({"url":")" + url + R"(","etag":null})");
    return writeSizedFile(cache + "/downloads/" + name, bytes, 'w');
}

// ---- Ollama ----

inline std::string ollamaBlob(const std::string& models, const std::string& name, std::size_t bytes) {
    return writeSizedFile(models + "/blobs/" + name, bytes, 'o');
}

// A manifest as Ollama writes it, naming `config` and `layers` (hex digests).
inline void ollamaManifest(const std::string& models, const std::string& model, const std::string& config,
                           const std::vector<std::string>& layers) {
    std::string text =
        R"({"schemaVersion":2,"mediaType":"application/vnd.docker.distribution.manifest.v2+json",)"
        R"("config":{"mediaType":"application/vnd.docker.container.image.v1+json","digest":"sha256:)" +
        config + R"(","size":485},"layers":[)";
    for (std::size_t i = 0; i < layers.size(); ++i) {
        text += (i ? "," : "") +
                std::string(R"({"mediaType":"application/vnd.ollama.image.model","digest":"sha256:)") +
                layers[i] + R"(","size":1024})";
    }
    writeTextFile(models + "/manifests/registry.ollama.ai/library/" + model, text + "]}");
}

// ---- conda ----

// An extracted package: info/index.json and one file at `file`.
inline std::string condaPackage(const std::string& pkgs, const std::string& name, const std::string& file,
                                std::size_t bytes = 8192) {
    writeTextFile(pkgs + "/" + name + "/info/index.json", R"({"name":")" + name + R"("})");
    writeSizedFile(pkgs + "/" + name + "/" + file, bytes, 'c');
    return pkgs + "/" + name;
}

}  // namespace tidvane::test
