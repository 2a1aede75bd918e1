#include <quillet_api/archive/zip_archive.h>

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/archive_texts.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/archive/winzip_aes.h>
#include <quillet_api/archive/zip_crypto.h>
#include <quillet_api/archive/zip_directory.h>
#include <quillet_api/archive/zip_pieces.h>
#include <quillet_api/archive/zip_stream_writer.h>
#include <tov_file_system_api/archive/archive_state.h>
#include <tov_file_system_api/archive/entry_name.h>
#include <record_kit/core/spread_work.h>

#include <QHash>
#include <QIODevice>
#include <QSet>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace quillet {

namespace {

using archive_texts::quoted;
using archive_texts::sizeText;

// Entries whose content is compressed already gain nothing from deflate, which
// would only cost time on every save.
bool isPrecompressed(const QString& name) {
  static const QStringList extensions = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".qlet", ".zip", ".woff", ".woff2"};
  for (const auto& ext : extensions)
    if (name.endsWith(ext, Qt::CaseInsensitive)) return true;
  return false;
}

// The ZIP of an archive without entries: only the end-of-directory record.
QByteArray emptyZip() {
  QByteArray bytes(22, '\0');
  bytes[0] = 'P';
  bytes[1] = 'K';
  bytes[2] = 5;
  bytes[3] = 6;
  return bytes;
}

// Where each moved archive entry goes: its own path to its new one.
QHash<QString, QString> moveTargets(const ArchiveState& overlay) {
  QHash<QString, QString> out;
  for (const auto& [to, from] : overlay.moved()) out.insert(from, to);
  return out;
}

// Calls fn(id, at, size) for each extra field, its header at `at` and `size`
// bytes of data after it; the last one's size may run past the end.
template <class Fn>
void forEachExtraField(const QByteArray& extra, Fn fn) {
  for (qsizetype at = 0; at + 4 <= extra.size();) {
    const auto id = std::uint16_t(std::uint8_t(extra[at]) | std::uint8_t(extra[at + 1]) << 8);
    const qsizetype size = qsizetype(std::uint8_t(extra[at + 2]) | std::uint8_t(extra[at + 3]) << 8);
    fn(id, at, size);
    at += 4 + size;
  }
}

// An entry's extra fields without Info-ZIP's Unicode path (0x7075), which
// would name the entry by its old path after a rename.
QByteArray withoutUnicodePath(const QByteArray& extra) {
  QByteArray out;
  forEachExtraField(extra, [&](std::uint16_t id, qsizetype at, qsizetype size) {
    if (id != 0x7075 && at + 4 + size <= extra.size()) out.append(extra.mid(at, 4 + size));
  });
  return out;
}

[[noreturn]] void throwEntryError(int code, const std::string& detail, const QString& name) {
  switch (code) {
    case ZIP_ER_WRONGPASSWD: throw WrongPasswordError(true);
    case ZIP_ER_NOPASSWD: throw WrongPasswordError(false);
    case ZIP_ER_COMPNOTSUPP:
      throw ArchiveFormatError("The entry " + quoted(name) + " uses a compression method that cannot be read");
    case ZIP_ER_ENCRNOTSUPP:
      throw ArchiveFormatError("The entry " + quoted(name) + " uses an encryption method that cannot be read");
    case ZIP_ER_CRC: throw ArchiveFormatError("The entry " + quoted(name) + " is damaged (checksum mismatch)");
    default: throw ArchiveFormatError("Could not read the entry " + quoted(name) + ": " + detail);
  }
}

constexpr std::size_t kChunk = std::size_t(1) << 16;

std::uint8_t dosTimeCheck(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  const unsigned dosTime = unsigned(local.tm_hour) << 11 | unsigned(local.tm_min) << 5 | unsigned(local.tm_sec) / 2;
  return std::uint8_t(dosTime >> 8);
}
// Deflate level of written entries: within 3% of level 6's size at half its
// time, which a save after every stroke notices.
constexpr int kDeflateLevel = 4;

// Whether deflating these bytes at the written level would pack them beyond
// the reader's ratio. Only large entries are tried, as smaller ones are never
// refused; the try's output is counted, not kept.
bool deflatesBeyondTheRatio(const QByteArray& data) {
  if (std::uint64_t(data.size()) <= ZipArchive::kRatioFloor) return false;
  z_stream stream{};
  if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::vector<unsigned char> out(64 << 10);
  std::uint64_t packed = 0;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  int result = Z_OK;
  do {
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    result = deflate(&stream, Z_FINISH);
    packed += out.size() - stream.avail_out;
  } while (result == Z_OK);
  deflateEnd(&stream);
  return ZipArchive::beyondRatio(std::uint64_t(data.size()), packed);
}

// Raw deflate data, fed in pieces; output goes to a sink that enforces the cap.
class Inflater {
 public:
  Inflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw ArchiveError("Could not start decompressing");
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Whether the stream ended within this input.
  template <class Sink>
  bool feed(const char* data, std::size_t size, Sink& sink, const QString& name) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = uInt(size);
    for (;;) {
      stream_.next_out = reinterpret_cast<Bytef*>(out_.get());
      stream_.avail_out = uInt(kChunk);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      sink(out_.get(), kChunk - stream_.avail_out);
      if (result == Z_STREAM_END) {
        if (stream_.avail_in != 0)
          throw ArchiveFormatError("The entry " + quoted(name) + " is damaged (data after its end)");
        return true;
      }
      if (result != Z_OK && result != Z_BUF_ERROR)
        throw ArchiveFormatError("The entry " + quoted(name) + " is damaged (bad compressed data)");
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return false;
      if (result == Z_BUF_ERROR && stream_.avail_out != 0) return false;
    }
  }

 private:
  z_stream stream_{};
  std::unique_ptr<char[]> out_{new char[kChunk]};
};

// The archive being written: reads give the bytes it was opened from, writes
// go to a new buffer that replaces them on commit. (libzip's own buffer
// source shares unchanged leading data between the two and frees it twice.)
class MemoryTarget {
 public:
  explicit MemoryTarget(QByteArray input) : input_(std::move(input)) { zip_error_init(&error_); }
  ~MemoryTarget() { zip_error_fini(&error_); }

