#include <record_kit/json/json_read_bound.h>

#include <cstring>

namespace quillet::json {

std::uint64_t recordBytesBound(std::string_view text) {
  // Counted eight bytes at a time: a byte of w equal to c's is a zero byte
  // of w ^ c's, whose top bit alone the mask below leaves set; the product
  // adds up those bits, one per byte, in its top byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kLow = 0x7F7F7F7F7F7F7F7Fu;
  const auto matches = [](std::uint64_t w, char c) {
    const std::uint64_t x = w ^ (kOnes * std::uint8_t(c));
    return ((~(((x & kLow) + kLow) | x | kLow) >> 7) * kOnes) >> 56;
  };
  std::uint64_t objects = 0, members = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    objects += matches(w, '{');
    members += matches(w, ':');
  }
  for (; at < text.size(); ++at) {
    objects += text[at] == '{';
    members += text[at] == ':';
  }
  return objects * kBoundObjectBytes + members * kBoundMemberBytes;
}

namespace {

thread_local BoundRefund* innermost = nullptr;

}  // namespace

BoundRefund::BoundRefund() : outer_(innermost) { innermost = this; }

BoundRefund::~BoundRefund() { innermost = outer_; }

BoundRefund* BoundRefund::current() { return innermost; }

std::uint64_t objectItemsBound(const In& array, std::uint64_t& objects) {
  std::uint64_t bound = 0;
  for (ArrayCursor items(array); items.next();) {
    const In item = items.value();
    if (!item.isObject()) continue;
    ++objects;
    bound += kBoundObjectBytes;
    for (ObjectCursor members(item); members.next();) bound += kBoundMemberBytes;
  }
  return bound;
}

}  // namespace quillet::json
