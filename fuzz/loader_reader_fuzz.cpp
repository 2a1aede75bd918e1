// Loader: any bytes, a ZIP archive or the text form of any file version, give
// a migrated document or a clear error; never a crash. A loaded document
// saves to bytes that load again without further migration. Encrypted
// archives are opened with the password of the seeds, "fuzz".

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/archive/zip_detection.h>
#include <record_kit/core/errors.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A load may take at most about twice this, which the fuzzer's memory
// limits hold it to (-rss_limit_mb, -malloc_limit_mb).
constexpr std::uint64_t kBudget = std::uint64_t(256) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<QString> password =
      isZipEncrypted(bytes) ? std::optional<QString>(QStringLiteral("fuzz")) : std::nullopt;
  NoteData loaded;
  try {
    const LoadBudget::Scope budget(kBudget);
    loaded = noteDataMigrator(bytes, password);
  } catch (const ArchiveError&) {
    return 0;  // no readable archive or text form, a wrong password, a damaged entry
  } catch (const JsonReadError&) {
    return 0;  // a text form that its reader rejects
  }
  const auto metadata = loaded.getMetadata();
  // Every version up to the current one is stamped with it; newer ones stay.
  if (metadata && (!metadata->fileVersion() || *metadata->fileVersion() < 13)) std::abort();
  QByteArray saved;
  try {
    saved = loaded.exportAsBytes();
  } catch (const ArchiveError&) {
    return 0;  // an archive entry that cannot be read back
  }
  try {
    const LoadBudget::Scope budget(kBudget);
    const NoteData again = noteDataMigrator(saved, password);
    // Saved in the current form: only the stamp is rewritten.
    if (metadata && metadata->fileVersion() == 13 && again.state().added().size() != 1) std::abort();
  } catch (const LoadBudgetError&) {
    return 0;  // the budget is judged from the entries, which the save rewrote
  } catch (const ArchiveError&) {
    std::abort();  // a saved document that does not load again
  } catch (const JsonReadError&) {
    std::abort();
  }
  return 0;
}