  // The source over it; libzip frees the target with the last reference.
  static zip_source_t* create(MemoryTarget* target, zip_error_t* error) {
    return zip_source_function_create(&MemoryTarget::callback, target, error);
  }
  const QByteArray& content() const { return input_; }

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<MemoryTarget*>(self)->handle(data, length, command);
  }

  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                                              ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      case ZIP_SOURCE_OPEN: readAt_ = 0; return 0;
      case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(length, zip_uint64_t(input_.size()) - readAt_);
        std::memcpy(data, input_.constData() + readAt_, n);
        readAt_ += n;
        return zip_int64_t(n);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(input_.size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SEEK: return seek(readAt_, input_, data, length);
      case ZIP_SOURCE_TELL: return zip_int64_t(readAt_);
      case ZIP_SOURCE_BEGIN_WRITE:
        output_ = QByteArray();
        // The new archive is about as large as the old one.
        output_.reserve(input_.size() + (qsizetype(1) << 20));
        writeAt_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const qsizetype end = qsizetype(writeAt_ + length);
        if (end > output_.capacity()) output_.reserve(std::max(end, output_.capacity() * 2));
        if (end > output_.size()) output_.resize(end);
        std::memcpy(output_.data() + writeAt_, data, length);
        writeAt_ += length;
        return zip_int64_t(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: return seek(writeAt_, output_, data, length);
      case ZIP_SOURCE_TELL_WRITE: return zip_int64_t(writeAt_);
      case ZIP_SOURCE_COMMIT_WRITE:
        input_ = std::move(output_);
        output_ = QByteArray();
        return 0;
      case ZIP_SOURCE_ROLLBACK_WRITE: output_ = QByteArray(); return 0;
      case ZIP_SOURCE_REMOVE:
        input_ = QByteArray();
        output_ = QByteArray();
        return 0;
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  zip_int64_t seek(zip_uint64_t& at, const QByteArray& bytes, void* data, zip_uint64_t length) {
    const zip_int64_t to = zip_source_seek_compute_offset(at, zip_uint64_t(bytes.size()), data, length, &error_);
    if (to < 0) return -1;
    at = zip_uint64_t(to);
    return 0;
  }

  QByteArray input_;
  QByteArray output_;
  zip_uint64_t readAt_ = 0;
  zip_uint64_t writeAt_ = 0;
  zip_error_t error_;
};

// A read-only libzip source over an archive source: libzip reads the
// directory (and, on the general path, the entries it is asked for) where
// they lie, not the whole file.
class SourceReader {
 public:
  explicit SourceReader(std::shared_ptr<const ArchiveSource> source) : source_(std::move(source)) {
    zip_error_init(&error_);
  }
  ~SourceReader() { zip_error_fini(&error_); }

  // The libzip source; it frees the reader with its last reference. Where
  // there is a reader, *reader is set to it.
  static zip_source_t* create(std::shared_ptr<const ArchiveSource> source, zip_error_t* error,
                              SourceReader** reader = nullptr) {
    if (const char* bytes = source->inMemory())
      return zip_source_buffer_create(bytes, zip_uint64_t(source->size()), 0, error);
    auto* made = new SourceReader(std::move(source));
    zip_source_t* handle = zip_source_function_create(&SourceReader::callback, made, error);
    if (!handle) delete made;
    if (handle && reader) *reader = made;
    return handle;
  }
  // Once libzip has read the directory, entries are read from the file
  // itself again, so that one cut or changed since the open fails as it is
  // read rather than coming from bytes read ahead.
  void directoryRead() { window_.reset(); }

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<SourceReader*>(self)->handle(data, length, command);
  }

  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      case ZIP_SOURCE_OPEN: at_ = 0; return 0;
      case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(length, source_->size() - std::min(at_, source_->size()));
        try {
          if (window_ && n < kAhead)
            std::memcpy(data, window_->at(at_, std::size_t(n), at_ + kAhead), std::size_t(n));
          else
            source_->readAt(at_, static_cast<char*>(data), std::size_t(n));
        } catch (const std::exception&) {
          zip_error_set(&error_, ZIP_ER_READ, EIO);
          return -1;
        }
        at_ += n;
        return zip_int64_t(n);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(source_->size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(at_, source_->size(), data, length, &error_);
        if (to < 0) return -1;
        at_ = zip_uint64_t(to);
        return 0;
      }
      case ZIP_SOURCE_TELL: return zip_int64_t(at_);
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  // libzip reads the directory an entry at a time, a few dozen bytes each:
  // small reads come from a window read ahead, not a system call each.
  static constexpr zip_uint64_t kAhead = zip_uint64_t(64) << 10;

  std::shared_ptr<const ArchiveSource> source_;
  std::optional<ArchiveSourceWindow> window_{std::in_place, *source_};
  zip_uint64_t at_ = 0;
  zip_error_t error_;
};

