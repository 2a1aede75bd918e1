/*
 * Gives reads at any offset of an archive's stored bytes, held in memory or in a file kept open
 * through a Windows handle or a POSIX descriptor. A file source records size and modification time
 * when it opens; its reads are bounded by that size, and checkUnchanged compares both with the
 * file's present state. The window hands out pointers straight into memory sources, and for files
 * keeps one piece that it replaces when a request falls outside it.
 */
#include <quillet_api/archive/archive_source.h>

#include <quillet_api/archive/archive_error.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillet {

namespace {

// Reads past the end are refused before the system is asked.
void checkRange(std::uint64_t offset, std::size_t length, std::uint64_t size) {
  // Written as a subtraction because offset + length could wrap around. With size 100, offset 90
  // and length 20 fail since 20 > 10, while offset 100 with length 0 passes.
  if (offset > size || length > size - offset)
    throw ArchiveFormatError("The archive is damaged (a part of it lies beyond its end)");
}

class BytesSource final : public ArchiveSource {
 public:
  explicit BytesSource(QByteArray bytes) : bytes_(std::move(bytes)) { size_ = std::uint64_t(bytes_.size()); }
  void readAt(std::uint64_t offset, char* into, std::size_t length) const override {
    checkRange(offset, length, size_);
    // An empty read may come with a null target, which memcpy does not allow even for zero bytes.
    if (length > 0) std::memcpy(into, bytes_.constData() + offset, length);
  }
  const char* inMemory() const override { return bytes_.constData(); }
  QByteArray whole() const override { return bytes_; }

 private:
  QByteArray bytes_;
};

[[noreturn]] void throwChanged() {
  throw ArchiveFormatError("The document's file was changed by another program since it was opened");
}

#ifdef _WIN32

// Opened for reading with every share mode, deletion included, so that a
// save can still rename its new file over this one.
class FileSource final : public ArchiveSource {
 public:
  explicit FileSource(const QString& path) {
    handle_ = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw ArchiveError("Could not open the file for reading");
    if (!stamp(size_, written_)) {
      // The destructor does not run when the constructor throws, so the handle is closed here.
      CloseHandle(handle_);
      throw ArchiveError("Could not read the file's size");
    }
  }
  ~FileSource() override { CloseHandle(handle_); }

  void readAt(std::uint64_t offset, char* into, std::size_t length) const override {
    checkRange(offset, length, size_);
    while (length > 0) {
      // The position goes with each call instead of relying on the handle's file pointer, so
      // threads sharing the source do not move each other's reads.
      OVERLAPPED at{};
      at.Offset = DWORD(offset & 0xffffffffu);
      at.OffsetHigh = DWORD(offset >> 32);
      // ReadFile counts in 32 bits, so a long read is split into pieces of at most 1 GiB.
      const DWORD chunk = DWORD(std::min<std::size_t>(length, std::size_t(1) << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, into, chunk, &got, &at)) throw ArchiveError("Could not read the file");
      if (got == 0) throwChanged();
      into += got;
      offset += got;
      length -= got;
    }
  }
  void checkUnchanged() const override {
    std::uint64_t size = 0;
    FILETIME written{};
    if (!stamp(size, written) || size != size_ || CompareFileTime(&written, &written_) != 0) throwChanged();
  }
  QByteArray whole() const override {
    checkUnchanged();
    QByteArray out(qsizetype(size_), Qt::Uninitialized);
    readAt(0, out.data(), std::size_t(size_));
    return out;
  }

 private:
  bool stamp(std::uint64_t& size, FILETIME& written) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. A high part of 1
    // and a low part of 5 give 4294967301.
    size = std::uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    written = info.ftLastWriteTime;
    return true;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  FILETIME written_{};
};

#else

// Reads through a descriptor: a file renamed over this one leaves it reading
// the file it opened.
class FileSource final : public ArchiveSource {
 public:
  explicit FileSource(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw ArchiveError("Could not open the file for reading: " + std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw ArchiveError("The document is not a readable file");
    }
    size_ = std::uint64_t(st.st_size);
    modified_ = st.st_mtim;
  }
  ~FileSource() override { ::close(fd_); }
  int descriptor() const override { return fd_; }

  void readAt(std::uint64_t offset, char* into, std::size_t length) const override {
    checkRange(offset, length, size_);
    while (length > 0) {
      // pread leaves the descriptor's own position alone, which lets threads share it. It may
      // return fewer bytes than asked, so the loop goes on from where it stopped.
      const ssize_t got = ::pread(fd_, into, length, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ArchiveError("Could not read the file: " + std::string(std::strerror(errno)));
      // Shorter than when it was opened: cut by someone else.
      if (got == 0) throwChanged();
      into += got;
      offset += std::uint64_t(got);
      length -= std::size_t(got);
    }
  }
  void checkUnchanged() const override {
    struct stat st {};
    // Renaming another file over the path alters neither value of the open file, so that passes;
    // writing into the same file shows in its size or time.
    if (::fstat(fd_, &st) != 0 || std::uint64_t(st.st_size) != size_ || st.st_mtim.tv_sec != modified_.tv_sec ||
        st.st_mtim.tv_nsec != modified_.tv_nsec)
      throwChanged();
  }
  QByteArray whole() const override {
    // Checked first, so that a file grown since opening is refused rather than returned cut to its
    // old size.
    checkUnchanged();
    QByteArray out(qsizetype(size_), Qt::Uninitialized);
    readAt(0, out.data(), std::size_t(size_));
    return out;
  }

 private:
  int fd_ = -1;
  timespec modified_{};
};

#endif

}  // namespace

QByteArray ArchiveSource::read(std::uint64_t offset, std::size_t length) const {
  // Checked before the allocation, so that a damaged length cannot ask for a huge buffer.
  checkRange(offset, length, size_);
  QByteArray out(qsizetype(length), Qt::Uninitialized);
  readAt(offset, out.data(), length);
  return out;
}

const char* ArchiveSourceWindow::at(std::uint64_t offset, std::size_t length, std::uint64_t ahead) {
  if (const char* bytes = source_.inMemory()) {
    checkRange(offset, length, source_.size());
    return bytes + offset;
  }
  // The tests run in this order so that no subtraction wraps. With 500 bytes held from 1000, a
  // request for 100 at 1400 is served from the piece, and one for 101 reads anew.
  if (offset >= begin_ && offset - begin_ <= std::uint64_t(piece_.size()) &&
      length <= std::uint64_t(piece_.size()) - (offset - begin_))
    return piece_.constData() + (offset - begin_);
  checkRange(offset, length, source_.size());
  // The sum cannot overflow after checkRange. For offset 100, length 46, ahead 4096 and a source
  // of 2000 bytes, the piece ends at 2000; an ahead below 146 would still give the full 46 bytes.
  const std::uint64_t end = std::max(offset + length, std::min(ahead, source_.size()));
  // Kept only once read whole, so that a failed read leaves nothing stale.
  QByteArray piece(qsizetype(end - offset), Qt::Uninitialized);
  source_.readAt(offset, piece.data(), std::size_t(end - offset));
  piece_ = std::move(piece);
  begin_ = offset;
  return piece_.constData();
}

std::shared_ptr<const ArchiveSource> archiveSourceOfBytes(QByteArray bytes) {
  return std::make_shared<const BytesSource>(std::move(bytes));
}

std::shared_ptr<const ArchiveSource> archiveSourceOfFile(const QString& path) {
  return std::make_shared<const FileSource>(path);
}

}  // namespace quillet
