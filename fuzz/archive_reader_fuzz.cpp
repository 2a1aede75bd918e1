// Document container: any archive bytes give a document whose entries and
// pages can all be read, or a clear error; never a crash. Encrypted archives
// are opened with the password of the seeds, "fuzz".

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/archive/zip_detection.h>
#include <quillet_api/models/page/document_page.h>
#include <record_kit/core/errors.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Overlapping entries can make a small input declare gigabytes, which the
// reader accepts up to its cap; the harness stops earlier to stay fast.
constexpr std::uint64_t kMaxReadPerInput = std::uint64_t(256) << 20;
// Each read may take at most about twice this, which the fuzzer's memory
// limits hold it to (-rss_limit_mb, -malloc_limit_mb).
constexpr std::uint64_t kBudget = std::uint64_t(256) << 20;

void readAll(const quillet::NoteData& doc) {
  using namespace quillet;
  const LoadBudget::Scope readBudget(kBudget);
  (void)doc.getMetadata();
  (void)doc.getThumbnail();
  try {
    (void)doc.getInfo();
  } catch (const JsonFormatError&) {
    // Info bytes that are not UTF-8.
  } catch (const ArchiveError&) {
    // Info beyond the budget, or damaged.
  }
  std::uint64_t toRead = kMaxReadPerInput;
  for (const QString& stem : doc.getPages(true)) {
    const auto index = doc.archive()->indexOf(QStringLiteral("QLET/pages/") + stem + QStringLiteral(".json"));
    const std::uint64_t size = index ? doc.archive()->entries()[*index].size : 0;
    if (size > toRead) break;
    toRead -= size;
    try {
      (void)doc.getPage(stem);
    } catch (const ArchiveError&) {
      // A damaged page entry, or one beyond the budget.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<QString> password =
      isZipEncrypted(bytes) ? std::optional<QString>(QStringLiteral("fuzz")) : std::nullopt;
  try {
    const NoteData doc = NoteData::fromArchiveBytes(bytes, password);
    readAll(doc);
    // Saving a changed document gives an archive that opens again, or an error.
    QByteArray saved;
    try {
      saved = doc.setAsset(QStringLiteral("QLET/info.json"), "{}").exportAsBytes();
    } catch (const ArchiveError&) {
      return 0;
    }
    try {
      if (!NoteData::fromArchiveBytes(saved, password).getAsset(QStringLiteral("QLET/info.json"))) std::abort();
    } catch (const ArchiveError&) {
      std::abort();  // a saved archive that does not open again
    }
  } catch (const ArchiveError&) {
    // Not a readable archive, a wrong password, a size over the cap.
  }
  return 0;
}