struct ZipDiscard {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourceHandle = std::unique_ptr<zip_source_t, SourceFree>;

// libzip's reading of the archive, its directory read where it lies.
ZipHandle openWithLibzip(const std::shared_ptr<const ArchiveSource>& from, const std::optional<QString>& password) {
  zip_error_t error;
  zip_error_init(&error);
  SourceReader* reader = nullptr;
  SourceHandle source(SourceReader::create(from, &error, &reader));
  if (!source) {
    zip_error_fini(&error);
    throw ArchiveError("Could not read the archive");
  }
  zip_t* zip = zip_open_from_source(source.get(), ZIP_RDONLY, &error);
  if (!zip) {
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ArchiveFormatError("Not a readable ZIP archive: " + detail);
  }
  source.release();  // the archive owns it now
  if (reader) reader->directoryRead();
  zip_error_fini(&error);
  if (password) {
    const QByteArray utf8 = password->toUtf8();
    zip_set_default_password(zip, utf8.constData());
  }
  return ZipHandle(zip);
}

bool isAsciiName(const QByteArray& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

bool hasExtraField(const QByteArray& extra, std::uint16_t wanted) {
  bool found = false;
  forEachExtraField(extra, [&](std::uint16_t id, qsizetype, qsizetype) { found = found || id == wanted; });
  return found;
}

// Whether libzip would read this entry of a directory we read as we do: not
// encrypted, stored or deflated, and named in ASCII or flagged UTF-8 (without
// Info-ZIP's Unicode path, which libzip prefers), so that its name, sizes and
// checksum are the directory's own.
bool readAsLibzipReads(const ZipDirectoryEntry& e) {
  constexpr std::uint16_t kEncrypted = 1, kUtf8 = 1 << 11;
  if ((e.flags & kEncrypted) || (e.method != ZIP_CM_STORE && e.method != ZIP_CM_DEFLATE)) return false;
  if (hasExtraField(e.centralExtra, 0x7075)) return false;
  return isAsciiName(e.name) || ((e.flags & kUtf8) && QString::fromUtf8(e.name).toUtf8() == e.name);
}

}  // namespace

struct ZipArchive::Impl {
  // None for an empty archive.
  std::shared_ptr<const ArchiveSource> source;
  std::optional<QString> password;
  std::vector<Entry> entries;
  // How each entry is stored.
  struct Stored {
    std::uint16_t encryption = ZIP_EM_NONE;
    std::int32_t compression = ZIP_CM_STORE;
    std::uint64_t storedSize = 0;
    std::optional<std::uint32_t> crc;
    // The high byte of the DOS modification time, which traditional
    // encryption may check instead of the CRC's.
    std::uint8_t timeCheck = 0;
  };
  std::vector<Stored> stored;
  QHash<QString, std::size_t> index;
  // libzip handles are not thread-safe: every use of `zip` holds `mutex`.
  std::mutex mutex;
  ZipHandle zip;
  // libzip's handle, opened on first use where the directory was read
  // without it (the caller holds `mutex`).
  zip_t* handle() {
    if (!zip) zip = openWithLibzip(source, password);
    return zip.get();
  }
  // Where each entry's stored data lies, read on the first save or read.
  std::once_flag directoryOnce;
  std::optional<std::vector<ZipDirectoryEntry>> directory;

  // The directory as we read it, when it is the one libzip read, name for
  // name; none for an archive that needs libzip's general path.
  const std::vector<ZipDirectoryEntry>* vouchedDirectory() {
    if (!source) return nullptr;
    std::call_once(directoryOnce, [&] {
      std::optional<std::vector<ZipDirectoryEntry>> read;
      try {
        read = readZipDirectory(*source);
      } catch (const ArchiveError&) {
        // A file that cannot be read there now takes the general path, which names the fault.
        return;
      }
      if (!read || read->size() != entries.size()) return;
      for (std::size_t i = 0; i < read->size(); ++i)
        if (QString::fromUtf8((*read)[i].name) != entries[i].name) return;
      directory = std::move(read);
    });
    return directory ? &*directory : nullptr;
  }
};

namespace {

// Refuses an entry outside the archive's folders or beyond the limits; the
// total unpacked size with it.
template <class Stored>
std::uint64_t admit(const ZipArchive::Entry& entry, const Stored& stored, std::uint64_t total,
                    const ZipLimits& limits) {
  if (!isSafeEntryPath(entry.name, entry.isFolder))
    throw ArchiveFormatError("The archive holds an entry outside its folders: " + quoted(entry.name));
  if (entry.size > limits.maxEntrySize)
    throw ArchiveLimitError("The entry " + quoted(entry.name) + " is larger than " + sizeText(limits.maxEntrySize));
  total += entry.size;
  if (total > limits.maxTotalSize) throw ArchiveLimitError("The archive is larger than " + sizeText(limits.maxTotalSize));
  if (limits.beyondRatio(entry.size, stored.storedSize))
    throw ArchiveLimitError("The entry " + quoted(entry.name) + " unpacks to more than " +
                            std::to_string(limits.maxRatio) + " times its stored size");
  return total;
}

}  // namespace

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
ZipArchive::~ZipArchive() = default;

std::shared_ptr<const ZipArchive> ZipArchive::empty() {
  static const std::shared_ptr<const ZipArchive> empty(new ZipArchive(std::make_unique<Impl>()));
  return empty;
}

std::shared_ptr<const ZipArchive> ZipArchive::open(QByteArray bytes, std::optional<QString> password,
                                                   const ZipLimits& limits) {
  return open(bytes.isEmpty() ? nullptr : archiveSourceOfBytes(std::move(bytes)), std::move(password), limits);
}

std::shared_ptr<const ZipArchive> ZipArchive::open(std::shared_ptr<const ArchiveSource> from,
                                                   std::optional<QString> password, const ZipLimits& limits) {
  auto impl = std::make_unique<Impl>();
  if (from && from->size() > 0) impl->source = std::move(from);
  impl->password = std::move(password);
  if (!impl->source) return std::shared_ptr<const ZipArchive>(new ZipArchive(std::move(impl)));

  // A plain archive, every entry of which libzip would read as we do, is
  // opened from the directory we read: libzip's own reading of it, a
  // thousand entries' worth of allocations and a time conversion each, waits
  // for an entry that needs it.
  std::optional<std::vector<ZipDirectoryEntry>> plain;
  try {
    plain = readZipDirectory(*impl->source);
  } catch (const ArchiveError&) {
    // libzip's reading names the fault.
  }
  if (plain && std::all_of(plain->begin(), plain->end(), readAsLibzipReads)) {
    impl->entries.reserve(plain->size());
    impl->stored.reserve(plain->size());
    impl->index.reserve(qsizetype(plain->size()));
    std::uint64_t total = 0;
    for (const ZipDirectoryEntry& e : *plain) {
      Entry entry;
      entry.name = QString::fromUtf8(e.name);
      entry.isFolder = entry.name.endsWith(u'/');
      entry.size = e.size;
      entry.isSymlink = e.versionMadeBy >> 8 == ZIP_OPSYS_UNIX && ((e.externalAttributes >> 16) & 0170000) == 0120000;
      Impl::Stored stored;
      stored.compression = e.method;
      stored.storedSize = e.compressedSize;
      stored.crc = e.crc;
      total = admit(entry, stored, total, limits);
      impl->stored.push_back(stored);
      if (!impl->index.contains(entry.name)) impl->index.insert(entry.name, impl->entries.size());
      impl->entries.push_back(std::move(entry));
    }
    std::call_once(impl->directoryOnce, [&] { impl->directory = std::move(plain); });
    return std::shared_ptr<const ZipArchive>(new ZipArchive(std::move(impl)));
  }

  zip_t* zip = impl->handle();
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) throw ArchiveFormatError("Not a readable ZIP archive");
  impl->entries.reserve(std::size_t(count));
  impl->index.reserve(qsizetype(count));
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    const char* rawName = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    if (!rawName || zip_stat_index(zip, zip_uint64_t(i), 0, &st) < 0)
      throw ArchiveFormatError("The archive's directory is damaged");
    Entry entry;
    entry.name = QString::fromUtf8(rawName);
    entry.isFolder = entry.name.endsWith(u'/');
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
      entry.isSymlink = ((attributes >> 16) & 0170000) == 0120000;
    Impl::Stored stored;
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) stored.encryption = st.encryption_method;
    if (st.valid & ZIP_STAT_COMP_METHOD) stored.compression = st.comp_method;
    if (st.valid & ZIP_STAT_COMP_SIZE) stored.storedSize = st.comp_size;
    if (st.valid & ZIP_STAT_CRC) stored.crc = st.crc;
    if (st.valid & ZIP_STAT_MTIME) stored.timeCheck = dosTimeCheck(st.mtime);
    entry.isEncrypted = stored.encryption != ZIP_EM_NONE;
    total = admit(entry, stored, total, limits);
    impl->stored.push_back(stored);
    if (!impl->index.contains(entry.name)) impl->index.insert(entry.name, impl->entries.size());
    impl->entries.push_back(std::move(entry));
  }

  // A wrong password fails here, not later as an unreadable document.
  auto archive = std::shared_ptr<const ZipArchive>(new ZipArchive(std::move(impl)));
  for (std::size_t i = 0; i < archive->d_->entries.size(); ++i) {
    const Entry& entry = archive->d_->entries[i];
    if (entry.isFolder || !entry.isEncrypted) continue;
    if (!archive->d_->password) throw WrongPasswordError(false);
    try {
      archive->checkPassword(i);
    } catch (const ArchiveFormatError&) {
      // A damaged entry surfaces when it is read.
    }
    break;
  }
  return archive;
}

