#pragma once

// The one cache of page and area previews for the whole run. A preview is
// asked for when it is first painted; renders wait in a queue and run one at
// a time, each after the events already posted (so after the frame that
// asked), and a queued render whose preview is no longer on screen is
// dropped unrendered. At most kMaxEntries previews are kept, pending ones
// included; the least recently asked goes first, and the holders of a
// dropped preview let go of its picture, so its memory is bounded.

#include <quillet_api/models/document/entry_identity.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/page/document_page.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

namespace quillet {

class DocumentBloc;

// What a preview shows. Two keys of one slot (document, page, area) with
// other content are two versions of a picture: the newer replaces the older.
struct PagePreviewKey {
  // The document's preview session (pagePreviewSession).
  std::uint64_t session = 0;
  QString pageName;
  std::optional<QRectF> area;
  // The current page is shown from memory, every other page from its
  // stored entry; either identifies the content.
  std::optional<DocumentPage> page;
  std::optional<EntryIdentity> stored;
  QSet<QString> invisibleLayers;
  std::optional<DocumentInfo> info;

  bool sameSlot(const PagePreviewKey& other) const;
  bool sameContent(const PagePreviewKey& other) const;
};

enum class PagePreviewStatus {
  // Not asked for, or dropped before it rendered: asked again when painted.
  none,
  pending,
  ready,
  // Could not be rendered; asked again only for new content.
  failed,
};

struct PagePreviewResult {
  PagePreviewStatus status = PagePreviewStatus::none;
  QImage image;
};

class PagePreviewCache {
 public:
  static constexpr std::size_t kMaxEntries = 96;

  using Render = std::function<QCoro::Task<std::optional<QImage>>()>;
  // Who waits for a preview: told of every change of its result while it
  // lives; `wanted` says whether it is on screen now.
  struct Holder {
    QPointer<QObject> owner;
    std::function<void(const PagePreviewResult&)> changed;
    std::function<bool()> wanted;
  };

  static PagePreviewCache& instance();

  // The key's result now. A miss (or new content in the slot) queues the
  // render; the holder hears when it ends.
  PagePreviewResult get(const PagePreviewKey& key, Render render, Holder holder);
  // Drops every preview and queued render of that document.
  void clearSession(std::uint64_t session);

  std::size_t size() const { return entries_.size(); }
  std::size_t queued() const { return queue_.size(); }
  bool running() const { return running_ != nullptr; }
  // Renders started so far, for tests and benchmarks.
  std::uint64_t rendersStarted() const { return started_; }
  // The bytes the kept pictures hold.
  qsizetype imageBytes() const;

 private:
  struct Task;
  struct Entry {
    PagePreviewKey key;
    PagePreviewResult result;
    std::shared_ptr<Task> task;
    std::vector<Holder> holders;
  };
  using Entries = std::list<Entry>;

  Entries::iterator find(const PagePreviewKey& key);
  // Takes the entry out; its holders (but `keep`) hear `status`.
  void drop(Entries::iterator entry, PagePreviewStatus status, const QObject* keep = nullptr);
  void schedulePump();
  void pump();
  static QCoro::Task<> run(PagePreviewCache* cache, std::shared_ptr<Task> task);
  void finish(const std::shared_ptr<Task>& task, std::optional<QImage> image, bool failed);

  Entries entries_;
  std::list<std::shared_ptr<Task>> queue_;
  std::shared_ptr<Task> running_;
  bool pumpScheduled_ = false;
  std::uint64_t started_ = 0;
};

// The session of a bloc's previews: a number of its own from the first
// preview on; and dropping its previews when its document closes.
std::uint64_t pagePreviewSession(const DocumentBloc& bloc);
void clearDocumentPagePreviewCache(const DocumentBloc& bloc);

}  // namespace quillet
