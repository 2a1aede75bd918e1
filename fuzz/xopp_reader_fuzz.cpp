// Xournal++ import: any XML text (compressed here, so that the fuzzer works on
// the markup rather than on gzip checksums) gives a document or a clear
// error; never a crash. What we import we can export, and the export imports
// again with the same pages.

#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/xopp_export.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/note_data.h>

#include <cstdint>
#include <cstdlib>

namespace {

// An import may take at most about twice this, which the fuzzer's memory
// limits hold it to (-rss_limit_mb, -malloc_limit_mb).
constexpr std::uint64_t kBudget = std::uint64_t(256) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  NoteData imported;
  try {
    const LoadBudget::Scope budget(kBudget);
    imported = xoppMigrator(xopp_export::gzipCompress(text));
  } catch (const ArchiveError&) {
    return 0;  // not a Xournal++ document, malformed XML, over a limit
  }
  NoteData again;
  try {
    const LoadBudget::Scope budget(kBudget);
    again = xoppMigrator(xoppExporter(imported));
  } catch (const LoadBudgetError&) {
    return 0;  // the budget is judged from the text, which the export wrote anew
  } catch (const ArchiveError&) {
    std::abort();  // our own export must import
  }
  if (again.getPages().size() != imported.getPages().size()) std::abort();
  return 0;
}
