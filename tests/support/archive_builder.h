#pragma once

#include <string>
#include <vector>

namespace tidvane::test {

// Writes .tar.gz or .zip archives member by member with libarchive, hostile
// members included, the way a package on the update server could be made.
// SHA-256 of `content` as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& content);

// One line of an installed-files list.
std::string installedFileLine(const std::string& path, const std::string& content);

class ArchiveBuilder {
public:
    enum class Format { tarGz, zip };
    explicit ArchiveBuilder(Format format) : format_(format) {}

    ArchiveBuilder& file(const std::string& path, const std::string& content, unsigned mode = 0644);
    ArchiveBuilder& folder(const std::string& path, unsigned mode = 0755);
    ArchiveBuilder& symlink(const std::string& path, const std::string& target);
    ArchiveBuilder& hardlink(const std::string& path, const std::string& target);
    // A member of another type (AE_IFCHR, AE_IFBLK, AE_IFIFO, AE_IFSOCK).
    ArchiveBuilder& special(const std::string& path, unsigned type);

    // Lists every regular file added so far in share/tidvane/installed-files,
    // as an installation lists its files.
    ArchiveBuilder& fileList();

    // Writes the archive to `path` and returns it.
    std::string write(const std::string& path) const;

    // The members of an installed prefix: bin/tidvane (running `program`),
    // the read worker, the bundle information file and the list of them.
    static ArchiveBuilder bundle(Format format, const std::string& identifier, const std::string& version,
                                 const std::string& program = "#!/bin/sh\nexit 0\n");

private:
    struct Member {
        std::string path;
        unsigned type = 0;
        unsigned mode = 0;
        std::string content;
        std::string symlinkTarget;
        std::string hardlinkTarget;
    };
    Format format_;
    std::vector<Member> members_;
};

}  // namespace tidvane::test
