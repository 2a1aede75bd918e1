// The import of a dropped or opened ZIP of documents: any bytes are refused
// with an error, or give entries that all stay inside the chosen folder
// (no "..", no absolute path, no drive, no link) and documents that load or
// fail cleanly; never a crash. The storage writes themselves are left out.

#include <application/services/import/archive_entries.h>
#include <application/services/import/import_types.h>
#include <quillet_api/archive/archive_error.h>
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
