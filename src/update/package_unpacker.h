#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tidvane {

// A package that cannot be unpacked safely or at all, with a Portuguese
// sentence for the status line.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PackageKind { tarGz, zip, other };

// The kind of a package from its signed asset name (".tar.gz" or ".zip" in
// any letter case); the downloaded file's own name plays no part.
PackageKind packageKind(const std::string& assetName);

// The most a package may unpack to: its signed size times a fixed factor,
// well above what compression achieves on a program's files, so that a small
// signed package can never fill the disk.
std::uint64_t maxUnpackedBytes(std::int64_t signedSize);

// Unpacks a .tar.gz or .zip archive into `destination`, an empty folder of
// ours. Every member is written relative to descriptors opened without
// following links, with O_EXCL, so nothing can land outside `destination`.
// The whole package is refused (PackageError) when a member has an absolute
// path or a ".." component, is a device, pipe or socket, carries a
// set-user-ID or set-group-ID bit, is a link that points outside the
// package (a hard link to a symbolic link is judged as that link at its new
// place), or repeats an earlier member; when what it writes would pass
// `maxUnpackedBytes`; also when the archive is not readable. Modes are
// masked: nothing is writable by group or others, and only folders and
// executables keep execute bits. What was written before the refusal stays in `destination` for
// the caller to remove. Blocks; safe on any thread.
void unpackPackage(const std::string& package, PackageKind kind, const std::string& destination,
                   std::uint64_t maxUnpackedBytes);

}  // namespace tidvane