const std::vector<ZipArchive::Entry>& ZipArchive::entries() const { return d_->entries; }

std::optional<std::size_t> ZipArchive::indexOf(const QString& name) const {
  const auto it = d_->index.constFind(name);
  if (it == d_->index.constEnd()) return std::nullopt;
  return *it;
}

QByteArray ZipArchive::bytes() const { return d_->source ? d_->source->whole() : QByteArray(); }

const ArchiveSource* ZipArchive::source() const { return d_->source.get(); }
const std::optional<QString>& ZipArchive::password() const { return d_->password; }

int ZipArchive::aesBits(std::size_t index) const {
  switch (d_->stored[index].encryption) {
    case ZIP_EM_AES_128: return 128;
    case ZIP_EM_AES_192: return 192;
    case ZIP_EM_AES_256: return 256;
    default: return 0;
  }
}

void ZipArchive::checkPassword(std::size_t index) const {
  const Impl::Stored& stored = d_->stored[index];
  const QByteArray password = d_->password ? d_->password->toUtf8() : QByteArray();
  if (const int bits = aesBits(index)) {
    if (!winZipAesPasswordMatches(readStored(index, winZipAesHeaderSize(bits)), bits, password))
      throw WrongPasswordError(true);
  } else if (stored.encryption == ZIP_EM_TRAD_PKWARE) {
    // Its header checks only one byte, which about 1 wrong password in 128
    // passes; the entry's checksum after decrypting tells for sure.
    (void)read(index);
  }
}

QByteArray ZipArchive::read(std::size_t index) const {
  const Entry& entry = d_->entries.at(index);
  if (entry.isFolder) return QByteArray();
  if (auto plain = readPlain(index)) return std::move(*plain);
  QByteArray out = readGeneral(index);
  if (out.capacity() - out.size() < qsizetype(kSpareAfterRead)) out.reserve(out.size() + qsizetype(kSpareAfterRead));
  return out;
}

