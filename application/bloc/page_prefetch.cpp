/*
 * Keeps two short memories for paging through a document: the reads of the neighbouring pages,
 * under way or done, and the last pages as they were read. around() starts the neighbour reads on
 * the workers, take() waits for one, and a successful read ahead also enters the second memory,
 * which isStored() consults. Both are matched by stem and entry identity, so a page whose entry
 * has been replaced no longer counts.
 */
#include <application/bloc/page_prefetch.h>

#include <async_state/async/detach.h>
#include <async_state/workers/workers.h>

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

// The current page, the one left and the two beside it.
constexpr std::size_t kReadKept = 4;

}  // namespace

QCoro::Task<std::optional<StoredPage>> PagePrefetch::take(NoteData data, QString stem) {
  const std::optional<EntryIdentity> entry = pageEntryIdentity(data, stem);
  if (!entry) co_return std::nullopt;
  const auto found = std::find_if(ahead_.begin(), ahead_.end(),
                                  [&](const Ahead& a) { return a.stem == stem && a.entry == *entry; });
  if (found == ahead_.end()) co_return std::nullopt;
  // Copied out before waiting: around() may replace ahead_ meanwhile and leave the iterator
  // dangling. Copies share one completion, so the result still arrives here.
  const Completer<StoredPage> page = found->page;
  auto waiting = page.wait();
  co_return std::optional<StoredPage>(co_await waiting);
}

void PagePrefetch::read(const NoteData& data, const QString& stem, const DocumentPage& page) {
  std::optional<EntryIdentity> entry = pageEntryIdentity(data, stem);
  if (!entry) return;
  // One record per stem: the newest goes to the back, the oldest leaves from the front.
  std::erase_if(read_, [&](const Read& r) { return r.stem == stem; });
  read_.push_back({stem, std::move(*entry), page});
  while (read_.size() > kReadKept) read_.pop_front();
}

bool PagePrefetch::isStored(const NoteData& data, const QString& stem, const DocumentPage& page) const {
  const auto found = std::find_if(read_.begin(), read_.end(), [&](const Read& r) { return r.stem == stem; });
  // Unchanged, it is the same object, which compares at once; an edited one
  // differs in a layer or an element, each compared by its object first.
  if (found == read_.end() || !(found->page == page)) return false;
  // A stem that has lost its entry gives none, which equals no identity.
  return pageEntryIdentity(data, stem) == found->entry;
}

void PagePrefetch::around(Workers& workers, const NoteData& data, const QString& stem) {
  const QStringList stems = data.getPages(true);
  const qsizetype at = stems.indexOf(stem);
  std::vector<Ahead> kept;
  // With pages a, b, c and b current, c is read first, then a. An unknown stem keeps nothing.
  for (const qsizetype k : {at + 1, at - 1}) {
    if (at < 0 || k < 0 || k >= stems.size()) continue;
    const QString& neighbour = stems[k];
    std::optional<EntryIdentity> entry = pageEntryIdentity(data, neighbour);
    if (!entry) continue;
    const auto known = std::find_if(ahead_.begin(), ahead_.end(),
                                    [&](const Ahead& a) { return a.stem == neighbour && a.entry == *entry; });
    if (known != ahead_.end()) {
      // A read already under way is carried over, not started twice.
      kept.push_back(*known);
      continue;
    }
    Completer<StoredPage> page;
    kept.push_back({neighbour, std::move(*entry), page});
    detach(readAhead(weak_from_this(), &workers, data, neighbour, page), QStringLiteral("read a page ahead"));
  }
  ahead_ = std::move(kept);
}

QCoro::Task<> PagePrefetch::readAhead(std::weak_ptr<PagePrefetch> owner, Workers* workers, NoteData data,
                                      QString stem, Completer<StoredPage> done) {
  auto reading = workers->run([data, stem] { return readStoredPage(data, stem); });
  StoredPage page = co_await reading;
  // A read that ends after its document was closed is not remembered.
  if (const auto self = owner.lock(); self && !page.readError && page.found) self->read(data, stem, page.page);
  // Comes last, since it moves away the page that read() still needs.
  done.complete(std::move(page));
}

}  // namespace quillet
