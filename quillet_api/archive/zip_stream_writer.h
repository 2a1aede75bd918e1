#pragma once

#include <quillet_api/archive/zip_directory.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <vector>

class QIODevice;

namespace quillet {

class ArchiveSource;

// Where a written archive goes: a file as it is written, or one buffer sized
// once for the whole archive.
class ZipSink {
 public:
  virtual ~ZipSink() = default;
  // The exact size of what follows, told before the first write.
  virtual void expect(std::uint64_t total) { (void)total; }
  // Throws ArchiveError when the bytes cannot be written.
  virtual void write(const char* data, std::size_t size) = 0;
  // Appends up to length bytes of the file open as descriptor, from offset,
  // copied by the system; returns how many (none where it cannot), leaving
  // the rest to write(). Throws as write().
  virtual std::uint64_t copyFromFile(int descriptor, std::uint64_t offset, std::uint64_t length) {
    (void)descriptor;
    (void)offset;
    (void)length;
    return 0;
  }
};

class ByteSink : public ZipSink {
 public:
  void expect(std::uint64_t total) override { bytes.reserve(qsizetype(total)); }
  void write(const char* data, std::size_t size) override { bytes.append(data, qsizetype(size)); }
  QByteArray bytes;
};

class DeviceSink : public ZipSink {
 public:
  explicit DeviceSink(QIODevice& device) : device_(device) {}
  void write(const char* data, std::size_t size) override;
  std::uint64_t copyFromFile(int descriptor, std::uint64_t offset, std::uint64_t length) override;

 private:
  QIODevice& device_;
};

// A new entry, compressed and ready to be written.
struct EncodedZipEntry {
  QByteArray name;  // UTF-8
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  QByteArray data;
  QByteArray centralExtra;  // the piece table of an entry compressed in pieces
};

// Compresses each entry's content (deflate at level, or stored when deflate
// would not make it smaller or store is set), spread over the cores when
// there is enough to compress and parallel is set. Throws ArchiveError.
struct ZipContent {
  QString name;
  const QByteArray* bytes = nullptr;
  bool store = false;
};
std::vector<EncodedZipEntry> encodeZipEntries(const std::vector<ZipContent>& contents, int level, bool parallel = true);

// How a save writes a new entry: the deflate level, and whether an entry of
// that name is stored as it is because its format compresses already.
int saveDeflateLevel();
bool savedAsStored(const QString& name);

// Writes a plain (not ZIP64, not encrypted) archive to a sink: copied entries
// keep their compressed data and their attributes, new ones are files with
// mode 0644 and the given time.
class ZipStreamWriter {
 public:
  ZipStreamWriter(ZipSink& sink, std::time_t now);

  // Bytes that copied and new entries will take, for the sink's expect().
  static std::uint64_t sizeOf(const ZipDirectoryEntry& entry);
  static std::uint64_t sizeOf(const EncodedZipEntry& entry);
  static std::uint64_t endSize() { return 22; }
  // flags with the UTF-8 bit set as name needs it.
  static std::uint16_t withNameFlag(std::uint16_t flags, const QByteArray& name);

  // data: the entry's compressed bytes (entry.compressedSize of them).
  void addCopied(const ZipDirectoryEntry& entry, const char* data);
  // The same for an entry of archive, whose directory gave entry: where its
  // local header is written as it stands there, runs of such entries are
  // written from archive in one piece. Throws ArchiveError when the archive
  // cannot be read.
  void addCopiedFrom(const ZipDirectoryEntry& entry, const ArchiveSource& archive);
  void addNew(const EncodedZipEntry& entry);
  // The central directory and its end record.
  void finish();
  // The bytes [begin, end) of source, as they lie. Throws ArchiveError.
  static void copyRange(ZipSink& sink, const ArchiveSource& source, std::uint64_t begin, std::uint64_t end);

 private:
  static QByteArray localHeader(const ZipDirectoryEntry& entry);
  void addDirectoryEntry(const ZipDirectoryEntry& entry, std::uint64_t localSize);
  // Writes the pending run of entries copied as they lie.
  void flushRun();
  void put(const QByteArray& bytes) { sink_.write(bytes.constData(), std::size_t(bytes.size())); }
  ZipSink& sink_;
  std::uint16_t dosTime_ = 0;
  std::uint16_t dosDate_ = 0;
  std::uint64_t offset_ = 0;
  QByteArray directory_;
  std::size_t count_ = 0;
  const ArchiveSource* runSource_ = nullptr;
  std::uint64_t runBegin_ = 0;
  std::uint64_t runEnd_ = 0;
};

}  // namespace quillet
