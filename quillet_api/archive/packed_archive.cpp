/*
 * Lists and unpacks tar, 7z and single gzip or bzip2 files held in memory, through libarchive.
 * Opening walks all headers once, checks names, sizes, count and total against the limits, and
 * keeps the list of entries but none of their contents. A Reader later walks the same bytes again
 * with its own handle and unpacks entries in rising index order. Entries are matched by position
 * alone, so both walks must pass over the same headers.
 */
#include <quillet_api/archive/packed_archive.h>

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/archive_texts.h>
#include <tov_file_system_api/archive/entry_name.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <string>

namespace quillet {

namespace {

using archive_texts::quoted;
using archive_texts::sizeText;

// Owns one libarchive handle; a copy would free it twice. The handle can be null when allocation
// fails, which openReader checks before using it.
struct ReadHandle {
  archive* handle = archive_read_new();
  ~ReadHandle() { archive_read_free(handle); }
  ReadHandle() = default;
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;

  [[noreturn]] void fail(const char* what) const {
    const char* reason = archive_error_string(handle);
    throw ArchiveFormatError(std::string(what) + (reason ? std::string(": ") + reason : std::string()));
  }
};

// Only the decoders built into the library: none of them starts a program.
void openReader(ReadHandle& reader, const QByteArray& bytes) {
  archive* a = reader.handle;
  // libarchive answers ARCHIVE_WARN for a filter it could only run through an outside program, so
  // anything but ARCHIVE_OK is refused.
  if (!a || archive_read_support_filter_gzip(a) != ARCHIVE_OK || archive_read_support_filter_bzip2(a) != ARCHIVE_OK ||
      archive_read_support_format_tar(a) != ARCHIVE_OK || archive_read_support_format_7zip(a) != ARCHIVE_OK ||
      archive_read_support_format_raw(a) != ARCHIVE_OK)
    throw ArchiveFormatError("The archive reader is not available");
  // libarchive reads from this memory without copying it, so the bytes must outlive the handle and
  // stay unmodified.
  if (archive_read_open_memory(a, bytes.constData(), std::size_t(bytes.size())) != ARCHIVE_OK)
    reader.fail("Not a readable archive");
}

// The next header, false at the end.
bool nextHeader(ReadHandle& reader, archive_entry*& entry) {
  const int status = archive_read_next_header(reader.handle, &entry);
  if (status == ARCHIVE_EOF) return false;
  // A warning still leaves a usable header; other statuses end the walk with an error.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) reader.fail("The archive is damaged");
  return true;
}

QString entryName(archive_entry* entry) {
  QString name;
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) name = QString::fromUtf8(utf8);
  else if (const char* local = archive_entry_pathname(entry)) name = QString::fromLocal8Bit(local);
  // Done before the prefix is stripped and before open checks the path, so that backslashes count
  // as separators there too: ".\a\b" becomes "./a/b", then "a/b".
  name.replace(u'\\', u'/');
  // tar writes the folder it packed as "." and its files below "./".
  while (name.startsWith(u"./")) name.remove(0, 2);
  return name;
}

// The raw format accepts any bytes at all, so a real filter is what tells a compressed file from
// arbitrary data.
bool isCompressed(archive* a) {
  for (int i = 0; i < archive_filter_count(a); ++i)
    if (archive_filter_code(a, i) != ARCHIVE_FILTER_NONE) return true;
  return false;
}

// What the whole archive may unpack to: its caps, and its ratio once past
// the floor.
void checkTotal(std::uint64_t unpacked, qsizetype packed, const ZipLimits& limits) {
  if (unpacked > limits.maxTotalSize) throw ArchiveLimitError("The archive is larger than " + sizeText(limits.maxTotalSize));
  if (limits.beyondRatio(unpacked, std::uint64_t(packed)))
    throw ArchiveLimitError("The archive unpacks to more than " + std::to_string(limits.maxRatio) + " times its size");
}

// Reads the current entry's data, at most limit bytes; more is an error.
QByteArray readData(ReadHandle& reader, std::uint64_t limit, const QString& name) {
  QByteArray data;
  char buffer[64 * 1024];
  for (;;) {
    const la_ssize_t read = archive_read_data(reader.handle, buffer, sizeof buffer);
    if (read == 0) break;
    if (read < 0) reader.fail("The archive is damaged");
    // Tested before appending, so data never grows past the limit. With a limit of 100000, a first
    // full buffer of 65536 is kept and a second one is refused.
    if (std::uint64_t(data.size()) + std::uint64_t(read) > limit)
      throw ArchiveLimitError("The entry " + quoted(name) + " unpacks to more than its archive allows");
    data.append(buffer, qsizetype(read));
  }
  return data;
}

// A header this reader takes is the header the reader of contents meets.
constexpr std::uint64_t kHeaderBytes = 512;

}  // namespace

bool PackedArchive::recognizes(const QByteArray& bytes) {
  // A compressed stream is recognized by its start alone, whatever it holds; open finds out
  // whether it can be read.
  if (bytes.startsWith("\x1F\x8B") || bytes.startsWith("BZh") || bytes.startsWith("7z\xBC\xAF\x27\x1C")) return true;
  // A POSIX or GNU tar header names its format at 257.
  return bytes.size() >= 263 && std::memcmp(bytes.constData() + 257, "ustar", 5) == 0;
}

