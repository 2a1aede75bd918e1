/*
 * Reads a document archive's metadata and thumbnail on first use and keeps the outcome in a cache
 * that copies of the value share. Both getters work alike: take the lock, read the entry if its
 * flag is unset, swallow archive errors, set the flag and return what is stored. name and isValid
 * go through getMetadata, so they share its read and its errors.
 */
#include <quillet_api/models/document/note_display.h>

#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/entry_json.h>
#include <quillet_api/models/document/entry_read.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_paths.h>

#include <record_kit/core/errors.h>

#include <mutex>

namespace quillet {

struct NoteDisplay::Cache {
  std::mutex mutex;
  // Kept apart from the optional, so that a finished read that found nothing is not repeated.
  bool metadataRead = false;
  std::optional<FileMetadata> metadata;
  bool thumbnailRead = false;
  std::optional<QByteArray> thumbnail;
};

NoteDisplay::NoteDisplay(std::shared_ptr<const ZipArchive> archive, ArchiveState state)
    : ArchiveData(std::move(archive), std::move(state)), cache_(std::make_shared<Cache>()) {}

std::optional<FileMetadata> NoteDisplay::getMetadata() const {
  // Held during the read as well, so concurrent callers wait for one read instead of each starting
  // their own.
  std::lock_guard lock(cache_->mutex);
  if (!cache_->metadataRead) {
    try {
      EntryRead entry(*this, notePaths::metadata, "metadata");
      const auto& bytes = entry.bytes();
      if (bytes && !bytes->isEmpty() && isValidUtf8(*bytes))
        cache_->metadata = readEntryRecord<FileMetadata>(*bytes, "metadata", entry.reserve());
    } catch (const WrongPasswordError&) {
      // Leaves metadataRead unset, so the next call tries the read again instead of reporting a
      // document without metadata.
      throw;
    } catch (const JsonReadError&) {
    } catch (const ArchiveError&) {
      // A damaged entry reads as no metadata, as an unreadable one does, and
      // so does one too large to read.
    }
    cache_->metadataRead = true;
  }
  return cache_->metadata;
}

std::optional<QByteArray> NoteDisplay::getThumbnail() const {
  std::lock_guard lock(cache_->mutex);
  if (!cache_->thumbnailRead) {
    try {
      cache_->thumbnail = getAsset(notePaths::thumbnail);
    } catch (const WrongPasswordError&) {
      throw;
    } catch (const ArchiveError&) {
    }
    cache_->thumbnailRead = true;
  }
  return cache_->thumbnail;
}

std::optional<QString> NoteDisplay::name() const {
  if (auto metadata = getMetadata()) return metadata->name();
  return std::nullopt;
}

bool NoteDisplay::isValid() const { return getMetadata().has_value(); }

}  // namespace quillet
