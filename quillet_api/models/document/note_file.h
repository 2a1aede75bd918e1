#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillet {

class ArchiveSource;

// What loading a stored document gave: the document, or why there is none.
struct NoteLoadResult {
  enum class Failure {
    none,
    // The document is encrypted and the password is missing or wrong.
    wrongPassword,
    // The bytes are no document, or a migration could not read them.
    unreadable,
  };

  std::optional<NoteData> document;
  Failure failure = Failure::none;
  // The reader's message when there is no document.
  QString message;

  explicit operator bool() const { return document.has_value(); }
};

// The stored bytes of one document, with the last successful load and the
// last successful display, each kept with the password it used. Copies share
// those caches; they may be used from several threads at once.
class NoteFile {
 public:
  explicit NoteFile(QByteArray data);
  // Stored bytes read where they lie (a file read on demand): a load reads
  // the archive's directory and the entries it needs, not the whole file.
  explicit NoteFile(std::shared_ptr<const ArchiveSource> source);

  // A local ZIP file large enough to be read where it lies: its directory
  // and the entries a load asks for, not the whole file, which stays open
  // while a copy of this value or its documents lives. None for a smaller
  // file, one that is not a ZIP archive or cannot be opened: such a file is
  // read whole, which reports what is wrong with it.
  static std::optional<NoteFile> readWhereItLies(const QString& path);
  static constexpr std::uint64_t kReadWhereItLiesFrom = std::uint64_t(8) << 20;

  // The stored bytes; a file's are read whole at each call (throws
  // ArchiveError when they cannot be), so the loads below do without them.
  QByteArray data() const;
  // Where they lie.
  const std::shared_ptr<const ArchiveSource>& source() const { return source_; }
  // Whether the bytes are a ZIP archive whose first entry is encrypted.
  bool isEncrypted() const;

  // The migrated document; a repeated load with the same password (none
  // equals none) comes from the cache. Failures are never cached.
  NoteLoadResult loadResult(const std::optional<QString>& password = std::nullopt) const;
  // The same, none on any failure.
  std::optional<NoteData> load(const std::optional<QString>& password = std::nullopt) const;
  // A preview: the cached display or loaded document of that password, else a
  // SimpleNoteDisplay of the bytes; none on any failure.
  std::shared_ptr<const NoteDisplay> display(const std::optional<QString>& password = std::nullopt) const;

 private:
  struct Cache;
  // Whether the bytes are a ZIP archive, by their first byte.
  bool isZip() const;
  std::shared_ptr<const ArchiveSource> source_;
  std::shared_ptr<Cache> cache_;
};

}  // namespace quillet
