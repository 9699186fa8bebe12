#pragma once

// A JDK's archive as its vendors publish it for Linux: an installer the user
// downloaded and unpacked, or no longer needs. Other archives in Downloads
// are the user's own, whatever words their names share with a JDK's.

#include <string>
#include <string_view>

namespace tidvane::JdkArchives {

// Whether `name` is a file name a vendor gives its Linux JDK or JRE archive:
// Oracle's jdk-<v>_linux-<arch>_bin.tar.gz (and the older jdk-8u<n>-linux-<arch>),
// Adoptium Temurin's OpenJDK<v>U-jdk_<arch>_linux_hotspot_<version>.tar.gz,
// Amazon Corretto's amazon-corretto-<version>-linux-<arch>.tar.gz (and its
// amazon-corretto-<v>-<arch>-linux-jdk.tar.gz), Azul Zulu's
// zulu<version>-ca-jdk<version>-linux_<arch>.tar.gz; .zip as well.
bool hasVendorName(std::string_view name);

// What the archive's first entries show of its layout: the JDK's own, one top
// folder holding bin/java or release; another (files outside one top folder,
// or the whole archive read without either); or unknown (not an archive
// libarchive reads, unreadable, or more to read than this look takes).
enum class Layout { jdk, other, unknown };

// Reads at most the first few megabytes of the file at `path` (a link is
// not followed), never unpacking anything. Blocking, never throws.
Layout layout(const std::string& path);

// Whether the file at `path` is a JDK's archive: a vendor's name, and no
// layout that shows another content.
bool isInstaller(const std::string& path);

}  // namespace tidvane::JdkArchives
