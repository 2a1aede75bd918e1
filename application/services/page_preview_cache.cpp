/*
 * Keeps previews in a list ordered from least to most recently asked and renders the missing ones
 * from the event loop. get() answers at once, from an entry or with a new pending one whose task
 * joins the queue; pump() then starts run(), and finish() stores the picture, tells the holders
 * and schedules the next turn. An entry and the queue share one Task, by which finish() finds the
 * entry again. Nothing here is locked, so all calls belong on one thread.
 */
#include <application/services/page_preview_cache.h>

#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>

#include <QHash>
#include <QTimer>

#include <algorithm>

namespace quillet {

struct PagePreviewCache::Task {
  Render render;
  bool cancelled = false;
};

bool PagePreviewKey::sameSlot(const PagePreviewKey& other) const {
  return session == other.session && pageName == other.pageName && area == other.area;
}

bool PagePreviewKey::sameContent(const PagePreviewKey& other) const {
  // Pages compare by identity first, so the usual case costs nothing.
  return page == other.page && stored == other.stored && invisibleLayers == other.invisibleLayers &&
         info == other.info;
}

PagePreviewCache& PagePreviewCache::instance() {
  static PagePreviewCache cache;
  return cache;
}

PagePreviewCache::Entries::iterator PagePreviewCache::find(const PagePreviewKey& key) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key.sameSlot(key); });
}

PagePreviewResult PagePreviewCache::get(const PagePreviewKey& key, Render render, Holder holder) {
  auto it = find(key);
  if (it != entries_.end() && it->key.sameContent(key)) {
    // Moves the node to the recently asked end without copying it; the iterator stays valid, so
    // the code below goes on using it.
    entries_.splice(entries_.end(), entries_, it);
    // Views rebuilt since leave their holders behind.
    std::erase_if(it->holders, [](const Holder& h) { return !h.owner; });
    // One holder per owner: a view that asks at every paint replaces its callbacks instead of
    // adding another set.
    auto same = std::find_if(it->holders.begin(), it->holders.end(),
                             [&](const Holder& h) { return h.owner && h.owner == holder.owner; });
    if (same != it->holders.end())
      *same = std::move(holder);
    else
      it->holders.push_back(std::move(holder));
    return it->result;
  }
  // A newer version of the picture: the one asking keeps the old picture
  // until the new one is there.
  if (it != entries_.end()) drop(it, PagePreviewStatus::none, holder.owner.data());
  auto task = std::make_shared<Task>(Task{std::move(render)});
  entries_.push_back(Entry{key, {PagePreviewStatus::pending, {}}, task, {std::move(holder)}});
  queue_.push_back(task);
  while (entries_.size() > kMaxEntries) drop(entries_.begin(), PagePreviewStatus::none);
  schedulePump();
  return entries_.back().result;
}

void PagePreviewCache::drop(Entries::iterator entry, PagePreviewStatus status, const QObject* keep) {
  // The task is set until the render ends. Cancelling also covers a render already running, which
  // is no longer in the queue: finish() sees the mark and discards its picture.
  if (entry->task) {
    entry->task->cancelled = true;
    queue_.remove(entry->task);
  }
  // The entry is gone before anyone is told, so a callback that calls get() for the same slot
  // finds no stale entry.
  std::vector<Holder> holders = std::move(entry->holders);
  entries_.erase(entry);
  for (const Holder& holder : holders)
    if (holder.owner && holder.owner != keep && holder.changed) holder.changed({status, {}});
}

void PagePreviewCache::clearSession(std::uint64_t session) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // drop() erases the node, so its successor is taken first.
    auto next = std::next(it);
    if (it->key.session == session) drop(it, PagePreviewStatus::none);
    it = next;
  }
}

qsizetype PagePreviewCache::imageBytes() const {
  qsizetype bytes = 0;
  for (const Entry& entry : entries_) bytes += entry.result.image.sizeInBytes();
  return bytes;
}

