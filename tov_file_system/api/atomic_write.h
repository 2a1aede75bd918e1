#pragma once

#include <tov_file_system/api/stream_writer.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace quillet {

// A file written piece by piece over time (as a download arrives) and put
// in place at once: the content goes to a temporary beside the target, with
// no name where the file system allows, and commit renames it over the
// target. Destroyed uncommitted, it leaves the target as it was. Each write
// is checked as writeFileAtomically checks them; a failed one throws
// FileSystemError.
class AtomicFile {
 public:
  explicit AtomicFile(const QString& path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(const char* data, qint64 size);
  // The bytes written so far.
  qint64 size() const;
  // The content written so far, read back from the disk: a download handed
  // on without replacing the target.
  QByteArray readAll();
  // Syncs the content, gives it the modification time when one is given and
  // renames it over the target; afterwards nothing more can be written.
  void commit(std::optional<QDateTime> modified = std::nullopt);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes bytes to a local file through a temporary file in the same folder,
// flushed and then renamed over the target, creating missing parent folders.
// Every byte is checked to reach the file; a short write (a full disk) fails
// before the rename. A link in the target's place is replaced by the file,
// never written through.
// A crash or a failure on the way leaves the previous file whole; a failure
// throws FileSystemError. Safe to call from a worker thread.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The same, with the content written by write to a device over the
// temporary file. When write throws, the temporary file goes and the target
// stays as it was; the exception reaches the caller, except that a device
// that could not write (a full disk) is reported as FileSystemError.
void writeFileAtomically(const QString& path, const StreamWriter& write);

// The whole content of a local file; throws FileSystemError when it cannot be read.
QByteArray readWholeFile(const QString& path);

}  // namespace quillet
