/*
 * Collects archive members in memory and streams them through libarchive in the order they were
 * added. The adding methods check nothing, so a test can describe links and paths that a real
 * package should not have. The same SHA-256 helper serves the installed-files lists and the signed
 * assets, and bundle() combines these parts into a complete prefix.
 */
#include "support/archive_builder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tidvane::test {

ArchiveBuilder& ArchiveBuilder::file(const std::string& path, const std::string& content, unsigned mode) {
    members_.push_back({path, AE_IFREG, mode, content, "", ""});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::folder(const std::string& path, unsigned mode) {
    members_.push_back({path, AE_IFDIR, mode, "", "", ""});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::symlink(const std::string& path, const std::string& target) {
    members_.push_back({path, AE_IFLNK, 0777, "", target, ""});
    return *this;
}

// Stored with the regular file type, so the target is what tells it from a file in write() and
// fileList().
ArchiveBuilder& ArchiveBuilder::hardlink(const std::string& path, const std::string& target) {
    members_.push_back({path, AE_IFREG, 0644, "", "", target});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::special(const std::string& path, unsigned type) {
    members_.push_back({path, type, 0644, "", "", ""});
    return *this;
}

std::string ArchiveBuilder::write(const std::string& path) const {
    // The deleter frees the writer on the throwing paths too.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    if (format_ == Format::tarGz) {
        // Restricted pax adds extended headers only for members that plain ustar cannot describe.
        archive_write_set_format_pax_restricted(writer.get());
        archive_write_add_filter_gzip(writer.get());
    } else {
        archive_write_set_format_zip(writer.get());
    }
    if (archive_write_open_filename(writer.get(), path.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(writer.get()));
    }
    for (const Member& member : members_) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.path.c_str());
        archive_entry_set_filetype(entry.get(), member.type);
        archive_entry_set_perm(entry.get(), member.mode);
        if (!member.symlinkTarget.empty())
            archive_entry_set_symlink(entry.get(), member.symlinkTarget.c_str());
        if (!member.hardlinkTarget.empty()) {
            archive_entry_set_hardlink(entry.get(), member.hardlinkTarget.c_str());
            // A hard link carries no data of its own; its content is that of the target.
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.content.size()));
        }
        // libarchive's codes get lower as they get worse, so a warning still passes and anything
        // below it throws.
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
            throw std::runtime_error(archive_error_string(writer.get()));
        }
        if (!member.content.empty())
            archive_write_data(writer.get(), member.content.data(), member.content.size());
    }
    // Writes the end of the archive and closes the file, so the caller can read it as soon as the
    // path is returned.
    archive_write_close(writer.get());
    return path;
}

std::string sha256Hex(const std::string& content) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminator. The padding keeps leading zeros: byte 10 becomes "0a", so
        // 32 bytes give 64 digits.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string installedFileLine(const std::string& path, const std::string& content) {
    // Hash, two spaces, path: the layout sha256sum prints.
    return sha256Hex(content) + "  " + path + "\n";
}

// Call it after the files it should list, since later ones are missed. The list does not name
// itself, because it is added once the loop is done. Folders, symlinks and hard links are left
// out.
ArchiveBuilder& ArchiveBuilder::fileList() {
    std::string list;
    for (const Member& member : members_) {
        if (member.type == AE_IFREG && member.hardlinkTarget.empty())
            list += installedFileLine(member.path, member.content);
    }
    return file("share/tidvane/installed-files", list);
}

// Identifier and version go into the JSON unescaped, so they must not contain quotes or
// backslashes. Members added to the result afterwards, such as a test's symlink, are not in its
// list.
ArchiveBuilder ArchiveBuilder::bundle(Format format, const std::string& identifier,
                                      const std::string& version, const std::string& program) {
    ArchiveBuilder builder(format);
    builder.folder("bin/")
        .file("bin/tidvane", program, 0755)
        .file("libexec/tidvane/TidvaneReadWorker", "#!/bin/sh\nexit 0\n", 0755)
        .file("share/tidvane/bundle-info.json",
              R"({"identifier": ")" + identifier + R"(", "version": ")" + version + R"(", "build": "3"})")
        .fileList();
    return builder;
}

}  // namespace tidvane::test