void PagePreviewCache::schedulePump() {
  // At most one timer is pending, however many previews one frame asks for.
  if (pumpScheduled_ || queue_.empty()) return;
  pumpScheduled_ = true;
  // After the events already posted: the frame that asked is painted first.
  QTimer::singleShot(0, [this] { pump(); });
}

void PagePreviewCache::pump() {
  pumpScheduled_ = false;
  // Passes over tasks that are cancelled or no longer wanted until one starts; finish() schedules
  // the next turn.
  while (!running_ && !queue_.empty()) {
    std::shared_ptr<Task> task = queue_.front();
    queue_.pop_front();
    if (task->cancelled) continue;
    auto entry =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.task == task; });
    if (entry == entries_.end()) continue;
    // A holder without a `wanted` function counts as on screen for as long as its owner lives.
    const bool wanted = std::any_of(entry->holders.begin(), entry->holders.end(), [](const Holder& h) {
      return h.owner && (!h.wanted || h.wanted());
    });
    // Scrolled away before its turn: not rendered, asked again when painted.
    if (!wanted) {
      drop(entry, PagePreviewStatus::none);
      continue;
    }
    // Set before run() is called, because a render that never suspends reaches finish(), which
    // clears it, within that call.
    running_ = task;
    ++started_;
    detach(run(this, task), QStringLiteral("render a page preview"));
  }
}

// Holds the task by value: a coroutine made by the render function may use that function's
// captures, which must live until it ends.
QCoro::Task<> PagePreviewCache::run(PagePreviewCache* cache, std::shared_ptr<Task> task) {
  std::optional<QImage> image;
  bool failed = false;
  try {
    auto rendering = task->render();
    image = co_await rendering;
  } catch (...) {
    failed = true;
    logLine(LogLevel::Warning, QStringLiteral("A page preview could not be rendered"),
            describeException(std::current_exception()));
  }
  // Reached after an exception too; otherwise running_ would stay set and no further preview would
  // start.
  cache->finish(task, std::move(image), failed);
}

void PagePreviewCache::finish(const std::shared_ptr<Task>& task, std::optional<QImage> image, bool failed) {
  if (running_ == task) running_ = nullptr;
  auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.task == task; });
  if (!task->cancelled && entry != entries_.end()) {
    entry->task.reset();
    if (failed) {
      // Not kept: the next preview of this content tries again.
      drop(entry, PagePreviewStatus::failed);
    } else {
      // A render that ends without an image stays as a failed entry, so the same content is not
      // tried again, unlike one that threw.
      entry->result = image ? PagePreviewResult{PagePreviewStatus::ready, std::move(*image)}
                            : PagePreviewResult{PagePreviewStatus::failed, {}};
      std::erase_if(entry->holders, [](const Holder& h) { return !h.owner; });
      const PagePreviewResult result = entry->result;
      // Works on copies of the holders and the result, since a callback may call back into the
      // cache and change or remove this entry.
      for (const Holder& holder : std::vector<Holder>(entry->holders))
        if (holder.owner && holder.changed) holder.changed(result);
    }
  }
  schedulePump();
}

namespace {

// The blocs that showed previews, each with a number never given twice in a
// run. A bloc leaves when its document closes; should one end without
// that, keys still never mix documents: their content identities differ.
QHash<const DocumentBloc*, std::uint64_t>& sessions() {
  static QHash<const DocumentBloc*, std::uint64_t> known;
  return known;
}

}  // namespace

std::uint64_t pagePreviewSession(const DocumentBloc& bloc) {
  static std::uint64_t last = 0;
  auto it = sessions().find(&bloc);
  // Counting starts at 1, so the default session 0 of a key never belongs to a bloc.
  if (it == sessions().end()) it = sessions().insert(&bloc, ++last);
  return *it;
}

void clearDocumentPagePreviewCache(const DocumentBloc& bloc) {
  const auto it = sessions().constFind(&bloc);
  if (it == sessions().constEnd()) return;
  PagePreviewCache::instance().clearSession(*it);
  sessions().erase(it);
}

}  // namespace quillet
