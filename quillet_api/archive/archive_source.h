#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace quillet {

// Where the stored bytes of an archive come from: bytes in memory, or a file
// read where it lies, a piece at a time, so that opening a large document
// reads its directory and the entries it needs, not the whole file. A file
// is read through a handle kept open, never mapped: the next save renames its
// new file over this one, which a mapping would keep on some systems, and the
// handle keeps reading the file as it was opened. Immutable and safe to share
// between threads.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;

  std::uint64_t size() const { return size_; }
  // Exactly length bytes from offset. Throws ArchiveError when they cannot be
  // read: the range lies outside, the file was cut short or changed since it
  // was opened, or the system fails the read.
  virtual void readAt(std::uint64_t offset, char* into, std::size_t length) const = 0;
  QByteArray read(std::uint64_t offset, std::size_t length) const;
  // All the bytes where they lie in memory; null for a file.
  virtual const char* inMemory() const { return nullptr; }
  // The file's handle, open for reading, for a copy the system makes
  // itself; -1 for bytes in memory and where the system copies no files.
  virtual int descriptor() const { return -1; }
  // Throws ArchiveError when the bytes are no longer those it was opened with
  // (another program wrote into the file): checked before a save copies
  // stored entries from it unread.
  virtual void checkUnchanged() const {}
  // The whole content; for a file, read now and checked as above.
  virtual QByteArray whole() const = 0;

 protected:
  std::uint64_t size_ = 0;
};

// Many small reads of one source through few calls: a read outside the piece
// held reads a new piece from its offset, as far as the caller says is worth
// reading ahead. A file's reads are system calls, and an archive's directory
// and local headers are thousands of reads of a few dozen bytes. Not shared
// between threads.
class ArchiveSourceWindow {
 public:
  explicit ArchiveSourceWindow(const ArchiveSource& source) : source_(source) {}
  // The length bytes at offset, valid until the next call; reads through
  // ahead (clamped to the source's end) when they are not held. Throws
  // as ArchiveSource::readAt.
  const char* at(std::uint64_t offset, std::size_t length, std::uint64_t ahead);

 private:
  const ArchiveSource& source_;
  QByteArray piece_;
  std::uint64_t begin_ = 0;
};

std::shared_ptr<const ArchiveSource> archiveSourceOfBytes(QByteArray bytes);
// Opens the file for reading on demand. Throws ArchiveError when it cannot be
// opened or is not a regular file.
std::shared_ptr<const ArchiveSource> archiveSourceOfFile(const QString& path);

}  // namespace quillet
