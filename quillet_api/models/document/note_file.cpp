#include <quillet_api/models/document/note_file.h>

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/archive/archive_error.h>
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

NoteFile::NoteFile(QByteArray data) : data_(std::move(data)), cache_(std::make_shared<Cache>()) {}

bool NoteFile::isEncrypted() const { return isZipEncrypted(data_); }

NoteLoadResult NoteFile::loadResult(const std::optional<QString>& password) const {
  {
    std::lock_guard lock(cache_->mutex);
    if (cache_->load.value && cache_->load.password == password) return {.document = *cache_->load.value};
  }
  // Decoded outside the lock, so one slow load does not hold up other readers.
  try {
    auto document = std::make_shared<const NoteData>(noteDataMigrator(data_, password));
    std::lock_guard lock(cache_->mutex);
    // A load that finished first wins, so every caller gets the same document.
    if (cache_->load.value && cache_->load.password == password) return {.document = *cache_->load.value};
    cache_->load = {password, document};
    return {.document = *document};
  } catch (const WrongPasswordError& error) {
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
    if (cache_->load.value && cache_->load.password == password) return cache_->load.value;
  }
  try {
    auto display = std::make_shared<const SimpleNoteDisplay>(SimpleNoteDisplay::fromData(data_, password));
    std::lock_guard lock(cache_->mutex);
    cache_->display = {password, display};
    return display;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quillet
