#include <quillet_api/archive/zip_directory.h>

namespace quillet {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kFar = 0xffffffff;

// Little-endian reads with bounds checked by the caller.
std::uint16_t u16(const QByteArray& b, std::uint64_t at) {
  return std::uint16_t(std::uint8_t(b[qsizetype(at)]) | std::uint8_t(b[qsizetype(at + 1)]) << 8);
}
std::uint32_t u32(const QByteArray& b, std::uint64_t at) {
  return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}

}  // namespace

std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(const QByteArray& bytes) {
  const std::uint64_t size = std::uint64_t(bytes.size());
  if (size < 22) return std::nullopt;
  // The end record sits before a comment of at most 65,535 bytes.
  std::optional<std::uint64_t> end;
  const std::uint64_t lowest = size >= 22 + 0xffff ? size - 22 - 0xffff : 0;
  for (std::uint64_t at = size - 22 + 1; at-- > lowest;) {
    if (u32(bytes, at) == kEndSignature && at + 22 + u16(bytes, at + 20) == size) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  if (*end >= 20 && u32(bytes, *end - 20) == kZip64LocatorSignature) return std::nullopt;
  const std::uint16_t disk = u16(bytes, *end + 4), directoryDisk = u16(bytes, *end + 6);
  const std::uint16_t onDisk = u16(bytes, *end + 8), count = u16(bytes, *end + 10);
  const std::uint32_t directorySize = u32(bytes, *end + 12), directoryOffset = u32(bytes, *end + 16);
  if (disk != 0 || directoryDisk != 0 || onDisk != count || count == 0xffff || directoryOffset == kFar ||
      std::uint64_t(directoryOffset) + directorySize > *end)
    return std::nullopt;

  std::vector<ZipDirectoryEntry> entries;
  entries.reserve(count);
  std::uint64_t at = directoryOffset;
  const std::uint64_t directoryEnd = std::uint64_t(directoryOffset) + directorySize;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + 46 > directoryEnd || u32(bytes, at) != kCentralSignature) return std::nullopt;
    ZipDirectoryEntry e;
    e.versionMadeBy = u16(bytes, at + 4);
    e.versionNeeded = u16(bytes, at + 6);
    e.flags = u16(bytes, at + 8);
    e.method = u16(bytes, at + 10);
    e.dosTime = u16(bytes, at + 12);
    e.dosDate = u16(bytes, at + 14);
    e.crc = u32(bytes, at + 16);
    e.compressedSize = u32(bytes, at + 20);
    e.size = u32(bytes, at + 24);
    const std::uint16_t nameLength = u16(bytes, at + 28), extraLength = u16(bytes, at + 30),
                        commentLength = u16(bytes, at + 32);
    e.internalAttributes = u16(bytes, at + 36);
    e.externalAttributes = u32(bytes, at + 38);
    const std::uint32_t localOffset = u32(bytes, at + 42);
    if (u16(bytes, at + 34) != 0 || e.compressedSize == kFar || e.size == kFar || localOffset == kFar)
      return std::nullopt;
    const std::uint64_t variable = at + 46;
    if (variable + nameLength + extraLength + commentLength > directoryEnd) return std::nullopt;
    e.name = bytes.mid(qsizetype(variable), nameLength);
    e.centralExtra = bytes.mid(qsizetype(variable + nameLength), extraLength);
    e.comment = bytes.mid(qsizetype(variable + nameLength + extraLength), commentLength);
    at = variable + nameLength + extraLength + commentLength;

    // The local header: its name must agree, its extra field may differ.
    if (std::uint64_t(localOffset) + 30 > directoryOffset || u32(bytes, localOffset) != kLocalSignature)
      return std::nullopt;
    const std::uint16_t localName = u16(bytes, localOffset + 26), localExtra = u16(bytes, localOffset + 28);
    const std::uint64_t data = std::uint64_t(localOffset) + 30 + localName + localExtra;
    if (data + e.compressedSize > directoryOffset) return std::nullopt;
    if (bytes.mid(qsizetype(localOffset) + 30, localName) != e.name) return std::nullopt;
    e.localExtra = bytes.mid(qsizetype(localOffset) + 30 + localName, localExtra);
    e.dataOffset = data;
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace quillet
