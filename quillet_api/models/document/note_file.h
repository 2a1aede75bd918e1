#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quillet {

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

  const QByteArray& data() const { return data_; }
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
  QByteArray data_;
  std::shared_ptr<Cache> cache_;
};

}  // namespace quillet
