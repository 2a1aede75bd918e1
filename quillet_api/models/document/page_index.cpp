#include <quillet_api/models/document/page_index.h>

#include <limits>

namespace quillet {

namespace {

// k when name is exactly "<k>" with k from 1 on.
std::optional<std::int64_t> numberName(const QString& name) {
  if (name.isEmpty() || name.size() > 18 || name[0] == u'0') return std::nullopt;
  for (const QChar c : name)
    if (c < u'0' || c > u'9') return std::nullopt;
  return name.toLongLong();
}

PageStem stemAt(const PageIndex::Key& key, const QString& stem) {
  PageStem page = PageStem::parse(stem);
  page.index = key.index;
  return page;
}

}  // namespace

std::vector<PageStem> PageIndex::pages() const {
  std::vector<PageStem> out;
  out.reserve(size());
  for (const auto& [key, stem] : order_) out.push_back(stemAt(key, stem));
  return out;
}

std::vector<PageStem> PageIndex::pagesFrom(std::int64_t index) const {
  std::vector<PageStem> out;
  for (auto it = order_.lowerBound(Key{index, 0}); it != order_.end(); ++it)
    out.push_back(stemAt(it->first, it->second));
  return out;
}

std::optional<PageStem> PageIndex::first() const {
  if (order_.empty()) return std::nullopt;
  const auto& [key, stem] = order_.front();
  return stemAt(key, stem);
}

std::optional<PageStem> PageIndex::firstOf(const PersistentMap<Named, bool>& map, const QString& text,
                                           const PersistentMap<Key, QString>& order) {
  const auto it = map.lowerBound(Named(text, Key{std::numeric_limits<std::int64_t>::min(), 0}));
  if (it == map.end() || it->first.first != text) return std::nullopt;
  const Key& key = it->first.second;
  return stemAt(key, *order.find(key));
}

std::optional<PageStem> PageIndex::withStem(const QString& stem) const { return firstOf(stems_, stem, order_); }

std::optional<PageStem> PageIndex::withName(const QString& name) const { return firstOf(names_, name, order_); }

std::int64_t PageIndex::firstFreeNumber() const {
  // All of 1..k are taken exactly when k numbers lie below k + 1.
  std::int64_t lo = 1, hi = std::int64_t(numbers_.size()) + 1;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (std::int64_t(numbers_.countLess(mid + 1)) == mid)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

PageIndex PageIndex::inserted(const QString& stem, std::uint64_t place) const {
  const PageStem page = PageStem::parse(stem);
  const Key key{page.index, place};
  PageIndex out = *this;
  out.order_ = order_.inserted(key, stem);
  out.stems_ = stems_.inserted(Named(stem, key), true);
  out.names_ = names_.inserted(Named(page.name, key), true);
  if (const auto k = numberName(page.name)) {
    const std::size_t* count = numbers_.find(*k);
    out.numbers_ = numbers_.inserted(*k, count ? *count + 1 : 1);
  }
  return out;
}

PageIndex PageIndex::erased(const QString& stem, std::uint64_t place) const {
  const PageStem page = PageStem::parse(stem);
  const Key key{page.index, place};
  if (!order_.contains(key)) return *this;
  PageIndex out = *this;
  out.order_ = order_.erased(key);
  out.stems_ = stems_.erased(Named(stem, key));
  out.names_ = names_.erased(Named(page.name, key));
  if (const auto k = numberName(page.name)) {
    const std::size_t* count = numbers_.find(*k);
    out.numbers_ = (count && *count > 1) ? numbers_.inserted(*k, *count - 1) : numbers_.erased(*k);
  }
  return out;
}

}  // namespace quillet
