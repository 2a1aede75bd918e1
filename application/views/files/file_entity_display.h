#pragma once

// What a listed document shows beyond its name (lock, thumbnail, dates),
// worked out from its bytes away from the UI thread, and the loader that
// reads those bytes only for the entries that are on screen: a folder of
// thousands of documents is listed by name, and each visible entry fetches
// its own document a few at a time.

#include <application/views/files/files_view_order.h>
#include <quillet_api/models/document/file_metadata.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace quillet {

class Workers;
template <class T>
class TypedDirectoryFileSystem;

struct FileEntityDisplay {
  bool encrypted = false;
  // Encrypted, and the connection's password does not open it.
  bool locked = false;
  std::optional<FileMetadata> metadata;
  // Scaled to cover the thumbnail size and cut to it; null when there is
  // none or thumbnails are off.
  QImage thumbnail;
  // The document has thumbnail bytes that are no picture.
  bool thumbnailBroken = false;
};

// The picture a thumbnail is kept at: 16:9, sharp on the grid card at a
// device pixel ratio of 2 and small enough that a few hundred fit.
inline constexpr QSize kFileThumbnailSize(256, 144);

// Pure, safe on any thread: the display of a document's bytes. The password
// is the connection's (none for an unencrypted connection); the metadata and
// thumbnail are read only when thumbnails are shown or the file is
// encrypted and a password may open it.
FileEntityDisplay describeFileEntity(const QByteArray& bytes, const std::optional<QString>& password,
                                     bool showThumbnails, QSize thumbnailSize = kFileThumbnailSize);

// Reads and describes listed documents for the items that ask, at most a
// few at a time, newest request first, and remembers the results for the
// listing. Results of a cleared listing are kept as stale: an item shows one
// until its fresh one arrives, so a reload does not flicker; a document whose
// listed date and size did not change since it was read stays fresh, so a
// reload reads only what changed. UI thread only.
class FileDisplayLoader : public QObject {
  Q_OBJECT

 public:
  using DocumentSystem = TypedDirectoryFileSystem<NoteFile>;
  using Done = std::function<void(std::shared_ptr<const FileEntityDisplay>)>;

  static constexpr int kParallelReads = 4;
  // Displays remembered, the oldest forgotten first.
  static constexpr std::size_t kCachedDisplays = 256;

  // Without workers the description runs inline.
  explicit FileDisplayLoader(Workers* workers, QObject* parent = nullptr);
  ~FileDisplayLoader() override;

  struct Cached {
    std::shared_ptr<const FileEntityDisplay> display;
    bool fresh = false;
  };
  Cached cached(const FileEntry& entry) const;
  // Calls done once with the display, unless the receiver went first. An
  // entry that carries its bytes is not read again.
  void request(FileEntry entry, std::shared_ptr<DocumentSystem> store, std::optional<QString> password,
               bool showThumbnails, QObject* receiver, Done done);
  // A new listing: what is known turns stale, requests not yet started go.
  void clear();
  // Reads started and not finished, and requests waiting.
  int running() const { return running_; }
  int waiting() const { return static_cast<int>(queue_.size()); }
  // Documents read from a store so far, for the benchmark and the tests.
  int reads() const { return reads_; }

 Q_SIGNALS:
  void idle();

 private:
  struct Job {
    FileEntry entry;
    std::shared_ptr<DocumentSystem> store;
    std::optional<QString> password;
    bool showThumbnails = false;
    QPointer<QObject> receiver;
    Done done;
  };
  void pump();
  QCoro::Task<> run(Job job, int generation);

  Workers* workers_;
  std::deque<Job> queue_;
  struct Entry {
    std::shared_ptr<const FileEntityDisplay> display;
    int generation = 0;
    // The listed date and size it was read at; empty when the store gave none.
    QString stamp;
  };
  std::unordered_map<QString, Entry> cache_;
  std::deque<QString> cacheOrder_;
  // A document being read: the items that asked for it meanwhile wait on the same read.
  struct Waiter {
    QPointer<QObject> receiver;
    Done done;
  };
  std::unordered_map<QString, std::vector<Waiter>> reading_;
  int generation_ = 0;
  int running_ = 0;
  int reads_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