namespace {

// A buffer for size bytes of content, which the caller writes, and the spare
// after them (zeroed, so that nothing reads memory never written).
//
// Large entries are read into a buffer each thread keeps while nobody else
// holds it: a page that is read, parsed and dropped then costs no fresh memory
// on the next read, which on a large page costs more than inflating it. A
// reader that keeps its bytes keeps that buffer, and the next read takes a
// new one. Only up to a size whose fresh buffer costs little beside parsing
// what it holds: a thread that read one very large page would otherwise
// hold its text for as long as it runs (108 MB through the painting of a
// page of 100,000 strokes).
// The caller fills the buffer returned (fresh, or the kept one) before
// copying it out: writing through a copy would detach it, copying the whole
// buffer without its spare.
QByteArray& bufferWithSpare(std::uint64_t size, QByteArray& fresh) {
  constexpr qsizetype kWorthKeeping = qsizetype(1) << 20;
  constexpr qsizetype kKeptAtMost = qsizetype(16) << 20;
  thread_local QByteArray kept;
  const qsizetype need = qsizetype(size + ZipArchive::kSpareAfterRead);
  QByteArray& out = need >= kWorthKeeping && need <= kKeptAtMost ? kept : fresh;
  // Reused only when this thread holds the only reference, and not when it
  // is more than twice as large as needed.
  if (!out.isDetached() || out.capacity() < need || out.capacity() > 2 * need) {
    out = QByteArray();
    out.reserve(need);
  }
  out.resize(qsizetype(size));
  std::memset(out.data() + out.size(), 0, ZipArchive::kSpareAfterRead);
  return out;
}

// Below this one core inflates an entry about as fast as starting threads.
constexpr std::uint32_t kWorthInflatingInPieces = std::uint32_t(1) << 20;

// Inflates an entry compressed in stand-alone pieces on every core, each
// piece straight into its place; false on any fault, for the caller to
// inflate the entry whole (which names the fault).
bool inflatePieces(const ZipPieceTable& table, const char* data, char* out, std::uint32_t size);

struct InflaterFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Each thread keeps its decompressor: it is reused for every entry.
libdeflate_decompressor* threadInflater() {
  thread_local std::unique_ptr<libdeflate_decompressor, InflaterFree> inflater(libdeflate_alloc_decompressor());
  return inflater.get();
}

bool inflatePieces(const ZipPieceTable& table, const char* data, char* out, std::uint32_t size) {
  std::vector<std::uint64_t> starts(table.packedSizes.size());
  for (std::size_t k = 1; k < starts.size(); ++k) starts[k] = starts[k - 1] + table.packedSizes[k - 1];
  std::atomic<bool> good{true};
  spreadWork(starts.size(), std::min(spareCores(), starts.size() - 1), [&](std::size_t k) {
    libdeflate_decompressor* inflater = threadInflater();
    const bool last = k + 1 == starts.size();
    const std::size_t content = last ? size - k * std::size_t(table.pieceSize) : table.pieceSize;
    const char* piece = data + starts[k];
    std::size_t packed = table.packedSizes[k];
    // Every piece but the last ends without ending the stream: a copy of it
    // gets an empty final block, as libdeflate inflates whole streams only.
    thread_local std::vector<char> ended;
    if (!last) {
      ended.assign(piece, piece + packed);
      ended.push_back(char(0x03));  // final, fixed codes, end of block at once
      ended.push_back(char(0x00));
      piece = ended.data();
      packed = ended.size();
    }
    std::size_t consumed = 0;
    if (!inflater ||
        libdeflate_deflate_decompress_ex(inflater, piece, packed, out + k * std::size_t(table.pieceSize), content,
                                         &consumed, nullptr) != LIBDEFLATE_SUCCESS ||
        consumed != packed)
      good = false;
  });
  return good;
}

}  // namespace

std::optional<QByteArray> ZipArchive::readPlain(std::size_t index) const {
  const Entry& entry = d_->entries[index];
  const Impl::Stored& stored = d_->stored[index];
  if (stored.encryption != ZIP_EM_NONE || (stored.compression != ZIP_CM_STORE && stored.compression != ZIP_CM_DEFLATE))
    return std::nullopt;
  const std::vector<ZipDirectoryEntry>* directory = d_->vouchedDirectory();
  if (!directory) return std::nullopt;
  const ZipDirectoryEntry& e = (*directory)[index];
  // Only where libzip's reading of the entry agrees with ours.
  constexpr std::uint16_t kEncryptedFlag = 1;
  if ((e.flags & kEncryptedFlag) || e.method != stored.compression || e.compressedSize != stored.storedSize ||
      e.size != entry.size)
    return std::nullopt;
  if (e.method == ZIP_CM_DEFLATE && !threadInflater()) return std::nullopt;

  // The directory's reader checked that the data lies inside the archive.
  if (const char* bytes = d_->source->inMemory()) return inflatePlain(index, e, bytes + e.dataOffset);
  // A file's stored data is read into a buffer the thread keeps for the next
  // entry, unless it is large: the stored form of the largest entries whose
  // text is kept (above).
  constexpr qsizetype kKeptAtMost = qsizetype(4) << 20;
  thread_local QByteArray packed;
  if (packed.size() < qsizetype(e.compressedSize)) packed = QByteArray(qsizetype(e.compressedSize), Qt::Uninitialized);
  struct Release {
    QByteArray& buffer;
    ~Release() {
      if (buffer.size() > kKeptAtMost) buffer = QByteArray();
    }
  } release{packed};
  d_->source->readAt(e.dataOffset, packed.data(), e.compressedSize);
  return inflatePlain(index, e, packed.constData());
}

QByteArray ZipArchive::inflatePlain(std::size_t index, const ZipDirectoryEntry& e, const char* data) const {
  const Entry& entry = d_->entries[index];
  const Impl::Stored& stored = d_->stored[index];
  libdeflate_decompressor* inflater = e.method == ZIP_CM_DEFLATE ? threadInflater() : nullptr;
  const auto damaged = [&](const char* how) {
    return ArchiveFormatError("The entry " + quoted(entry.name) + " " + how);
  };
  QByteArray fresh;
  QByteArray& out = bufferWithSpare(entry.size, fresh);
  const auto table = e.method == ZIP_CM_DEFLATE && e.size >= kWorthInflatingInPieces && spareCores() > 0
                         ? findZipPieceTable(e.centralExtra, e.size, e.compressedSize)
                         : std::nullopt;
  if (table && inflatePieces(*table, data, out.data(), e.size) &&
      (!stored.crc || libdeflate_crc32(0, out.constData(), std::size_t(out.size())) == *stored.crc))
    return out;
  if (e.method == ZIP_CM_STORE) {
    if (e.compressedSize != e.size) throw damaged("does not have the size its archive declares");
    std::memcpy(out.data(), data, e.size);
  } else {
    // The declared size is capped and sizes the buffer exactly: an entry
    // that inflates to more or less fails.
    std::size_t consumed = 0;
    switch (libdeflate_deflate_decompress_ex(inflater, data, e.compressedSize, out.data(), std::size_t(entry.size),
                                             &consumed, nullptr)) {
      case LIBDEFLATE_SUCCESS:
        if (consumed != e.compressedSize) throw damaged("is damaged (data after its end)");
        break;
      case LIBDEFLATE_SHORT_OUTPUT: throw damaged("does not have the size its archive declares");
      case LIBDEFLATE_INSUFFICIENT_SPACE: throw damaged("is larger than its archive declares");
      default: throw damaged("is damaged (bad compressed data)");
    }
  }
  if (stored.crc && libdeflate_crc32(0, out.constData(), std::size_t(out.size())) != *stored.crc)
    throw damaged("is damaged (checksum mismatch)");
  return out;
}

