#include <tov_file_system/api/atomic_write.h>

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system_api/storage/file_copy_target.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void failWrite(const QString& path, int error) {
  throw FileSystemError(QStringLiteral("Could not write the file: ") + reasonOf(error), path);
}

// Writes every byte or reports why not: a short write (a full disk) is a failure.
int writeAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, std::size_t(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    size -= written;
  }
  return 0;
}

// The temporary file as a device for a writer. Small writes (the headers of
// an archive) are gathered into one system call; large ones go straight to
// the file. The first error stops every later write and is kept, so that a
// writer that ignores a failed write still fails the whole. Ranges of
// another file are copied by the system where it can (kept entries of the
// document a save replaces).
class DescriptorDevice final : public QIODevice, public FileCopyTarget {
 public:
  explicit DescriptorDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

  bool isSequential() const override { return true; }
  // Writes what is still gathered: 0, or the first error.
  int finish() {
    drain();
    return error_;
  }
  int error() const { return error_; }
  // Every byte taken so far, gathered ones included.
  qint64 taken() const { return qint64(written_) + qint64(pending_.size()); }

  std::uint64_t appendFromFile(int descriptor, std::uint64_t offset, std::uint64_t length) override {
    std::uint64_t copied = 0;
#ifdef __linux__
    if (!copyInKernel_ || !drain()) return 0;
    while (copied < length) {
      loff_t from = loff_t(offset + copied);
      const std::size_t chunk = std::size_t(std::min<std::uint64_t>(length - copied, std::uint64_t(kSlice)));
      const ssize_t n = ::copy_file_range(descriptor, &from, fd_, nullptr, chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Files the system cannot copy between (another file system, an
        // older kernel): this one is written through the buffer from now on.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
          copyInKernel_ = false;
        else
          fail(errno);
        break;
      }
      // The source ended early: the caller's own read names that.
      if (n == 0) break;
      copied += std::uint64_t(n);
      advance(qsizetype(n));
    }
#else
    (void)descriptor;
    (void)offset;
    (void)length;
#endif
    return copied;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (error_) return -1;
    if (qsizetype(pending_.size()) + size > kGather && !drain()) return -1;
    if (size >= kGather) {
      // In slices, each sent on to the disk while the next is written, so
      // that the sync at the end waits for little more than the last one.
      for (qsizetype at = 0; at < size; at += kSlice) {
        const qsizetype slice = std::min(kSlice, qsizetype(size) - at);
        if (!fail(writeAll(fd_, data + at, slice))) return -1;
        advance(slice);
      }
      return size;
    }
    pending_.insert(pending_.end(), data, data + size);
    return size;
  }

 private:
  // Small enough that a fresh buffer costs little; large enough to save calls.
  static constexpr qsizetype kGather = qsizetype(64) << 10;
  static constexpr qsizetype kSlice = qsizetype(4) << 20;

  bool drain() {
    if (error_) return false;
    if (pending_.empty()) return true;
    const bool written = fail(writeAll(fd_, pending_.data(), qsizetype(pending_.size())));
    if (written) advance(qsizetype(pending_.size()));
    pending_.clear();
    return written;
  }
  // Starts writing back what was written since the last start, once there is
  // a slice of it; the final sync reports any failure.
  void advance(qsizetype written) {
    written_ += written;
    if (written_ - started_ < kSlice) return;
#ifdef __linux__
    ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
#endif
    started_ = written_;
  }
  // Keeps the error; true when there was none.
  bool fail(int error) {
    if (error == 0) return true;
    error_ = error;
    setErrorString(reasonOf(error));
    return false;
  }

  int fd_;
  int error_ = 0;
  bool copyInKernel_ = true;
  std::vector<char> pending_;
  off_t written_ = 0;
  off_t started_ = 0;
};

// The new content until it is renamed into place. Where the file system
// allows, it has no name until then, so that a crash leaves nothing behind;
// a named temporary is removed unless the write reached its rename.
class TemporaryFile {
  // The longest file name, in bytes, of ext4 and most others.
  static constexpr qsizetype kMaxNameBytes = 255;

 public:
  TemporaryFile(const QString& parent, const QString& name, const QString& target) : parent_(parent), name_(name) {
    // Read and write: a download may be read back without replacing anything.
    fd_ = ::open(QFile::encodeName(parent).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
      throw FileSystemError(QStringLiteral("Could not open the file for writing: ") + reasonOf(errno), target);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = freshName();
      fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      path_.clear();
      throw FileSystemError(QStringLiteral("Could not open the file for writing: ") + reasonOf(errno), target);
    }
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.isEmpty() && !committed_) ::unlink(path_.constData());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  // Gives the data a name beside the target (0, or the error), then closes it.
  int nameAndClose() {
    if (path_.isEmpty()) {
      const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd_);
      for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = freshName();
        if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
          path_ = std::move(candidate);
          break;
        }
        if (errno != EEXIST) return errno;
      }
      if (path_.isEmpty()) return EEXIST;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  const QByteArray& path() const { return path_; }
  void committed() { committed_ = true; }

