/*
 * Builds the entry list of a plain ZIP archive by working back from its end. The end record gives
 * the directory's place, the directory gives each entry and the offset of its local header, and
 * the local headers are then visited in directory order to confirm the names and find where the
 * data starts. A failed check gives up the whole list, not just one entry. Offsets are added in 64
 * bits, so that 32-bit fields cannot wrap around and slip through a bounds check.
 */
#include <quillet_api/archive/zip_directory.h>

#include <quillet_api/archive/archive_source.h>

#include <algorithm>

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
  return readZipDirectory(*archiveSourceOfBytes(bytes));
}

std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(const ArchiveSource& source) {
  const std::uint64_t size = source.size();
  if (size < 22) return std::nullopt;
  // The end record sits before a comment of at most 65,535 bytes: the tail
  // is read once, and the directory after it, not the whole archive.
  const std::uint64_t tailStart = size >= 22 + 0xffff + 20 ? size - 22 - 0xffff - 20 : 0;
  // The start leaves 20 bytes beyond the longest comment, so that a ZIP64 locator right before the
  // end record is in the tail too.
  const QByteArray tail = source.read(tailStart, std::size_t(size - tailStart));
  std::optional<std::uint64_t> end;
  const std::uint64_t lowest = size - tailStart >= 22 + 0xffff ? size - tailStart - 22 - 0xffff : 0;
  // Searches backwards from the last place a 22-byte record fits; decrementing in the test lets
  // offset 0 be tried without the unsigned index wrapping inside the body. A signature counts just
  // when its comment ends exactly at the end of the archive: in a tail of 122 bytes, a record at
  // 90 needs a comment length of 10.
  for (std::uint64_t at = size - tailStart - 22 + 1; at-- > lowest;) {
    if (u32(tail, at) == kEndSignature && at + 22 + u16(tail, at + 20) == size - tailStart) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  if (*end >= 20 && u32(tail, *end - 20) == kZip64LocatorSignature) return std::nullopt;
  const std::uint16_t disk = u16(tail, *end + 4), directoryDisk = u16(tail, *end + 6);
  const std::uint16_t onDisk = u16(tail, *end + 8), count = u16(tail, *end + 10);
  const std::uint32_t directorySize = u32(tail, *end + 12), directoryOffset = u32(tail, *end + 16);
  const std::uint64_t endOffset = tailStart + *end;
  // A count of 0xffff or an offset of 0xffffffff means that the real value is in ZIP64 records.
  // The directory must end no later than the end record begins, which also keeps the read below
  // within the archive.
  if (disk != 0 || directoryDisk != 0 || onDisk != count || count == 0xffff || directoryOffset == kFar ||
      std::uint64_t(directoryOffset) + directorySize > endOffset)
    return std::nullopt;
  const QByteArray directory = source.read(directoryOffset, directorySize);

  std::vector<ZipDirectoryEntry> entries;
  entries.reserve(count);
  // Where each local header lies, and how much of it to read: room for an
  // extra field as long as the central one, which it mostly is.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> locals;
  locals.reserve(count);
  std::uint64_t at = 0;
  const std::uint64_t directoryEnd = directorySize;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (at + 46 > directoryEnd || u32(directory, at) != kCentralSignature) return std::nullopt;
    ZipDirectoryEntry e;
    e.versionMadeBy = u16(directory, at + 4);
    e.versionNeeded = u16(directory, at + 6);
    e.flags = u16(directory, at + 8);
    e.method = u16(directory, at + 10);
    e.dosTime = u16(directory, at + 12);
    e.dosDate = u16(directory, at + 14);
    e.crc = u32(directory, at + 16);
    e.compressedSize = u32(directory, at + 20);
    e.size = u32(directory, at + 24);
    const std::uint16_t nameLength = u16(directory, at + 28), extraLength = u16(directory, at + 30),
                        commentLength = u16(directory, at + 32);
    e.internalAttributes = u16(directory, at + 36);
    e.externalAttributes = u32(directory, at + 38);
    const std::uint32_t localOffset = u32(directory, at + 42);
    if (u16(directory, at + 34) != 0 || e.compressedSize == kFar || e.size == kFar || localOffset == kFar)
      return std::nullopt;
    const std::uint64_t variable = at + 46;
    if (variable + nameLength + extraLength + commentLength > directoryEnd) return std::nullopt;
    e.name = directory.mid(qsizetype(variable), nameLength);
    e.centralExtra = directory.mid(qsizetype(variable + nameLength), extraLength);
    e.comment = directory.mid(qsizetype(variable + nameLength + extraLength), commentLength);
    at = variable + nameLength + extraLength + commentLength;
    // With at least 30 bytes between the local header and the directory, the guess stored below is
    // never under 30, so the fixed header fields can be read later without another check.
    if (std::uint64_t(localOffset) + 30 > directoryOffset) return std::nullopt;
    locals.emplace_back(localOffset, std::min<std::uint64_t>(30 + std::uint64_t(nameLength) + extraLength,
                                                             directoryOffset - localOffset));
    entries.push_back(std::move(e));
  }

  // The local headers: their names must agree, their extra fields may
  // differ. The headers of small entries lie close together, so one read
  // takes those that follow within reach, not a read for each.
  constexpr std::uint64_t kReach = std::uint64_t(64) << 10;
  ArchiveSourceWindow window(source);
  std::size_t reached = 0;
  std::uint64_t ahead = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ZipDirectoryEntry& e = entries[i];
    const auto [localOffset, guess] = locals[i];
    // Starts a new run when entry i is not covered by the last one; reached is the first entry
    // after the run and ahead is where the run ends. With headers at 0, 1,000 and 70,000 and
    // guesses of 40, the first two share a run ending at 1,040, while the third would end past
    // 65,536 and starts its own. An offset lower than the one before it also ends a run.
    if (reached <= i) {
      ahead = localOffset + guess;
      for (reached = i + 1; reached < locals.size(); ++reached) {
        const auto [next, nextGuess] = locals[reached];
        if (next < locals[reached - 1].first || next + nextGuess > localOffset + kReach) break;
        ahead = next + nextGuess;
      }
    }
    const char* local = window.at(localOffset, std::size_t(guess), ahead);
    // This only wraps the window's memory; the header kept in the entry is a copy made below.
    const QByteArray head = QByteArray::fromRawData(local, qsizetype(guess));
    if (u32(head, 0) != kLocalSignature) return std::nullopt;
    const std::uint16_t localName = u16(head, 26), localExtra = u16(head, 28);
    const std::uint64_t headerSize = 30 + std::uint64_t(localName) + localExtra;
    const std::uint64_t data = localOffset + headerSize;
    // As the data starts after the header, this bound covers the header as well, so the longer
    // read below also stops before the directory.
    if (data + e.compressedSize > directoryOffset) return std::nullopt;
    // A longer extra field than guessed takes a read of its own.
    const QByteArray header = headerSize <= guess ? QByteArray(local, qsizetype(headerSize))
                                                  : source.read(localOffset, std::size_t(headerSize));
    if (header.mid(30, localName) != e.name) return std::nullopt;
    e.localExtra = header.mid(30 + localName, localExtra);
    e.storedLocalHeader = header;
    e.dataOffset = data;
  }
  return entries;
}

}  // namespace quillet