QByteArray ZipArchive::readGeneral(std::size_t index) const {
  const Entry& entry = d_->entries[index];
  const Impl::Stored& stored = d_->stored[index];
  if (stored.compression != ZIP_CM_STORE && stored.compression != ZIP_CM_DEFLATE) {
    if (entry.isEncrypted)
      throw ArchiveFormatError("The entry " + quoted(entry.name) + " uses a compression method that cannot be read");
    return readDecoded(index);
  }
  // Stored and deflated entries are decrypted and inflated here: libzip 1.7
  // rejects WinZip AES entries without CRC (AE-2, as 7-Zip writes them) and
  // leaks memory when decryption fails.
  QByteArray data = readStored(index);
  const QByteArray password = d_->password ? d_->password->toUtf8() : QByteArray();
  bool checkCrc = true;
  if (const int bits = aesBits(index)) {
    if (!d_->password) throw WrongPasswordError(false);
    data = decryptWinZipAes(data, bits, password);
    // The HMAC vouches for the data; the CRC beside libzip's AE-2 mark does not match it.
    checkCrc = false;
  } else if (stored.encryption == ZIP_EM_TRAD_PKWARE) {
    if (!d_->password) throw WrongPasswordError(false);
    data = decryptZipCrypto(data, password, std::uint8_t(stored.crc.value_or(0) >> 24), stored.timeCheck);
  } else if (stored.encryption != ZIP_EM_NONE) {
    throw ArchiveFormatError("The entry " + quoted(entry.name) + " uses an encryption method that cannot be read");
  }

  // Data decrypted with a wrong password that passed the header's one-byte
  // check is noise: it fails to inflate or to match its checksum.
  const bool zipCrypto = stored.encryption == ZIP_EM_TRAD_PKWARE;
  try {
    return decoded(index, std::move(data), checkCrc);
  } catch (const ArchiveFormatError&) {
    if (zipCrypto) throw WrongPasswordError(true);
    throw;
  }
}

QByteArray ZipArchive::decoded(std::size_t index, QByteArray data, bool checkCrc) const {
  const Entry& entry = d_->entries[index];
  const Impl::Stored& stored = d_->stored[index];
  QByteArray out;
  if (stored.compression == ZIP_CM_STORE) {
    out = std::move(data);
  } else {
    // Grow as data arrives: the declared size is capped, but may still lie.
    out.reserve(qsizetype(std::min<std::uint64_t>(entry.size, std::uint64_t(64) << 20)));
    const auto append = [&](const char* chunk, std::size_t n) {
      if (out.size() + qsizetype(n) > qsizetype(entry.size))
        throw ArchiveFormatError("The entry " + quoted(entry.name) + " is larger than its archive declares");
      out.append(chunk, qsizetype(n));
    };
    Inflater inflater;
    if (!inflater.feed(data.constData(), std::size_t(data.size()), append, entry.name))
      throw ArchiveFormatError("The entry " + quoted(entry.name) + " is damaged (cut short)");
  }
  if (std::uint64_t(out.size()) != entry.size)
    throw ArchiveFormatError("The entry " + quoted(entry.name) + " does not have the size its archive declares");
  if (checkCrc && stored.crc &&
      crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != *stored.crc)
    throw ArchiveFormatError("The entry " + quoted(entry.name) + " is damaged (checksum mismatch)");
  return out;
}

QByteArray ZipArchive::readDecoded(std::size_t index) const {
  const Entry& entry = d_->entries.at(index);
  QByteArray out;
  out.reserve(qsizetype(std::min<std::uint64_t>(entry.size, std::uint64_t(64) << 20)));
  std::lock_guard lock(d_->mutex);
  zip_t* zip = d_->handle();
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) throwEntryError(zip_error_code_zip(zip_get_error(zip)), zip_strerror(zip), entry.name);
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.get(), kChunk);
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(file);
      throwEntryError(zip_error_code_zip(error), zip_error_strerror(error), entry.name);
    }
    if (n == 0) break;
    if (std::uint64_t(out.size()) + std::uint64_t(n) > entry.size)
      throw ArchiveFormatError("The entry " + quoted(entry.name) + " is larger than its archive declares");
    out.append(buffer.get(), qsizetype(n));
  }
  if (std::uint64_t(out.size()) != entry.size)
    throw ArchiveFormatError("The entry " + quoted(entry.name) + " does not have the size its archive declares");
  return out;
}

QByteArray ZipArchive::readStored(std::size_t index, qsizetype limit) const {
  const Entry& entry = d_->entries.at(index);
  std::lock_guard lock(d_->mutex);
  zip_t* zip = d_->handle();
  zip_file_t* file = zip_fopen_index(zip, index, ZIP_FL_ENCRYPTED);
  if (!file) throwEntryError(zip_error_code_zip(zip_get_error(zip)), zip_strerror(zip), entry.name);
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  QByteArray out;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (out.size() < limit) {
    const zip_int64_t n = zip_fread(file, buffer.get(), zip_uint64_t(std::min<qsizetype>(kChunk, limit - out.size())));
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(file);
      // libzip 1.7 checks the CRC or the size of a stored entry even when it
      // hands out its stored bytes, which need not match; the check comes
      // after the last byte, and the caller checks the data itself.
      const int code = zip_error_code_zip(error);
      if ((code == ZIP_ER_CRC || code == ZIP_ER_INCONS) && std::uint64_t(out.size()) == d_->stored[index].storedSize)
        break;
      throwEntryError(code, zip_error_strerror(error), entry.name);
    }
    if (n == 0) break;
    // Stored data lies inside the archive's bytes, so it cannot outgrow them.
    out.append(buffer.get(), qsizetype(n));
  }
  return out;
}