 private:
  // "." + name + "." + random + ".tmp" beside the target. A target name near
  // the longest a file system takes leaves no room for the marks: its name
  // is cut for the temporary, at a character, to fit in 255 bytes.
  QByteArray freshName() const {
    const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    QByteArray stem = QFile::encodeName(name_);
    const qsizetype room = kMaxNameBytes - 1 - 1 - random.size() - 4;
    if (stem.size() > room) {
      qsizetype end = room;
      while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
      stem.truncate(end);
    }
    return QFile::encodeName(parent_) + "/." + stem + '.' + random + ".tmp";
  }

  QString parent_;
  QString name_;
  QByteArray path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

namespace {

// The temporary file of one write, from its opening to its rename.
struct PendingFile {
  QString path;
  QString parent;
  QByteArray target;
  std::unique_ptr<TemporaryFile> temporary;
  std::unique_ptr<DescriptorDevice> device;
  qint64 finalSize = 0;

  explicit PendingFile(const QString& p) : path(p) {
    const QFileInfo info(path);
    parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
      throw FileSystemError(QStringLiteral("Could not create the folder"), parent);
    target = QFile::encodeName(info.absoluteFilePath());
    struct stat existing {};
    const bool exists = ::lstat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
      throw FileSystemError(QStringLiteral("Could not write the file: a folder has its name"), path);
    temporary = std::make_unique<TemporaryFile>(parent, info.fileName(), path);
    // A replaced file keeps its permissions.
    if (exists && S_ISREG(existing.st_mode)) ::fchmod(temporary->fd(), existing.st_mode & 07777);
    device = std::make_unique<DescriptorDevice>(temporary->fd());
  }

  qint64 written() const { return device ? device->taken() : finalSize; }

  void commit(std::optional<QDateTime> modified) {
    if (!device) throw FileSystemError(QStringLiteral("The file was written already"), path);
    const int error = device->finish();
    finalSize = device->taken();
    device.reset();
    if (error) failWrite(path, error);
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(temporary->fd()) != 0 && errno != EINVAL && errno != EROFS) failWrite(path, errno);
    if (modified) {
      const qint64 ms = modified->toMSecsSinceEpoch();
      const timespec time{time_t(ms / 1000), long((ms % 1000) * 1000000)};
      const timespec times[2] = {time, time};
      if (::futimens(temporary->fd(), times) != 0) failWrite(path, errno);
    }
    if (const int named = temporary->nameAndClose()) failWrite(path, named);
    // The rename replaces the name itself: a link in the file's place is
    // replaced, never the file it points to.
    if (::rename(temporary->path().constData(), target.constData()) != 0) failWrite(path, errno);
    temporary->committed();
    // Make the rename itself durable; a folder that cannot be synced is no failure.
    const int folder = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
};

}  // namespace

struct AtomicFile::Impl : PendingFile {
  using PendingFile::PendingFile;
};

AtomicFile::AtomicFile(const QString& path) : impl_(std::make_unique<Impl>(path)) {}

AtomicFile::~AtomicFile() = default;

void AtomicFile::write(const char* data, qint64 size) {
  if (!impl_->device) throw FileSystemError(QStringLiteral("The file was written already"), impl_->path);
  if (impl_->device->write(data, size) != size) failWrite(impl_->path, impl_->device->error());
}

void AtomicFile::commit(std::optional<QDateTime> modified) { impl_->commit(std::move(modified)); }

qint64 AtomicFile::size() const { return impl_->written(); }

QByteArray AtomicFile::readAll() {
  if (!impl_->device) throw FileSystemError(QStringLiteral("The file was written already"), impl_->path);
  if (const int error = impl_->device->finish()) failWrite(impl_->path, error);
  const qint64 total = impl_->written();
  QByteArray bytes(qsizetype(total), Qt::Uninitialized);
  qint64 at = 0;
  while (at < total) {
    const ssize_t n = ::pread(impl_->temporary->fd(), bytes.data() + at, std::size_t(total - at), off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw FileSystemError(QStringLiteral("Could not read the file back: ") + reasonOf(n < 0 ? errno : EIO),
                            impl_->path);
    }
    at += n;
  }
  return bytes;
}

void writeFileAtomically(const QString& path, const StreamWriter& write) {
  PendingFile file(path);
  try {
    write(*file.device);
  } catch (...) {
    // The writer's own error, unless the file itself failed under it.
    if (file.device->error()) failWrite(path, file.device->error());
    throw;
  }
  file.commit(std::nullopt);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  writeFileAtomically(path, [&bytes](QIODevice& out) { out.write(bytes); });
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemError(QStringLiteral("Could not read the file: ") + file.errorString(), path);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileSystemError(QStringLiteral("Could not read the file: ") + file.errorString(), path);
  return bytes;
}

}  // namespace quillet
