#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillet {

class ArchiveSource;

// Where an entry of a ZIP archive lies in its bytes, as its central directory
// and local header say: enough to copy the entry into another archive without
// decompressing it.
struct ZipDirectoryEntry {
  QByteArray name;
  std::uint16_t versionMadeBy = 0;
  std::uint16_t versionNeeded = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  QByteArray centralExtra;
  QByteArray comment;
  QByteArray localExtra;
  // The local header as it lies in the archive, to tell whether it can be
  // copied as it is.
  QByteArray storedLocalHeader;
  // The offset of the compressed data, right after the local header.
  std::uint64_t dataOffset = 0;
};

// The entries of the archive in directory order; none when the bytes are not
// a plain ZIP this reader vouches for (ZIP64, a split archive, offsets or
// sizes outside the bytes), so that the caller takes a slower, general path.
// Reads the end record, the directory and each entry's local header where
// they lie, nothing else.
std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(const ArchiveSource& source);
std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(const QByteArray& bytes);

}  // namespace quillet