int saveDeflateLevel() { return kDeflateLevel; }

bool savedAsStored(const QString& name) { return isPrecompressed(name); }

QByteArray ZipArchive::write(const ArchiveState& overlay) const {
  ByteSink sink;
  if (writeByCopying(overlay, sink)) return std::move(sink.bytes);
  return writeWithLibzip(withMovesRead(overlay));
}

void ZipArchive::write(const ArchiveState& overlay, QIODevice& out) const {
  DeviceSink sink(out);
  if (writeByCopying(overlay, sink)) return;
  const QByteArray bytes = writeWithLibzip(withMovesRead(overlay));
  sink.write(bytes.constData(), std::size_t(bytes.size()));
}

ArchiveState ZipArchive::withMovesRead(const ArchiveState& overlay) const {
  // The general path knows no moves: each moved entry is written again.
  ArchiveState out = overlay;
  for (const auto& [to, from] : overlay.moved()) {
    const auto at = indexOf(from);
    out = out.withAsset(to, at ? read(*at) : QByteArray());
  }
  return out;
}

bool ZipArchive::writeByCopying(const ArchiveState& overlay, ZipSink& sink) const {
  if (overlay.password()) return false;
  const std::vector<ZipDirectoryEntry>* directory = d_->vouchedDirectory();
  if (d_->source && !directory) return false;

  const QHash<QString, QString> targets = moveTargets(overlay);
  std::vector<std::size_t> kept;
  // Kept entries that are moved, by their place in kept.
  QHash<std::size_t, QString> renamed;
  bool changed = !overlay.added().empty();
  for (std::size_t i = 0; i < d_->entries.size(); ++i) {
    const Entry& entry = d_->entries[i];
    const auto target = targets.constFind(entry.name);
    const bool first = indexOf(entry.name) == i;
    const bool moving = target != targets.constEnd() && first;
    // A name held twice is written once: the first, which readers see (an
    // unchanged archive still gives back its own bytes).
    if (!first) continue;
    if (!moving && (overlay.removed().contains(entry.name) || overlay.added().contains(entry.name) ||
                    overlay.moved().contains(entry.name))) {
      changed = true;
      continue;
    }
    // Encrypted entries are decrypted on a save without a password.
    if (entry.isEncrypted && !entry.isFolder) return false;
    if (moving) {
      renamed.insert(kept.size(), *target);
      changed = true;
    }
    kept.push_back(i);
  }
  // Stored entries are copied unread: a file must still hold what it held
  // when its directory was read.
  if (d_->source) d_->source->checkUnchanged();
  if (!changed) {
    if (!d_->source) {
      const QByteArray bytes = emptyZip();
      sink.expect(std::uint64_t(bytes.size()));
      sink.write(bytes.constData(), std::size_t(bytes.size()));
      return true;
    }
    sink.expect(d_->source->size());
    ZipStreamWriter::copyRange(sink, *d_->source, 0, d_->source->size());
    return true;
  }
  if (kept.size() + overlay.added().size() >= 0xffff) return false;

  std::vector<ZipContent> contents;
  contents.reserve(overlay.added().size());
  for (const auto& [name, data] : overlay.added()) contents.push_back({name, &data, isPrecompressed(name)});
  const std::vector<EncodedZipEntry> encoded = encodeZipEntries(contents, kDeflateLevel);

  std::uint64_t total = ZipStreamWriter::endSize();
  // Moved entries keep their data and attributes under the new name.
  std::vector<ZipDirectoryEntry> moved;
  moved.reserve(std::size_t(renamed.size()));
  const auto entryAt = [&](std::size_t k) -> const ZipDirectoryEntry& {
    const auto to = renamed.constFind(k);
    if (to == renamed.constEnd()) return (*directory)[kept[k]];
    ZipDirectoryEntry e = (*directory)[kept[k]];
    e.name = to->toUtf8();
    e.localExtra = withoutUnicodePath(e.localExtra);
    e.centralExtra = withoutUnicodePath(e.centralExtra);
    e.flags = ZipStreamWriter::withNameFlag(e.flags, e.name);
    return moved.emplace_back(std::move(e));
  };
  std::vector<const ZipDirectoryEntry*> copied;
  copied.reserve(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) copied.push_back(&entryAt(k));
  for (const auto* e : copied) total += ZipStreamWriter::sizeOf(*e);
  for (const auto& e : encoded) total += ZipStreamWriter::sizeOf(e);
  // Offsets past 4 GiB need ZIP64, which libzip writes.
  if (total >= 0xffffffffu) return false;

  // The overlay's entries first, in its order, then the kept ones in theirs.
  sink.expect(total);
  ZipStreamWriter writer(sink, std::time(nullptr));
  for (const auto& e : encoded) writer.addNew(e);
  for (const auto* e : copied) writer.addCopiedFrom(*e, *d_->source);
  writer.finish();
  return true;
}

