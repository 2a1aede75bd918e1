// The import of a dropped or opened archive of documents (a ZIP, a tar plain
// or compressed, a 7z, a compressed single file): any bytes are refused
// with an error, or give entries that all stay inside the chosen folder
// (no "..", no absolute path, no drive, no link) and documents that load or
// fail cleanly; never a crash. The storage writes themselves are left out.

#include <application/services/import/archive_entries.h>
#include <application/services/import/import_types.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/packed_archive.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/note_file.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

constexpr std::uint64_t kBudget = std::uint64_t(256) << 20;
// Entries read per input, so that one input stays fast.
constexpr std::uint64_t kMaxReadPerInput = std::uint64_t(64) << 20;

void checkStaysInside(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'/') || path.contains(u':') || path.contains(QChar(0)) ||
      path.contains(u'\\'))
    std::abort();
  for (const QString& segment : path.split(u'/'))
    if (segment == u"..") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // A dropped file named .zip is an archive, whatever its MIME type says.
  if (contentTypeOf(QStringLiteral("dropped.zip"), QStringLiteral("application/octet-stream")) !=
      ContentType(AssetFileType::archive))
    std::abort();
  if (!bytes.startsWith("PK") && PackedArchive::recognizes(bytes)) {
    try {
      const auto archive = PackedArchive::open(bytes);
      const std::vector<ArchiveDocumentEntry> entries =
          archive->isSingleFile() ? std::vector<ArchiveDocumentEntry>{} : documentEntries(*archive);
      PackedArchive::Reader reader = archive->reader();
      std::uint64_t toRead = kMaxReadPerInput;
      for (const ArchiveDocumentEntry& entry : entries) {
        checkStaysInside(entry.path);
        const PackedArchive::Entry& found = archive->entries()[entry.index];
        if (found.isLink) std::abort();
        if (found.size > toRead) break;
        toRead -= found.size;
        if (std::uint64_t(reader.read(entry.index).size()) != found.size) std::abort();
      }
      if (archive->isSingleFile() && archive->entries()[0].size <= toRead) (void)reader.read(0);
    } catch (const UnsafeArchiveEntryError&) {
    } catch (const ArchiveError&) {
    }
    return 0;
  }
  try {
    const std::shared_ptr<const ZipArchive> archive = ZipArchive::open(bytes);
    const std::vector<ArchiveDocumentEntry> entries = documentEntries(*archive);
    std::uint64_t toRead = kMaxReadPerInput;
    for (const ArchiveDocumentEntry& entry : entries) {
      checkStaysInside(entry.path);
      if (archive->entries()[entry.index].isSymlink) std::abort();
      const std::uint64_t declared = archive->entries()[entry.index].size;
      if (declared > toRead) break;
      toRead -= declared;
      const LoadBudget::Scope budget(kBudget);
      try {
        const NoteFile file(archive->read(entry.index));
        if (!file.isEncrypted()) (void)file.loadResult();
      } catch (const ArchiveError&) {
        // A damaged entry: the import reports it and writes nothing.
      }
    }
  } catch (const UnsafeArchiveEntryError&) {
    // Refused before anything is written.
  } catch (const ArchiveError&) {
    // Not a readable archive, or beyond the caps.
  }
  return 0;
}
