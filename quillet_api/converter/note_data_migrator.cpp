#include <quillet_api/converter/note_data_migrator.h>

#include <quillet_api/converter/load_guard.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/note_data_migrations.h>
#include <quillet_api/converter/stored_form.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/archive/zip_archive.h>

#include <QDateTime>

#include <string>

namespace quillet {

namespace {

constexpr std::int64_t kCurrent = FileMetadata::kCurrentFileVersion;

// Packs embedded in a document are loaded through the loader again, and each
// of them may embed packs: the depth is bounded so that a crafted file cannot
// exhaust the stack.
constexpr int kMaxPackDepth = 32;
thread_local int packDepth = 0;

class NestedLoad {
 public:
  NestedLoad() {
    if (packDepth >= kMaxPackDepth)
      throw PackDepthError("Packs are nested more than " + std::to_string(kMaxPackDepth) + " levels deep");
    ++packDepth;
  }
  ~NestedLoad() { --packDepth; }
  NestedLoad(const NestedLoad&) = delete;
  NestedLoad& operator=(const NestedLoad&) = delete;
};

// Each step runs below its bound, so an old document passes every later one.
NoteData migrate(NoteData document, std::int64_t version) {
  if (version < 9) document = migrations::moveInfoOutOfPage(document);
  if (version < 10) document = migrations::listBackgroundsAndTools(document);
  if (version < 11) document = migrations::addLayers(document);
  if (version < 12) document = migrations::resolvePackReferences(document);
  if (version < 13) document = migrations::addPaints(document);
  return document;
}

NoteData migrateArchive(std::shared_ptr<const ZipArchive> archive, const std::optional<QString>& password) {
  ArchiveState state;
  if (password) state = state.withPassword(Secret(*password));
  NoteData document(std::move(archive), std::move(state));
  // Without readable metadata nothing tells the version: left as it is.
  const auto metadata = document.getMetadata();
  if (!metadata) return document;
  const std::int64_t version = metadata->fileVersion().value_or(kCurrent);
  if (version < kCurrent) document = migrate(document, version);
  // A newer version is opened without any change.
  const auto current = document.getMetadata();
  if (!current || version > kCurrent) return document;
  return document.setMetadata(current->withFileVersion(kCurrent).withUpdatedAt(QDateTime::currentDateTime()));
}

}  // namespace

NoteData noteDataMigrator(const QByteArray& bytes, const std::optional<QString>& password) {
  const NestedLoad nested;
  const LoadBudget::Scope budget;
  return guardLoad<ArchiveFormatError>([&] { return migrateArchive(openStoredArchive(bytes, password), password); });
}

NoteData noteDataMigrator(std::shared_ptr<const ArchiveSource> source, const std::optional<QString>& password) {
  const NestedLoad nested;
  const LoadBudget::Scope budget;
  return guardLoad<ArchiveFormatError>(
      [&] { return migrateArchive(openStoredArchive(std::move(source), password), password); });
}

NoteData archiveNoteDataMigrator(std::shared_ptr<const ZipArchive> archive, const std::optional<QString>& password) {
  const NestedLoad nested;
  const LoadBudget::Scope budget;
  return guardLoad<ArchiveFormatError>([&] { return migrateArchive(std::move(archive), password); });
}

}  // namespace quillet
