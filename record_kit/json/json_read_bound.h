#pragma once

// What the records read from a JSON text take at most, judged from the text
// before it is read, so that a budget can refuse a crafted text first; and
// what a reading learns on the way of items that take less than that.

#include <record_kit/json/json_in.h>

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace quillet::json {

// Measured on pages of the smallest items of every kind (an empty layer, an
// element of one key, a map of one-letter keys): a record, with its defaults
// and its place in a list, takes up to about 160 bytes, a member of a JSON
// map about 30 (16 here, the rest of it in its object's share).
inline constexpr std::uint64_t kBoundObjectBytes = 192;
inline constexpr std::uint64_t kBoundMemberBytes = 16;

// kBoundObjectBytes for every '{' of the text and kBoundMemberBytes for
// every ':'. Braces and colons inside strings count too, which errs on the
// safe side.
std::uint64_t recordBytesBound(std::string_view text);

// While one lives on a thread, the lists read there add to it what their
// items take less than recordBytesBound charged for the items' text, for
// the read to give back. Scopes on one thread nest; the innermost counts.
class BoundRefund {
 public:
  BoundRefund();
  ~BoundRefund();
  BoundRefund(const BoundRefund&) = delete;
  BoundRefund& operator=(const BoundRefund&) = delete;

  std::uint64_t bytes() const { return bytes_; }
  void add(std::uint64_t bytes) { bytes_ += bytes; }
  static BoundRefund* current();

 private:
  BoundRefund* outer_;
  std::uint64_t bytes_ = 0;
};

// The bound's share of the object items of an array: each item's own brace
// and members (what lies nested inside them stays charged).
std::uint64_t objectItemsBound(const In& array, std::uint64_t& objects);

// Told by readList of the items it read as T. A T that owns no memory beyond
// itself (a point of a stroke) takes sizeof(T) in its list whatever its
// text held: the rest of the bound its object items were charged is given
// back. This is what lets a page of millions of points be read within a
// budget that still refuses a text of the smallest elements, each of which
// makes a whole record.
template <class T>
void refundPlainItems(const In& array) {
  if constexpr (std::is_trivially_destructible_v<T>) {
    BoundRefund* const refund = BoundRefund::current();
    if (!refund) return;
    std::uint64_t objects = 0;
    const std::uint64_t bound = objectItemsBound(array, objects);
    const std::uint64_t kept = objects * sizeof(T);
    if (bound > kept) refund->add(bound - kept);
  }
}

}  // namespace quillet::json
