#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace quillet {

class ArchiveSource;
class ArchiveState;
class ZipSink;
struct ZipDirectoryEntry;

// Caps on what a crafted archive can make the reader decompress; the
// directory's sizes are checked against them before anything is allocated,
// and an entry that inflates beyond its declared size fails. Stored documents
// are read with the defaults; tests pass small ones to reach them with small
// archives.
struct ZipLimits {
  std::uint64_t maxEntrySize = std::uint64_t(512) << 20;
  std::uint64_t maxTotalSize = std::uint64_t(4) << 30;
  // An entry larger than ratioFloor may decompress to at most maxRatio times
  // its stored size: real pages and images stay far below it, while a
  // crafted entry of a few kilobytes could otherwise unpack to the cap above.
  std::uint64_t maxRatio = 200;
  std::uint64_t ratioFloor = std::uint64_t(1) << 20;

  // Whether an entry of `size` bytes stored in `storedSize` bytes is beyond the ratio.
  constexpr bool beyondRatio(std::uint64_t size, std::uint64_t storedSize) const {
    return size > ratioFloor && size / (storedSize ? storedSize : 1) > maxRatio;
  }
};

// A ZIP archive as read from its bytes: the directory is parsed when it is
// opened, an entry is decompressed (and decrypted) only when it is read.
// Immutable and safe to share between threads; reads are serialised inside.
class ZipArchive {
 public:
  struct Entry {
    QString name;
    bool isFolder = false;
    bool isEncrypted = false;
    // Made on a Unix system as a symbolic link (its content is the target).
    bool isSymlink = false;
    // The uncompressed size that the directory declares.
    std::uint64_t size = 0;
  };

  static constexpr std::uint64_t kMaxEntrySize = ZipLimits().maxEntrySize;
  static constexpr std::uint64_t kMaxTotalSize = ZipLimits().maxTotalSize;
  static constexpr std::uint64_t kMaxRatio = ZipLimits().maxRatio;
  static constexpr std::uint64_t kRatioFloor = ZipLimits().ratioFloor;
  // Whether an entry is beyond the default ratio. Our writers store such an
  // entry instead of deflating it, so that a very repetitive page we save
  // always opens again.
  static constexpr bool beyondRatio(std::uint64_t size, std::uint64_t storedSize) {
    return ZipLimits().beyondRatio(size, storedSize);
  }

  // Empty bytes give an empty archive. The password decrypts the encrypted
  // entries; it is checked against the first of them here.
  // Throws ArchiveFormatError, ArchiveLimitError or WrongPasswordError.
  static std::shared_ptr<const ZipArchive> open(QByteArray bytes, std::optional<QString> password = std::nullopt,
                                                const ZipLimits& limits = {});
  // The same over bytes read where they lie (a file read on demand): only
  // the directory is read here, each entry when it is read or saved. Also
  // throws ArchiveError when the source cannot be read.
  static std::shared_ptr<const ZipArchive> open(std::shared_ptr<const ArchiveSource> source,
                                                std::optional<QString> password = std::nullopt,
                                                const ZipLimits& limits = {});
  static std::shared_ptr<const ZipArchive> empty();

  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // In archive order.
  const std::vector<Entry>& entries() const;
  // The first entry with exactly that name.
  std::optional<std::size_t> indexOf(const QString& name) const;
  // The entry's content; empty for a folder. Throws ArchiveError.
  // Its buffer has at least kSpareAfterRead bytes to spare after the content,
  // so that a parser that reads a little past the end can read it in place.
  QByteArray read(std::size_t index) const;
  static constexpr std::size_t kSpareAfterRead = 64;

  // The bytes it was opened from (a file's read whole now), where they come
  // from (none for an empty archive), and the password it was opened with.
  QByteArray bytes() const;
  const ArchiveSource* source() const;
  const std::optional<QString>& password() const;

  // ZIP bytes of this archive with the overlay applied: the overlay's entries
  // (which replace those of the same name) in its order, then the kept
  // entries in their order; removed paths are left out, and every file entry
  // is encrypted with the overlay's password (WinZip AES-256; folder entries
  // stay plain) or stored plain without one. Kept entries that are already
  // stored that way are copied as they are, without being decompressed or
  // decrypted. An unchanged archive gives its own bytes. Throws ArchiveError.
  QByteArray write(const ArchiveState& overlay) const;
  // The same bytes, written to out as they are made: kept entries are copied
  // from the archive's bytes and only the overlay's entries are compressed
  // (in parallel), so a save costs about the change, not the document.
  // Throws ArchiveError, also when out fails.
  void write(const ArchiveState& overlay, QIODevice& out) const;

 private:
  // Writes to sink by copying kept entries as they are stored; false (with
  // nothing written) when the archive or the overlay needs the general path:
  // encryption, ZIP64, or a directory this writer does not vouch for.
  bool writeByCopying(const ArchiveState& overlay, ZipSink& sink) const;
  // The general path through libzip, for an overlay without moved entries.
  QByteArray writeWithLibzip(const ArchiveState& overlay) const;
  // The overlay with its moved entries read into added ones.
  ArchiveState withMovesRead(const ArchiveState& overlay) const;
  // The content of a plain stored or deflated entry, taken straight from the
  // archive's bytes where they lie; none when the entry needs the general path.
  std::optional<QByteArray> readPlain(std::size_t index) const;
  // Inflates (or copies) the stored data of such an entry and checks it.
  QByteArray inflatePlain(std::size_t index, const ZipDirectoryEntry& entry, const char* data) const;
  // Any other entry, through libzip, decrypted and checked.
  QByteArray readGeneral(std::size_t index) const;
  // The entry's bytes as stored (compressed, and encrypted if it is), up to limit.
  QByteArray readStored(std::size_t index, qsizetype limit = std::numeric_limits<qsizetype>::max()) const;
  // The data of a stored or deflated entry, decrypted, inflated and checked.
  QByteArray decoded(std::size_t index, QByteArray data, bool checkCrc) const;
  // Through libzip's own decoders, for compression methods read nowhere else.
  QByteArray readDecoded(std::size_t index) const;
  // The key size of a WinZip AES entry, 0 for others.
  int aesBits(std::size_t index) const;
  // Throws WrongPasswordError unless the password opens the encrypted entry.
  void checkPassword(std::size_t index) const;

  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

}  // namespace quillet
