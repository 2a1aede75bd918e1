#pragma once

// Reading one large JSON text on every core. The long arrays of objects
// along a path of keys (a page's layers and their content, say) are cut out
// of the text and each of their items is parsed on its own; the rest is
// parsed as a small skeleton in which each cut array holds a marker, and
// readList reads a marked array's items in parallel while the document is
// being read on this thread.

#include <record_kit/json/json_in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::json {

// What a split read may set aside: take is told the memory each step is
// about to use (the list of cut items, the skeleton and its parse, the
// records of each item before it is read) and may refuse it by throwing;
// giveBack is told what an item's records turned out not to need, and, when
// the document goes, everything it took. Both are called from every thread
// that reads items. Empty ones count nothing.
struct SplitBudget {
  std::function<void(std::size_t)> take;
  std::function<void(std::size_t)> giveBack;
};

struct SplitCharges;

// The items of one cut array: pieces of the text, each one JSON object.
struct SplitArray {
  std::vector<std::string_view> items;
  bool claimed = false;
  SplitCharges* charges = nullptr;
};

class SplitDocument {
 public:
  // Arrays this short stay in the skeleton: parsing them in parallel would
  // not pay for the threads.
  static constexpr std::size_t kMinCutBytes = std::size_t(256) << 10;

  // Cuts the text along path: the value of path[0] in the root object, and
  // for each further key the value of that key in every object item of the
  // array before it; the arrays so reached lose their object items. None
  // when the text is not an object, nothing was cut or anything looked
  // wrong: the caller then parses the text whole, which reports the fault.
  // Document::kPadding readable bytes must follow the text, and the text
  // must outlive the reading. The pass that finds the items keeps nothing
  // but their places: a text of any size is read in the memory of its
  // skeleton, its largest item and the records it makes.
  static std::optional<SplitDocument> parsePadded(std::string_view text, std::initializer_list<std::string_view> path,
                                                  SplitBudget budget = {});

  SplitDocument(SplitDocument&&) noexcept;
  SplitDocument& operator=(SplitDocument&&) noexcept;
  ~SplitDocument();

  In root() const { return skeleton_.root(); }
  std::size_t arrayCount() const { return arrays_.size(); }
  // The items cut out of all arrays: known before any of them is read.
  std::size_t itemCount() const {
    std::size_t count = 0;
    for (const SplitArray& array : arrays_) count += array.items.size();
    return count;
  }

  // While it lives, readList on this thread takes this document's markers.
  class Reading {
   public:
    explicit Reading(SplitDocument& document);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    // Whether every cut array was read through its marker exactly once: a
    // marker read as anything else (a duplicate key, a value kept as plain
    // JSON) means the result lacks items and the text must be read whole.
    bool allRead() const;

   private:
    SplitDocument& document_;
    SplitDocument* previous_;
  };

 private:
  SplitDocument(std::unique_ptr<SplitCharges> charges, Document skeleton, std::vector<SplitArray> arrays,
                std::string marker);
  friend const SplitArray* claimSplitArray(const In& value);
  std::unique_ptr<SplitCharges> charges_;  // first, so that it goes last
  Document skeleton_;
  std::vector<SplitArray> arrays_;
  std::string marker_;  // the markers' common start
  bool misread_ = false;
};

// The cut array a marker value stands for, when a document is being read on
// this thread and value is one of its markers; each is handed out once.
const SplitArray* claimSplitArray(const In& value);

// Parses each item and calls read(context, index, item) for it, on this
// thread and on the spare cores, each item's records charged to the split's
// budget before they are made. Rethrows the first failure.
void readSplitItems(const SplitArray& array, void* context, void (*read)(void*, std::size_t, const In&));

// Parses each item and calls read for it, in order, on this thread; each
// parse lasts only while read runs. For a caller that writes the items out
// one after another: nothing is charged for records.
void readSplitItemsInOrder(const SplitArray& array, const std::function<void(const In&)>& read);

}  // namespace quillet::json
