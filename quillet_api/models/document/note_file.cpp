/*
 * Turns stored document bytes, in memory or in a file, into a migrated document or a lighter
 * preview. Results go into a cache shared by copies, with one slot for loads and one for displays,
 * each valid only for the password it was made with. The lock is held for lookups and stores, not
 * for decoding, so two threads may decode the same bytes at once. loadResult reports failures in
 * its result, display as a null pointer.
 */
#include <quillet_api/models/document/note_file.h>

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/archive/archive_source.h>
#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/models/document/simple_note_display.h>
#include <quillet_api/archive/zip_detection.h>

#include <exception>
#include <mutex>

namespace quillet {

struct NoteFile::Cache {
  template <class T>
  struct Entry {
    std::optional<QString> password;
    std::shared_ptr<const T> value;
  };

  std::mutex mutex;
  Entry<NoteData> load;
  Entry<NoteDisplay> display;
};

NoteFile::NoteFile(QByteArray data) : NoteFile(archiveSourceOfBytes(std::move(data))) {}

NoteFile::NoteFile(std::shared_ptr<const ArchiveSource> source)
    : source_(std::move(source)), cache_(std::make_shared<Cache>()) {}

std::optional<NoteFile> NoteFile::readWhereItLies(const QString& path) {
  try {
    auto source = archiveSourceOfFile(path);
    // The limit is 8 << 20, or 8388608 bytes: a file of exactly that size goes on, one a byte
    // shorter gives none. Passing it also means that the two signature bytes read next exist.
    if (source->size() < kReadWhereItLiesFrom) return std::nullopt;
    char signature[2] = {};
    source->readAt(0, signature, 2);
    if (signature[0] != 'P' || signature[1] != 'K') return std::nullopt;
    return NoteFile(std::move(source));
  } catch (const ArchiveError&) {
    return std::nullopt;
  }
}

QByteArray NoteFile::data() const { return source_->whole(); }

bool NoteFile::isZip() const {
  // An empty source has no first byte to read.
  if (source_->size() == 0) return false;
  char first = 0;
  source_->readAt(0, &first, 1);
  return first == 'P';
}

bool NoteFile::isEncrypted() const {
  if (source_->inMemory()) return isZipEncrypted(source_->whole());
  // A file is asked through its directory, not read whole.
  try {
    if (!isZip()) return false;
    // Held by name: the entries belong to the archive, which a temporary
    // in the loop's header would free before the loop reads them.
    const auto archive = ZipArchive::open(source_);
    // The first entry that is not a folder decides for the whole archive; an archive of folders
    // alone counts as not encrypted.
    for (const auto& entry : archive->entries())
      if (!entry.isFolder) return entry.isEncrypted;
  } catch (const WrongPasswordError&) {
    // An archive that cannot even be opened without a password is encrypted.
    return true;
  } catch (const ArchiveError&) {
  }
  return false;
}

NoteLoadResult NoteFile::loadResult(const std::optional<QString>& password) const {
  {
    std::lock_guard lock(cache_->mutex);
    // The value is tested first: a fresh slot holds no password either, and would otherwise match
    // a call without one.
    if (cache_->load.value && cache_->load.password == password) return {.document = *cache_->load.value};
  }
  // Decoded outside the lock, so one slow load does not hold up other readers.
  try {
    auto document = std::make_shared<const NoteData>(noteDataMigrator(source_, password));
    std::lock_guard lock(cache_->mutex);
    // A load that finished first wins, so every caller gets the same document.
    if (cache_->load.value && cache_->load.password == password) return {.document = *cache_->load.value};
    cache_->load = {password, document};
    return {.document = *document};
  } catch (const WrongPasswordError& error) {
    // Kept apart from the other failures, so that a caller can tell a password problem from
    // unreadable bytes.
    return {.failure = NoteLoadResult::Failure::wrongPassword, .message = QString::fromUtf8(error.what())};
  } catch (const std::exception& error) {
    return {.failure = NoteLoadResult::Failure::unreadable, .message = QString::fromUtf8(error.what())};
  }
}

std::optional<NoteData> NoteFile::load(const std::optional<QString>& password) const {
  return loadResult(password).document;
}

std::shared_ptr<const NoteDisplay> NoteFile::display(const std::optional<QString>& password) const {
  {
    std::lock_guard lock(cache_->mutex);
    if (cache_->display.value && cache_->display.password == password) return cache_->display.value;
    // A loaded document is a NoteDisplay itself, so it serves as the preview without opening the
    // source again.
    if (cache_->load.value && cache_->load.password == password) return cache_->load.value;
  }
  try {
    auto display = std::make_shared<const SimpleNoteDisplay>(SimpleNoteDisplay::fromSource(source_, password));
    std::lock_guard lock(cache_->mutex);
    // Stored without a second look, unlike in loadResult: of two concurrent calls the later one
    // replaces the slot, and each caller keeps the display it made.
    cache_->display = {password, display};
    return display;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quillet
