#include <record_kit/json/json_split.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/spread_work.h>
#include <record_kit/json/json_read_bound.h>
#include <record_kit/json/json_split_release.h>

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quillet::json {

namespace {

thread_local SplitDocument* reading = nullptr;
thread_local ReleasingSplitText* releasing = nullptr;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a skip over nested values must look at: brackets and quotes.
struct Stops {
  bool at[256] = {};
  constexpr Stops() {
    for (unsigned char c : std::string_view("{}[]\"")) at[c] = true;
  }
};
constexpr Stops kStops;

struct Cut {
  const char* begin;  // the first item's start
  const char* end;    // just past the last item
  std::vector<std::string_view> items;
};

// Finds where the items of the arrays along the path lie, in one pass over
// the bytes that knows strings, brackets and commas and keeps nothing but
// the places it finds. (A JSON parser's own pass indexes every byte of the
// text first, four bytes each and a string buffer of five thirds of it:
// for a page of 250 MB more memory than the rest of the read.) It checks
// only the structure it walks through; the skeleton and every item are
// parsed afterwards, which reports anything else.
class Outline {
 public:
  Outline(std::string_view text, std::initializer_list<std::string_view> path,
          const std::function<void(std::size_t)>& take)
      : at_(text.data()), end_(text.data() + text.size()), path_(path), take_(take) {}

  bool walkRoot() {
    skipSpace();
    return at_ < end_ && *at_ == '{' && walkObject(0);
  }

  std::vector<Cut> cuts;

 private:
  void skipSpace() {
    while (at_ < end_ && isSpace(*at_)) ++at_;
  }

  // From an opening quote to just past the closing one.
  bool skipString() {
    for (const char* from = at_ + 1;;) {
      const auto* quote = static_cast<const char*>(std::memchr(from, '"', std::size_t(end_ - from)));
      if (!quote) return false;
      const char* escapes = quote;
      while (escapes > from && escapes[-1] == '\\') --escapes;
      from = quote + 1;
      if ((quote - escapes) % 2 == 0) {
        at_ = from;
        return true;
      }
    }
  }

  // From an opening bracket to just past its closing one, counting brackets
  // outside strings (whether they match is for the parse to check).
  bool skipNested() {
    std::size_t depth = 0;
    while (at_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (!kStops.at[c]) {
        ++at_;
        continue;
      }
      if (c == '"') {
        if (!skipString()) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (--depth == 0) {
        return true;
      }
    }
    return false;
  }

  bool skipValue() {
    if (at_ >= end_) return false;
    if (*at_ == '"') return skipString();
    if (*at_ == '{' || *at_ == '[') return skipNested();
    const char* from = at_;
    while (at_ < end_ && !isSpace(*at_) && *at_ != ',' && *at_ != '}' && *at_ != ']') ++at_;
    return at_ > from;
  }

  // After an item or member: true with at_ past a comma, false at the close.
  bool nextOrClose(char close, bool& ok) {
    skipSpace();
    if (at_ < end_ && *at_ == ',') {
      ++at_;
      skipSpace();
      return true;
    }
    ok = at_ < end_ && *at_ == close;
    if (ok) ++at_;
    return false;
  }

  // at_ on '{' of an object at the given level of the path.
  bool walkObject(std::size_t level) {
    ++at_;
    skipSpace();
    if (at_ < end_ && *at_ == '}') return ++at_, true;
    for (bool ok = true;;) {
      if (at_ >= end_ || *at_ != '"') return false;
      const char* key = at_ + 1;
      if (!skipString()) return false;
      const std::string_view name(key, std::size_t(at_ - 1 - key));
      // A key written with escapes might spell a key of the path: the whole
      // parse reads such a text.
      if (name.find('\\') != std::string_view::npos) return false;
      skipSpace();
      if (at_ >= end_ || *at_ != ':') return false;
      ++at_;
      skipSpace();
      // Any other value, an array or not, is the reader's to check.
      const bool onPath = name == path_.begin()[level] && at_ < end_ && *at_ == '[';
      if (!(onPath ? (level + 1 == path_.size() ? cutArray() : walkItems(level + 1)) : skipValue())) return false;
      if (!nextOrClose('}', ok)) return ok;
    }
  }

  bool walkItems(std::size_t level) {
    ++at_;
    skipSpace();
    if (at_ < end_ && *at_ == ']') return ++at_, true;
    for (bool ok = true;;) {
      if (!(at_ < end_ && *at_ == '{' ? walkObject(level) : skipValue())) return false;
      if (!nextOrClose(']', ok)) return ok;
    }
  }

  bool cutArray() {
    ++at_;
    skipSpace();
    if (at_ < end_ && *at_ == ']') return ++at_, true;
    Cut cut{};
    bool objects = true;
    for (bool ok = true;;) {
      const char* item = at_;
      if (at_ < end_ && *at_ == '{') {
        if (!skipNested()) return false;
        if (cut.items.size() == cut.items.capacity()) grow(cut.items);
        cut.items.emplace_back(item, std::size_t(at_ - item));
      } else {
        objects = false;
        if (!skipValue()) return false;
      }
      if (!nextOrClose(']', ok)) {
        if (!ok) return false;
        break;
      }
    }
    if (!objects || cut.items.size() < 2) return true;
    cut.begin = cut.items.front().data();
    cut.end = cut.items.back().data() + cut.items.back().size();
    if (std::size_t(cut.end - cut.begin) >= SplitDocument::kMinCutBytes) cuts.push_back(std::move(cut));
    return true;
  }

  // The list of items grows in steps the budget takes first (a text of
  // empty objects has an item every three bytes).
  void grow(std::vector<std::string_view>& items) {
    const std::size_t more = std::max<std::size_t>(items.capacity(), 4096);
    // Both blocks live while the items move: each step takes the new one whole.
    if (take_) take_((items.capacity() + more) * sizeof(std::string_view));
    items.reserve(items.capacity() + more);
  }

  const char* at_;
  const char* end_;
  std::initializer_list<std::string_view> path_;
  const std::function<void(std::size_t)>& take_;
};

}  // namespace

// What a split document took from its budget, given back when it goes.
struct SplitCharges {
  explicit SplitCharges(SplitBudget budget) : budget(std::move(budget)) {}
  ~SplitCharges() {
    if (budget.giveBack && held.load() > 0) budget.giveBack(held.load());
  }
  SplitCharges(const SplitCharges&) = delete;
  SplitCharges& operator=(const SplitCharges&) = delete;

  void take(std::size_t bytes) {
    if (!budget.take) return;
    budget.take(bytes);
    held += bytes;
  }
  void giveBack(std::size_t bytes) {
    if (!budget.giveBack || bytes == 0) return;
    held -= bytes;
    budget.giveBack(bytes);
  }

  SplitBudget budget;
  std::atomic<std::size_t> held = 0;
  // Set when the text's read items may be given back.
  ReleasingSplitText* release = nullptr;
};

ReleasingSplitText::ReleasingSplitText() : previous_(releasing) { releasing = this; }

ReleasingSplitText::~ReleasingSplitText() { releasing = previous_; }

// Gives back the whole pages of an array's text that lie before every item
// not yet read. Items are handed out in order, so the text behind the
// readers goes while they read on; an item still being read, and the bytes
// its parse looks at past its end, always lie ahead of what is given back.
class SplitRelease {
 public:
  SplitRelease(const SplitArray& array, ReleasingSplitText& owner)
      : array_(array), owner_(owner), done_(new std::atomic<bool>[array.items.size()]) {
    for (std::size_t i = 0; i < array.items.size(); ++i) done_[i] = false;
    from_ = alignUp(array.items.front().data());
  }

  void read(std::size_t i) {
    done_[i] = true;
    // Whoever holds the lock moves the front over every item read by then.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock) return;
    while (front_ < array_.items.size() && done_[front_]) ++front_;
    // In steps of a megabyte at least: each call costs a system call.
    if (front_ < array_.items.size()) giveBackTo(array_.items[front_].data(), std::size_t(1) << 20);
  }

  // After the last item: the rest of the array's text.
  void finish() {
    std::lock_guard lock(mutex_);
    const auto& last = array_.items.back();
    giveBackTo(last.data() + last.size(), 0);
  }

 private:
  static std::uintptr_t pageSize() {
#if defined(__unix__)
    static const auto size = std::uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
#else
    return 4096;
#endif
  }
  static const char* alignUp(const char* at) {
    const std::uintptr_t page = pageSize();
    return reinterpret_cast<const char*>((reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page);
  }
  static const char* alignDown(const char* at) {
    const std::uintptr_t page = pageSize();
    return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) / page * page);
  }

  void giveBackTo(const char* before, std::size_t least) {
    const char* to = alignDown(before);
    if (to <= from_ || std::size_t(to - from_) < least) return;
    if (!givePagesBack(from_, std::size_t(to - from_))) return;
    owner_.released_ = true;
    from_ = to;
  }

  // The pages read as zeros from then on; the buffer itself stays its owner's.
  // Elsewhere they stay until the buffer goes.
  static bool givePagesBack(const char* from, std::size_t size) {
#if defined(__unix__)
    return madvise(const_cast<char*>(from), size, MADV_DONTNEED) == 0;
#else
    (void)from;
    (void)size;
    return false;
#endif
  }

  const SplitArray& array_;
  ReleasingSplitText& owner_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::mutex mutex_;
  std::size_t front_ = 0;
  const char* from_;
};

SplitDocument::SplitDocument(std::unique_ptr<SplitCharges> charges, Document skeleton, std::vector<SplitArray> arrays,
                             std::string marker)
    : charges_(std::move(charges)),
      skeleton_(std::move(skeleton)),
      arrays_(std::move(arrays)),
      marker_(std::move(marker)) {
  for (auto& array : arrays_) array.charges = charges_.get();
}
SplitDocument::SplitDocument(SplitDocument&&) noexcept = default;
SplitDocument& SplitDocument::operator=(SplitDocument&&) noexcept = default;
SplitDocument::~SplitDocument() = default;

std::optional<SplitDocument> SplitDocument::parsePadded(std::string_view text,
                                                        std::initializer_list<std::string_view> path,
                                                        SplitBudget budget) {
  if (path.size() == 0) return std::nullopt;
  auto charges = std::make_unique<SplitCharges>(std::move(budget));
  charges->release = releasing;
  const std::function<void(std::size_t)> take = [&](std::size_t bytes) { charges->take(bytes); };
  Outline outline(text, path, take);
  if (!outline.walkRoot() || outline.cuts.empty()) return std::nullopt;

  // A marker no text can hold by chance: the skeleton is parsed after the
  // text was written, with a number drawn for this read.
  char nonce[17];
  std::snprintf(nonce, sizeof nonce, "%016llx",
                static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
  std::string marker = std::string("\x01split:") + nonce + ':';

  std::size_t skeletonSize = text.size(), items = 0, largest = 0;
  for (const auto& cut : outline.cuts) {
    skeletonSize -= std::size_t(cut.end - cut.begin);
    items += cut.items.size();
    for (const auto& item : cut.items) largest = std::max(largest, item.size());
  }
  // The skeleton with its markers and its parse, the records it makes, and
  // a parser on each thread that reads items, as large as the largest item.
  skeletonSize += outline.cuts.size() * (marker.size() + 32);
  const std::size_t readers = std::min(items, spareCores() + 1);
  charges->take(skeletonSize + Document::kPadding + Document::parserBytes(skeletonSize) +
                readers * Document::parserBytes(largest));

  std::string skeleton;
  skeleton.reserve(skeletonSize);
  std::vector<SplitArray> arrays;
  const char* at = text.data();
  for (auto& cut : outline.cuts) {
    skeleton.append(at, cut.begin);
    skeleton += "\"\\u0001split:";
    skeleton += nonce;
    skeleton += ':';
    skeleton += std::to_string(arrays.size());
    skeleton += '"';
    at = cut.end;
    arrays.push_back({std::move(cut.items), false});
  }
  skeleton.append(at, text.data() + text.size());
  charges->take(recordBytesBound(skeleton));
  try {
    Document parsed = Document::parseInPlace(std::move(skeleton));
    return SplitDocument(std::move(charges), std::move(parsed), std::move(arrays), std::move(marker));
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

SplitDocument::Reading::Reading(SplitDocument& document) : document_(document), previous_(reading) {
  reading = &document;
}

SplitDocument::Reading::~Reading() { reading = previous_; }

bool SplitDocument::Reading::allRead() const {
  if (document_.misread_) return false;
  for (const auto& array : document_.arrays_)
    if (!array.claimed) return false;
  return true;
}

const SplitArray* claimSplitArray(const In& value) {
  SplitDocument* document = reading;
  if (!document || value.arraySize() != 1) return nullptr;
  ArrayCursor cursor(value);
  if (!cursor.next()) return nullptr;
  const In item = cursor.value();
  if (!item.isString()) return nullptr;
  const std::string_view text = item.stringView();
  if (!text.starts_with(document->marker_)) return nullptr;
  std::size_t index = 0;
  const char* digits = text.data() + document->marker_.size();
  const auto [end, error] = std::from_chars(digits, text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size() || index >= document->arrays_.size()) return nullptr;
  SplitArray& array = document->arrays_[index];
  if (array.claimed) {
    document->misread_ = true;
    return nullptr;
  }
  array.claimed = true;
  return &array;
}

namespace {

// While items are parsed, no split document is being read: the items are
// plain text of their own, with no marker inside them.
struct OutsideSplit {
  SplitDocument* const outer = reading;
  OutsideSplit() { reading = nullptr; }
  ~OutsideSplit() { reading = outer; }
  OutsideSplit(const OutsideSplit&) = delete;
  OutsideSplit& operator=(const OutsideSplit&) = delete;
};

}  // namespace

void readSplitItemsInOrder(const SplitArray& array, const std::function<void(const In&)>& read) {
  const OutsideSplit outside;
  for (const std::string_view text : array.items) {
    // Every item is followed by more of the text and then its padding.
    const Document item = Document::parsePadded(text);
    read(item.root());
  }
}

void readSplitItems(const SplitArray& array, void* context, void (*read)(void*, std::size_t, const In&)) {
  std::size_t bytes = 0;
  for (const auto& item : array.items) bytes += item.size();
  // A thread for every quarter megabyte at most: fewer would leave cores idle
  // on a large page, more would cost more to start than they save.
  const std::size_t helpers = std::min(spareCores(), bytes / (std::size_t(256) << 10));
  std::optional<SplitRelease> release;
  if (array.charges && array.charges->release && !array.items.empty()) release.emplace(array, *array.charges->release);
  spreadWork(array.items.size(), helpers, [&](std::size_t i) {
    const OutsideSplit outside;
    // The item's records are charged before they are made; what the reading
    // finds they need less is given back.
    const std::size_t charged = recordBytesBound(array.items[i]);
    if (array.charges) array.charges->take(charged);
    BoundRefund refund;
    {
      // Every item is followed by more of the text and then its padding.
      const Document item = Document::parsePadded(array.items[i]);
      read(context, i, item.root());
    }
    // Never more than the item was charged, even by a reader that reads a
    // list of it twice.
    if (array.charges) array.charges->giveBack(std::min<std::uint64_t>(refund.bytes(), charged));
    if (release) release->read(i);
  });
  if (release) release->finish();
}

}  // namespace quillet::json
