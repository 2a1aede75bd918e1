/*
 * Checks the header at the start of a file and returns the few fields the rest of the reader
 * needs, or throws a ParseError whose text tells the user what is wrong. The checks run from
 * coarse to fine: file type, format, version, then length and ranges, so that a file of the wrong
 * kind is named as such and not called damaged. One cursor walks the leading fields in sequence;
 * the later fields are reached through new cursors at fixed offsets.
 */
#include <onenote_reader/store/store_header.h>

#include <string>

namespace quillet::onenote_reader {
namespace {

constexpr std::size_t kHeaderSize = 1024;
constexpr char kSectionType[] = "7B5C52E4-D88C-4DA7-AEB1-5378D02996D3";
constexpr char kTocType[] = "43FF2FA1-EFD9-4C76-9EE2-10EA5722765F";
constexpr char kDesktopFormat[] = "109ADD3F-911B-49F5-A5D0-1791EDC8AED8";
constexpr char kWebPackagingFormat[] = "638DE92F-A6D4-4BC1-9A36-B3FC2511A5B7";
constexpr std::uint32_t kSectionVersion = 0x2A;
constexpr std::uint32_t kTocVersion = 0x1B;

}  // namespace

StoreHeader readStoreHeader(Bytes file) {
  if (file.size() >= 4 && file[0] == 'M' && file[1] == 'S' && file[2] == 'C' && file[3] == 'F') {
    throw ParseError("This is a OneNote notebook package (.onepkg), not a section file");
  }
  ByteCursor cursor(file, "the file header");
  // Comes before the full header check so that a tiny file is reported as foreign, not as a
  // damaged OneNote file.
  if (file.size() < 16) throw ParseError("This is not a OneNote file: it is too short");
  const Guid fileType = Guid::read(cursor);
  StoreHeader header;
  // The parse results are dereferenced unchecked, so the GUID constants above must stay
  // well-formed.
  if (fileType == *Guid::parse(kSectionType)) {
    header.kind = StoreKind::section;
  } else if (fileType == *Guid::parse(kTocType)) {
    header.kind = StoreKind::tableOfContents;
  } else {
    throw ParseError("This is not a OneNote file");
  }
  if (file.size() < kHeaderSize) throw ParseError("The OneNote file is damaged: it is shorter than its header");
  // Moves from offset 16 to 32; the two GUIDs and the version that follow depend on this position.
  cursor.skip(16);  // guidFile
  const Guid legacyVersion = Guid::read(cursor);
  const Guid format = Guid::read(cursor);
  // Tested ahead of the desktop format, or these files would get only the general message about an
  // unknown format.
  if (format == *Guid::parse(kWebPackagingFormat)) {
    throw ParseError("OneNote web/OneDrive format not supported: open the section in OneNote for the desktop and "
                     "save a copy, then import that");
  }
  const std::uint32_t lastWriter = cursor.u32();
  const std::uint32_t expected = header.kind == StoreKind::section ? kSectionVersion : kTocVersion;
  if (format != *Guid::parse(kDesktopFormat)) throw ParseError("This is not a OneNote file of a known format");
  if (!legacyVersion.isZero() || lastWriter != expected) {
    throw ParseError("This file was saved by OneNote 2007 or older, which cannot be read: open and save it in OneNote "
                     "2010 or later");
  }
  // The size the file was written with (0 when not kept): a file cut short
  // may still hold every list it names, and would read without its end.
  ByteCursor length(file.subspan(0xC4), "the file header");
  const std::uint64_t written = length.u64();
  // Only a shortfall is an error: with 5000 written, 4096 present bytes are refused, while 6000
  // pass.
  if (written > file.size()) {
    throw ParseError("The file is damaged: it is cut short (" + std::to_string(file.size()) + " of its " +
                     std::to_string(written) + " bytes are there)");
  }
  ByteCursor fields(file.subspan(0x60), "the file header");
  header.transactionsInLog = fields.u32();
  ByteCursor refs(file.subspan(0xA0), "the file header");
  // Each call consumes 12 bytes, so the second reference is read from 0xAC; swapping the two lines
  // would swap the chunks.
  header.transactionLog = ChunkRef::read64x32(refs);
  header.rootFileNodeList = ChunkRef::read64x32(refs);
  // Both must lie inside the file; the lists they name are checked as read.
  chunkBytes(file, header.transactionLog, "the transaction log");
  // The returned bytes are dropped, as only the check matters. A nil reference throws too, so both
  // chunks are mandatory.
  chunkBytes(file, header.rootFileNodeList, "the root file node list");
  return header;
}

}  // namespace quillet::onenote_reader
