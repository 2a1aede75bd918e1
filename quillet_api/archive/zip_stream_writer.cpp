#include <quillet_api/archive/zip_stream_writer.h>

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_bytes.h>
#include <quillet_api/archive/zip_pieces.h>

#include <record_kit/core/spread_work.h>
#include <tov_file_system_api/storage/file_copy_target.h>

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quillet {

namespace {

constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::uint16_t kDescriptorFlag = 1 << 3;
constexpr std::uint16_t kMadeByUnix = 3 << 8 | 20;
constexpr std::uint32_t kFileMode = std::uint32_t(0100644) << 16;

using zip_bytes::appendLe16;
using zip_bytes::appendLe32;

// The fields that the local header and the directory entry share, in their order.
void putShared(QByteArray& out, const ZipDirectoryEntry& e, std::uint16_t flags) {
  appendLe16(out, e.versionNeeded);
  appendLe16(out, flags);
  appendLe16(out, e.method);
  appendLe16(out, e.dosTime);
  appendLe16(out, e.dosDate);
  appendLe32(out, e.crc);
  appendLe32(out, e.compressedSize);
  appendLe32(out, e.size);
}

bool isAscii(const QByteArray& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// A piece of an entry's content, compressed on its own. All but the last end
// on a byte boundary without ending the stream, so that their outputs, joined,
// are one deflate stream. No piece refers to the one before it (a dictionary
// would save about one percent), so that a reader can inflate them in
// parallel too (see zip_pieces.h).
struct Piece {
  std::size_t entry = 0;
  qsizetype begin = 0;
  qsizetype end = 0;
  bool last = true;
  QByteArray out;
  uLong crc = 0;
};

constexpr qsizetype kPieceSize = qsizetype(256) << 10;

void compressPiece(const ZipContent& content, Piece& piece, int level) {
  const QByteArray& bytes = *content.bytes;
  const auto* data = reinterpret_cast<const Bytef*>(bytes.constData());
  const qsizetype length = piece.end - piece.begin;
  piece.crc = crc32(0, data + piece.begin, uInt(length));
  if (content.store || bytes.isEmpty()) return;
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ArchiveError("Could not start compressing");
  // The bound covers the data; a flush adds a few bytes more.
  piece.out.resize(qsizetype(deflateBound(&stream, uLong(length))) + 64);
  stream.next_in = const_cast<Bytef*>(data + piece.begin);
  stream.avail_in = uInt(length);
  stream.next_out = reinterpret_cast<Bytef*>(piece.out.data());
  stream.avail_out = uInt(piece.out.size());
  const int result = deflate(&stream, piece.last ? Z_FINISH : Z_SYNC_FLUSH);
  piece.out.truncate(qsizetype(stream.total_out));
  const bool done = piece.last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
  deflateEnd(&stream);
  if (!done) throw ArchiveError("Could not compress the entry \"" + content.name.toStdString() + "\"");
}

}  // namespace

void DeviceSink::write(const char* data, std::size_t size) {
  if (device_.write(data, qint64(size)) != qint64(size))
    throw ArchiveError("Could not write the archive: " + device_.errorString().toStdString());
}

std::uint64_t DeviceSink::copyFromFile(int descriptor, std::uint64_t offset, std::uint64_t length) {
  auto* target = dynamic_cast<FileCopyTarget*>(&device_);
  if (!target) return 0;
  // A target that failed fails the write of the rest, which names it.
  return target->appendFromFile(descriptor, offset, length);
}

std::vector<EncodedZipEntry> encodeZipEntries(const std::vector<ZipContent>& contents, int level, bool parallel) {
  std::vector<Piece> pieces;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < contents.size(); ++k) {
    const qsizetype size = contents[k].bytes->size();
    if (std::uint64_t(size) >= 0xffffffffu) throw ArchiveError("An entry is too large for this writer");
    total += std::uint64_t(size);
    // Large entries are split, so that one changed page uses every core too.
    const bool split = !contents[k].store && size >= 2 * kPieceSize;
    for (qsizetype at = 0; at < size || at == 0; at += split ? kPieceSize : std::max<qsizetype>(size, 1)) {
      const qsizetype end = split ? std::min(size, at + kPieceSize) : size;
      pieces.push_back({k, at, end, end == size, {}, 0});
      if (end == size) break;
    }
  }
  // Threads pay off only when there is more to compress than starting them costs.
  constexpr std::uint64_t kWorthAThread = std::uint64_t(256) << 10;
  const std::size_t helpers =
      std::min<std::size_t>({parallel ? spareCores() : 0, pieces.size() - std::min<std::size_t>(pieces.size(), 1),
                             std::size_t(total / kWorthAThread)});
  spreadWork(pieces.size(), helpers,
             [&](std::size_t i) { compressPiece(contents[pieces[i].entry], pieces[i], level); });

  std::vector<EncodedZipEntry> out(contents.size());
  for (std::size_t p = 0; p < pieces.size();) {
    const std::size_t k = pieces[p].entry;
    const QByteArray& bytes = *contents[k].bytes;
    EncodedZipEntry& e = out[k];
    e.name = contents[k].name.toUtf8();
    e.size = std::uint32_t(bytes.size());
    uLong crc = 0;
    qsizetype packedSize = 0;
    std::size_t q = p;
    for (; q < pieces.size() && pieces[q].entry == k; ++q) {
      crc = crc32_combine(crc, pieces[q].crc, z_off_t(pieces[q].end - pieces[q].begin));
      packedSize += pieces[q].out.size();
    }
    e.crc = std::uint32_t(crc);
    // Stored when deflate would not make it smaller, or would pack it beyond
    // the ratio our reader accepts.
    if (!contents[k].store && !bytes.isEmpty() && packedSize < bytes.size() &&
        !ZipArchive::beyondRatio(std::uint64_t(bytes.size()), std::uint64_t(packedSize))) {
      e.method = Z_DEFLATED;
      e.data.reserve(packedSize);
      std::vector<std::uint32_t> packedSizes;
      for (std::size_t r = p; r < q; ++r) {
        e.data.append(pieces[r].out);
        packedSizes.push_back(std::uint32_t(pieces[r].out.size()));
      }
      e.centralExtra = zipPieceTableExtra(std::uint32_t(kPieceSize), packedSizes);
    } else {
      e.method = 0;
      e.data = bytes;  // shared, not copied
    }
    p = q;
  }
  return out;
}

ZipStreamWriter::ZipStreamWriter(ZipSink& sink, std::time_t now) : sink_(sink) {
  std::tm local{};
  localtime_r(&now, &local);
  const int year = std::max(local.tm_year + 1900, 1980);
  dosTime_ = std::uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  dosDate_ = std::uint16_t((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
}

std::uint64_t ZipStreamWriter::sizeOf(const ZipDirectoryEntry& e) {
  return 30 + 46 + 2 * std::uint64_t(e.name.size()) + std::uint64_t(e.localExtra.size()) + e.compressedSize +
         std::uint64_t(e.centralExtra.size()) + std::uint64_t(e.comment.size());
}

std::uint64_t ZipStreamWriter::sizeOf(const EncodedZipEntry& e) {
  return 30 + 46 + 2 * std::uint64_t(e.name.size()) + std::uint64_t(e.data.size()) +
         std::uint64_t(e.centralExtra.size());
}

QByteArray ZipStreamWriter::localHeader(const ZipDirectoryEntry& e) {
  // Sizes and checksum go into the local header, so no descriptor follows the data.
  QByteArray local;
  local.reserve(30 + e.name.size() + e.localExtra.size());
  appendLe32(local, 0x04034b50);
  putShared(local, e, std::uint16_t(e.flags & ~kDescriptorFlag));
  appendLe16(local, std::uint16_t(e.name.size()));
  appendLe16(local, std::uint16_t(e.localExtra.size()));
  local.append(e.name);
  local.append(e.localExtra);
  return local;
}

void ZipStreamWriter::addCopied(const ZipDirectoryEntry& e, const char* data) {
  flushRun();
  const QByteArray local = localHeader(e);
  put(local);
  sink_.write(data, e.compressedSize);
  addDirectoryEntry(e, std::uint64_t(local.size()));
}

void ZipStreamWriter::addCopiedFrom(const ZipDirectoryEntry& e, const ArchiveSource& archive) {
  const QByteArray local = localHeader(e);
  const auto headerSize = std::uint64_t(local.size());
  // Where the entry is written as it lies, header and data, it joins the run
  // of such entries before it: thousands of kept pages go out in one write.
  if (e.dataOffset >= headerSize && e.storedLocalHeader == local) {
    const std::uint64_t begin = e.dataOffset - headerSize;
    if (runSource_ != &archive || runEnd_ != begin) {
      flushRun();
      runSource_ = &archive;
      runBegin_ = begin;
    }
    runEnd_ = e.dataOffset + e.compressedSize;
  } else {
    flushRun();
    put(local);
    runSource_ = &archive;
    runBegin_ = e.dataOffset;
    runEnd_ = e.dataOffset + e.compressedSize;
    flushRun();
  }
  addDirectoryEntry(e, headerSize);
}

void ZipStreamWriter::copyRange(ZipSink& sink, const ArchiveSource& source, std::uint64_t begin, std::uint64_t end) {
  if (begin >= end) return;
  if (const char* bytes = source.inMemory()) {
    sink.write(bytes + begin, std::size_t(end - begin));
    return;
  }
  // Copied by the system where it can, file to file; what it leaves goes
  // through a buffer.
  if (const int descriptor = source.descriptor(); descriptor >= 0)
    begin += sink.copyFromFile(descriptor, begin, end - begin);
  if (begin >= end) return;
  // A file goes through in pieces, never whole in memory; pieces small
  // enough to stay in the processor's cache between the read and the write
  // (a piece of 4 MiB made both run from memory, and cost a fresh mapping
  // of its pages for each run of entries).
  constexpr std::uint64_t kPiece = std::uint64_t(256) << 10;
  std::unique_ptr<char[]> buffer(new char[std::size_t(std::min(kPiece, end - begin))]);
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t n = std::size_t(std::min(kPiece, end - at));
    source.readAt(at, buffer.get(), n);
    sink.write(buffer.get(), n);
    at += n;
  }
}

void ZipStreamWriter::flushRun() {
  if (runSource_) copyRange(sink_, *runSource_, runBegin_, runEnd_);
  runSource_ = nullptr;
  runBegin_ = runEnd_ = 0;
}

void ZipStreamWriter::addDirectoryEntry(const ZipDirectoryEntry& e, std::uint64_t localSize) {
  appendLe32(directory_, 0x02014b50);
  appendLe16(directory_, e.versionMadeBy);
  putShared(directory_, e, std::uint16_t(e.flags & ~kDescriptorFlag));
  appendLe16(directory_, std::uint16_t(e.name.size()));
  appendLe16(directory_, std::uint16_t(e.centralExtra.size()));
  appendLe16(directory_, std::uint16_t(e.comment.size()));
  appendLe16(directory_, 0);
  appendLe16(directory_, e.internalAttributes);
  appendLe32(directory_, e.externalAttributes);
  appendLe32(directory_, std::uint32_t(offset_));
  directory_.append(e.name);
  directory_.append(e.centralExtra);
  directory_.append(e.comment);
  offset_ += localSize + e.compressedSize;
  ++count_;
}

std::uint16_t ZipStreamWriter::withNameFlag(std::uint16_t flags, const QByteArray& name) {
  return isAscii(name) ? std::uint16_t(flags & ~kUtf8Flag) : std::uint16_t(flags | kUtf8Flag);
}

void ZipStreamWriter::addNew(const EncodedZipEntry& e) {
  ZipDirectoryEntry d;
  d.name = e.name;
  d.versionMadeBy = kMadeByUnix;
  d.versionNeeded = e.method == 0 ? 10 : 20;
  d.flags = withNameFlag(0, e.name);
  d.method = e.method;
  d.dosTime = dosTime_;
  d.dosDate = dosDate_;
  d.crc = e.crc;
  d.compressedSize = std::uint32_t(e.data.size());
  d.size = e.size;
  d.externalAttributes = kFileMode;
  d.centralExtra = e.centralExtra;
  addCopied(d, e.data.constData());
}

void ZipStreamWriter::finish() {
  flushRun();
  put(directory_);
  QByteArray end;
  appendLe32(end, 0x06054b50);
  appendLe16(end, 0);
  appendLe16(end, 0);
  appendLe16(end, std::uint16_t(count_));
  appendLe16(end, std::uint16_t(count_));
  appendLe32(end, std::uint32_t(directory_.size()));
  appendLe32(end, std::uint32_t(offset_));
  appendLe16(end, 0);
  put(end);
}

}  // namespace quillet