QByteArray ZipArchive::writeWithLibzip(const ArchiveState& overlay) const {
  const std::optional<QString> target =
      overlay.password() ? std::optional<QString>(overlay.password()->text()) : std::nullopt;
  // Kept file entries can be copied as stored when their encryption is what
  // the target asks for: plain for plain, AES-256 with this very password.
  // (libzip 1.7 copies an encrypted entry only when it is deflated, as it
  // checks a stored one's CRC against its encrypted bytes, and only with a
  // CRC, which small entries in the AE-2 form go without.)
  const auto storedAsTarget = [&](std::size_t i) {
    if (!target) return !d_->entries[i].isEncrypted;
    const Impl::Stored& stored = d_->stored[i];
    return stored.encryption == ZIP_EM_AES_256 && stored.compression == ZIP_CM_DEFLATE && stored.crc &&
           d_->password == target;
  };

  // Removed and replaced entries go (all of a name that occurs twice); the
  // overlay writes the replaced ones again.
  enum class Action { keep, recode, remove };
  std::vector<Action> actions(d_->entries.size(), Action::keep);
  bool changed = !overlay.added().empty();
  for (std::size_t i = 0; i < d_->entries.size(); ++i) {
    const Entry& entry = d_->entries[i];
    if (overlay.removed().contains(entry.name) || overlay.added().contains(entry.name))
      actions[i] = Action::remove;
    else if (!entry.isFolder && !storedAsTarget(i))
      actions[i] = Action::recode;
    changed = changed || actions[i] != Action::keep;
  }
  if (!changed) return d_->source ? d_->source->whole() : emptyZip();

  // The entries are written into a new archive, so the added ones can come
  // first; kept ones are taken from a second reader of the old bytes.
  zip_error_t error;
  zip_error_init(&error);
  ZipHandle from;
  if (d_->source) {
    d_->source->checkUnchanged();
    SourceReader* reader = nullptr;
    SourceHandle input(SourceReader::create(d_->source, &error, &reader));
    zip_t* rawFrom = input ? zip_open_from_source(input.get(), ZIP_RDONLY, &error) : nullptr;
    if (rawFrom && reader) reader->directoryRead();
    if (!rawFrom) {
      const std::string detail = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw ArchiveFormatError("Could not write the archive: " + detail);
    }
    input.release();  // the reader owns it now
    from.reset(rawFrom);
  }
  auto* memory = new MemoryTarget(QByteArray());
  SourceHandle source(MemoryTarget::create(memory, &error));
  if (!source) {
    delete memory;
    zip_error_fini(&error);
    throw ArchiveError("Could not write the archive");
  }
  zip_t* rawZip = zip_open_from_source(source.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!rawZip) {
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ArchiveFormatError("Could not write the archive: " + detail);
  }
  zip_error_fini(&error);
  // The archive and we both hold the source: the result is read from it after
  // the archive is closed. The archive is declared after the reader `from`, so
  // it is closed (or discarded) before the reader.
  zip_source_keep(source.get());
  ZipHandle zip(rawZip);

  const QByteArray targetUtf8 = target ? target->toUtf8() : QByteArray();
  const std::time_t now = std::time(nullptr);
  const auto fail = [&](const char* what, const QString& name) {
    throw ArchiveError(std::string("Could not ") + what + " the entry " + quoted(name) + ": " +
                       zip_strerror(zip.get()));
  };
  const auto addSource = [&](const QString& name, zip_source_t* data, zip_uint32_t mode) {
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t added = zip_file_add(zip.get(), utf8.constData(), data, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      zip_source_free(data);
      fail("add", name);
    }
    const auto at = zip_uint64_t(added);
    if (zip_file_set_external_attributes(zip.get(), at, 0, ZIP_OPSYS_UNIX, mode << 16) < 0 ||
        zip_file_set_mtime(zip.get(), at, now, 0) < 0)
      fail("store", name);
    return at;
  };
  // A new or recoded entry: deflated unless its content is compressed
  // already, and encrypted for the target; its data outlives the call.
  const auto add = [&](const QString& name, const QByteArray& data) {
    zip_source_t* buffer = zip_source_buffer(zip.get(), data.constData(), zip_uint64_t(data.size()), 0);
    if (!buffer) fail("store", name);
    const auto at = addSource(name, buffer, 0100644);
    const bool store = isPrecompressed(name) || deflatesBeyondTheRatio(data);
    if (zip_set_file_compression(zip.get(), at, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : kDeflateLevel) < 0 ||
        zip_file_set_encryption(zip.get(), at, target ? ZIP_EM_AES_256 : ZIP_EM_NONE,
                                target ? targetUtf8.constData() : nullptr) < 0)
      fail("store", name);
  };
  // A kept entry stored as the target wants it: its stored bytes are copied.
  // (The encryption method is named without a password, which keeps libzip
  // from encrypting them again.)
  const auto copy = [&](std::size_t i) {
    const QString& name = d_->entries[i].name;
    const Impl::Stored& stored = d_->stored[i];
    zip_source_t* raw = zip_source_zip(zip.get(), from.get(), zip_uint64_t(i),
                                       stored.encryption != ZIP_EM_NONE ? ZIP_FL_ENCRYPTED : ZIP_FL_COMPRESSED, 0, -1);
    if (!raw) fail("copy", name);
    const auto at = addSource(name, raw, 0100644);
    if (zip_set_file_compression(zip.get(), at, stored.compression, 0) < 0 ||
        zip_file_set_encryption(zip.get(), at, stored.encryption, nullptr) < 0)
      fail("store", name);
  };

  // The overlay's entries in its order, then the kept ones in archive order
  // (a name that occurs twice once, as it is read: the first).
  for (const auto& [name, data] : overlay.added()) add(name, data);
  std::vector<QByteArray> recoded;  // alive until the archive is written
  recoded.reserve(d_->entries.size());
  QSet<QString> written;
  for (std::size_t i = 0; i < d_->entries.size(); ++i) {
    const Entry& entry = d_->entries[i];
    if (actions[i] == Action::remove || written.contains(entry.name)) continue;
    written.insert(entry.name);
    if (entry.isFolder) {
      const QByteArray utf8 = entry.name.toUtf8();
      const zip_int64_t added = zip_dir_add(zip.get(), utf8.constData(), ZIP_FL_ENC_UTF_8);
      if (added < 0 ||
          zip_file_set_external_attributes(zip.get(), zip_uint64_t(added), 0, ZIP_OPSYS_UNIX,
                                           zip_uint32_t(040755) << 16) < 0 ||
          zip_file_set_mtime(zip.get(), zip_uint64_t(added), now, 0) < 0)
        fail("add", entry.name);
    } else if (actions[i] == Action::recode) {
      recoded.push_back(read(i));
      add(entry.name, recoded.back());
    } else {
      copy(i);
    }
  }

  if (zip_close(zip.get()) < 0)
    throw ArchiveError(std::string("Could not write the archive: ") + zip_strerror(zip.get()));
  zip.release();  // closed
  const QByteArray out = memory->content();
  return out.isEmpty() ? emptyZip() : out;
}

}  // namespace quillet
