/*
 * Works out what a document shows from its bytes and delivers it to the entries that ask. A
 * request is queued, pump starts as many jobs as the limit allows, and run fetches the bytes,
 * describes them, stores the result and answers everyone waiting before it pumps again. The state
 * is shared between queue_ for jobs not started, reading_ for keys being read and cache_ for
 * results, while generation_ separates the current listing from earlier ones.
 */
#include <application/views/files/file_entity_display.h>

#include <async_state/async/detach.h>
#include <async_state/workers/workers.h>
#include <quillet_api/models/document/note_display.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>

#include <QTimer>

#include <algorithm>

namespace quillet {

namespace {

// Covers the size and keeps its middle, as the cards crop their pictures.
QImage coverImage(const QImage& image, QSize size) {
  // A 400 x 400 picture for 256 x 144 is scaled to 256 x 256, and y = (256 - 144) / 2 = 56 then
  // leaves its middle.
  const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const int x = std::max(0, (scaled.width() - size.width()) / 2);
  const int y = std::max(0, (scaled.height() - size.height()) / 2);
  return scaled.copy(x, y, std::min(size.width(), scaled.width()), std::min(size.height(), scaled.height()));
}

// The line break keeps the two parts apart: remote "a" with path "bc" and remote "ab" with path
// "c" give different keys.
QString displayKey(const AssetLocation& location) { return location.remote() + QLatin1Char('\n') + location.path(); }

// Milliseconds and size, as in 5000/120, with -1 for a missing size. It is empty without a valid
// date, and cached() does not take an empty stamp as unchanged.
QString displayStamp(const FileEntry& entry) {
  const auto* file = entry.asFile();
  if (!file || !file->lastModified() || !file->lastModified()->isValid()) return {};
  return QString::number(file->lastModified()->toMSecsSinceEpoch()) + QLatin1Char('/') +
         QString::number(file->size().value_or(-1));
}

}  // namespace

FileEntityDisplay describeFileEntity(const QByteArray& bytes, const std::optional<QString>& password,
                                     bool showThumbnails, QSize thumbnailSize) {
  FileEntityDisplay result;
  try {
    const NoteFile file(bytes);
    result.encrypted = file.isEncrypted();
    const bool hasPassword = result.encrypted && password.has_value();
    if (!showThumbnails && !hasPassword) {
      // Nothing to learn without opening it; an encrypted file without password stays shut.
      result.locked = result.encrypted;
      return result;
    }
    const std::shared_ptr<const NoteDisplay> display = file.display(result.encrypted ? password : std::nullopt);
    result.metadata = display ? display->getMetadata() : std::nullopt;
    result.locked = result.encrypted && !result.metadata;
    if (result.metadata && showThumbnails) {
      const std::optional<QByteArray> png = display->getThumbnail();
      if (png && !png->isEmpty()) {
        QImage image;
        if (image.loadFromData(*png) && !image.isNull()) {
          result.thumbnail = coverImage(image, thumbnailSize);
        } else {
          result.thumbnailBroken = true;
        }
      }
    }
  } catch (...) {
    // An unreadable document keeps its type icon and shows no thumbnail.
    result.metadata.reset();
    result.thumbnail = QImage();
  }
  return result;
}

FileDisplayLoader::FileDisplayLoader(Workers* workers, QObject* parent) : QObject(parent), workers_(workers) {}

// Runs that are still suspended share this flag and read it before they touch a member again.
FileDisplayLoader::~FileDisplayLoader() { *alive_ = false; }

// Either test makes a result fresh: the same stamp, or a read in the current generation. Entries
// without a date have only the second one and so go stale at each clear().
FileDisplayLoader::Cached FileDisplayLoader::cached(const FileEntry& entry) const {
  const auto found = cache_.find(displayKey(entry.location()));
  if (found == cache_.end()) return {};
  const QString stamp = displayStamp(entry);
  const bool unchanged = !stamp.isEmpty() && stamp == found->second.stamp;
  return {found->second.display, unchanged || found->second.generation == generation_};
}

void FileDisplayLoader::request(FileEntry entry, std::shared_ptr<DocumentSystem> store, std::optional<QString> password,
                                bool showThumbnails, QObject* receiver, Done done) {
  queue_.push_back(Job{.entry = std::move(entry),
                       .store = std::move(store),
                       .password = std::move(password),
                       .showThumbnails = showThumbnails,
                       .receiver = receiver,
                       .done = std::move(done)});
  // In the next turn, so that the items of one screen are all asked for and
  // the newest of them read first.
  QTimer::singleShot(0, this, [this] { pump(); });
}

// Reads under way are not stopped. They still answer their receivers, but run() does not cache a
// result that belongs to an older generation.
void FileDisplayLoader::clear() {
  ++generation_;
  queue_.clear();
}

// Takes jobs from the back, so the newest request goes first. A job whose document is already
// being read uses no slot; it joins the waiters of that read.
void FileDisplayLoader::pump() {
  while (running_ < kParallelReads && !queue_.empty()) {
    Job job = std::move(queue_.back());
    queue_.pop_back();
    // Scrolled away before its turn.
    if (!job.receiver) continue;
    // Asked for twice (an item made again), and read meanwhile.
    if (const Cached known = cached(job.entry); known.fresh) {
      job.done(known.display);
      continue;
    }
    const QString key = displayKey(job.entry.location());
    if (const auto found = reading_.find(key); found != reading_.end()) {
      found->second.push_back(Waiter{job.receiver, std::move(job.done)});
      continue;
    }
    // The empty list marks the key as being read. It has to exist before run() starts, because a
    // QCoro task begins at once and may finish within the call.
    reading_[key];
    ++running_;
    detach(run(std::move(job), generation_), QStringLiteral("file thumbnail"));
  }
  if (running_ == 0 && queue_.empty()) Q_EMIT idle();
}

QCoro::Task<> FileDisplayLoader::run(Job job, int generation) {
  std::shared_ptr<bool> alive = alive_;
  std::optional<QByteArray> bytes;
  if (const auto* file = job.entry.asFile(); file && file->data()) bytes = file->data()->data();
  std::shared_ptr<const FileEntityDisplay> display;
  try {
    if (!bytes && job.store) {
      ++reads_;
      auto reading = job.store->getAsset(job.entry.location().path(), FetchOptions{.listLevel = 0, .readData = true});
      const std::optional<FileEntry> read = co_await reading;
      // The listing may have ended, and this loader with it, during the read.
      if (!*alive) co_return;
      if (read && read->asFile() && read->asFile()->data()) bytes = read->asFile()->data()->data();
    }
    if (bytes) {
      const QByteArray data = *bytes;
      const std::optional<QString> password = job.password;
      const bool thumbnails = job.showThumbnails;
      if (workers_) {
        auto describing =
            workers_->run([data, password, thumbnails] { return describeFileEntity(data, password, thumbnails); });
        FileEntityDisplay described = co_await describing;
        display = std::make_shared<const FileEntityDisplay>(std::move(described));
      } else {
        display = std::make_shared<const FileEntityDisplay>(describeFileEntity(data, password, thumbnails));
      }
    } else {
      display = std::make_shared<const FileEntityDisplay>();
    }
  } catch (...) {
    // A document that cannot be read shows its type icon.
    display = std::make_shared<const FileEntityDisplay>();
  }
  if (!*alive) co_return;
  // Each run that started gives its slot back here, also after an exception, as long as the loader
  // lives.
  --running_;
  const QString key = displayKey(job.entry.location());
  if (generation == generation_) {
    // A key enters cacheOrder_ only when it is new to cache_, so both hold the same keys. With the
    // limit of 256, the 257th key pushes out the first.
    if (cache_.find(key) == cache_.end()) {
      cacheOrder_.push_back(key);
      while (cacheOrder_.size() > kCachedDisplays) {
        cache_.erase(cacheOrder_.front());
        cacheOrder_.pop_front();
      }
    }
    cache_[key] = Entry{display, generation, displayStamp(job.entry)};
  }
  // Moved out and erased before the calls, so that a callback asking for the same document does
  // not join a read that is already over.
  std::vector<Waiter> waiters;
  if (const auto found = reading_.find(key); found != reading_.end()) {
    waiters = std::move(found->second);
    reading_.erase(found);
  }
  // The job that started the read is answered before those that joined it.
  waiters.insert(waiters.begin(), Waiter{job.receiver, std::move(job.done)});
  for (Waiter& waiter : waiters) {
    // A callback may end the listing and with it this loader.
    if (!*alive) co_return;
    if (waiter.receiver && waiter.done) waiter.done(display);
  }
  if (*alive) pump();
}

}  // namespace quillet
