#pragma once

// Unpacks a notebook package (.onepkg, a cabinet) in memory with libmspack.
// Member names come back with "/" separators; a name that is absolute or
// climbs out with ".." is left out with a warning, and the unpacked sizes
// are capped, so a hostile package cannot exhaust memory.

#include <onenote_reader/store/byte_cursor.h>

#include <string>
#include <vector>

namespace quillet::onenote_reader {

struct PackageFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

struct UnpackedPackage {
  std::vector<PackageFile> files;
  std::vector<std::string> warnings;
};

// Most bytes all members of one package may unpack to.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{1} << 30;

UnpackedPackage unpackCabinet(Bytes bytes);

// "a\\b\\c" as "a/b/c"; empty when the name is absolute, names a drive or
// climbs out with "..".
std::string safePackagePath(std::string name);

}  // namespace quillet::onenote_reader