std::shared_ptr<const PackedArchive> PackedArchive::open(QByteArray bytes, const ZipLimits& limits) {
  std::shared_ptr<PackedArchive> archive(new PackedArchive);
  // Moved into the archive before the reader opens, since the reader points into these bytes.
  archive->bytes_ = std::move(bytes);
  archive->limits_ = limits;
  ReadHandle reader;
  openReader(reader, archive->bytes_);
  std::uint64_t total = 0;
  archive_entry* header = nullptr;
  while (nextHeader(reader, header)) {
    if (archive_format(reader.handle) == ARCHIVE_FORMAT_RAW) {
      // One compressed file, whose size no header tells: read to learn it.
      if (!isCompressed(reader.handle)) throw ArchiveFormatError("Not a readable archive");
      const QByteArray content = readData(reader, limits.maxEntrySize, QStringLiteral("the compressed file"));
      checkTotal(std::uint64_t(content.size()), archive->bytes_.size(), limits);
      // The content was read only for its size and is dropped here; Reader unpacks it again. The
      // flag tells Reader not to filter this entry's header by name.
      archive->single_ = true;
      archive->entries_ = {Entry{QString(), false, false, std::uint64_t(content.size())}};
      return archive;
    }
    if (archive_entry_is_encrypted(header)) throw ArchiveFormatError("The archive is encrypted, which cannot be read");
    Entry entry;
    entry.name = entryName(header);
    const mode_t type = archive_entry_filetype(header);
    entry.isFolder = type == AE_IFDIR;
    // Links, devices and other special entries all count as links, and so do tar hard links, which
    // carry a regular file type. Reader returns no content for them.
    entry.isLink = type != AE_IFDIR && (type != AE_IFREG || archive_entry_hardlink(header) != nullptr);
    // An unset or negative size becomes 0, and Reader then refuses any content the entry turns out
    // to have.
    entry.size = archive_entry_size_is_set(header) && archive_entry_size(header) > 0 ? std::uint64_t(archive_entry_size(header)) : 0;
    // The packed folder itself.
    if (entry.name.isEmpty() || entry.name == u".") continue;
    // Gives folders one form whichever way the archive wrote them: "docs" becomes "docs/". Added
    // after the skip test above, which Reader repeats on the name without this slash.
    if (entry.isFolder && !entry.name.endsWith(u'/')) entry.name += u'/';
    if (!isSafeEntryPath(entry.name, entry.isFolder))
      throw ArchiveFormatError("The archive holds an entry outside its folders: " + quoted(entry.name));
    if (entry.size > limits.maxEntrySize)
      throw ArchiveLimitError("The entry " + quoted(entry.name) + " is larger than " + sizeText(limits.maxEntrySize));
    if (archive->entries_.size() >= kMaxEntries)
      throw ArchiveLimitError("The archive holds more than " + std::to_string(kMaxEntries) + " entries");
    // Counting a header for each entry makes empty ones weigh too: 1000 of them add 512000 bytes.
    // Checking on each round also keeps the sum from running far past its cap.
    total += entry.size + kHeaderBytes;
    checkTotal(total, archive->bytes_.size(), limits);
    // Skipping may have to decompress the data, so it comes after the limits have been checked
    // against the declared size.
    if (archive_read_data_skip(reader.handle) != ARCHIVE_OK) reader.fail("The archive is damaged");
    archive->entries_.push_back(std::move(entry));
  }
  // Only a positive answer means encryption; negative ones say that libarchive cannot tell.
  if (archive_read_has_encrypted_entries(reader.handle) > 0)
    throw ArchiveFormatError("The archive is encrypted, which cannot be read");
  return archive;
}

PackedArchive::~PackedArchive() = default;

struct PackedArchive::Reader::State {
  // Declared before the handle so that it is destroyed after it, as the handle reads from the
  // archive's bytes.
  std::shared_ptr<const PackedArchive> archive;
  ReadHandle reader;
  // The entries met so far; the last is the current one.
  std::size_t met = 0;
  bool opened = false;
};

PackedArchive::Reader::Reader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined where State is complete, which unique_ptr needs to delete it.
PackedArchive::Reader::~Reader() = default;
PackedArchive::Reader::Reader(Reader&&) noexcept = default;

PackedArchive::Reader PackedArchive::reader() const {
  auto state = std::make_unique<Reader::State>();
  // Keeps the archive alive for as long as the Reader, even if the caller lets go of it.
  state->archive = shared_from_this();
  return Reader(std::move(state));
}

QByteArray PackedArchive::Reader::read(std::size_t index) {
  State& s = *state_;
  const PackedArchive& archive = *s.archive;
  // After read(2), met is 3: read(1) and read(2) now throw, while read(5) passes over entries 3
  // and 4.
  if (index >= archive.entries_.size() || index < s.met)
    throw ArchiveFormatError("The archive's entries are read once each, in order");
  if (!s.opened) {
    openReader(s.reader, archive.bytes_);
    s.opened = true;
  }
  archive_entry* header = nullptr;
  // The headers met again, as open met them: the same ones are passed over.
  for (;;) {
    if (!nextHeader(s.reader, header)) throw ArchiveFormatError("The archive ended before its entry");
    // A single compressed file's header is taken whatever its name, as open did.
    if (!archive.single_) {
      const QString name = entryName(header);
      if (name.isEmpty() || name == u".") continue;
    }
    // Counted before the data is read, so an entry whose read fails cannot be asked for again.
    if (s.met++ == index) break;
    if (archive_read_data_skip(s.reader.handle) != ARCHIVE_OK) s.reader.fail("The archive is damaged");
  }
  const Entry& entry = archive.entries_[index];
  if (entry.isFolder || entry.isLink) return QByteArray();
  // The size recorded by open serves as the limit, so longer content throws inside readData and
  // shorter content is caught by the comparison after it.
  QByteArray content = readData(s.reader, entry.size, entry.name);
  if (std::uint64_t(content.size()) != entry.size) throw ArchiveFormatError("The entry " + quoted(entry.name) + " is damaged");
  return content;
}

}  // namespace quillet
