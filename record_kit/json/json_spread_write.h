#pragma once

// Writing a long list of records on every core: consecutive items are
// written in chunks, each by a JsonWriter of its own into a buffer kept for
// reuse, and the chunks are appended in order. The text is the one the list
// written item by item gives, and so is the first error.

#include <cstddef>

namespace quillet {

class JsonWriter;

namespace json {

// When a list is worth spreading. Its first items are always written in
// place, and tell what an item costs: the rest goes to the spare cores only
// when it comes to enough bytes.
struct ListSpreadLimits {
  std::size_t minItems = 256;  // shorter lists are written in place
  // Items written in place to judge the rest: up to this many, until they
  // come to sampleBytes (one large item is enough to go by).
  std::size_t sampleItems = 32;
  std::size_t sampleBytes = 64 << 10;
  std::size_t minSpreadBytes = 256 << 10;  // a smaller rest is written in place
  std::size_t chunkBytes = 512 << 10;      // what one chunk should come to
};

// This thread's limits (the defaults until set).
ListSpreadLimits listSpreadLimits();
void setListSpreadLimits(const ListSpreadLimits& limits);

// While it lives, lists written on this thread are written item by item:
// what a writer inside a chunk sees, so spreads never nest.
class SerialListWriting {
 public:
  SerialListWriting();
  ~SerialListWriting();
  SerialListWriting(const SerialListWriting&) = delete;
  SerialListWriting& operator=(const SerialListWriting&) = delete;

 private:
  bool before_;
};

namespace detail {

// Writes items [begin, end) of the list behind context.
using WriteItems = void (*)(const void* context, JsonWriter& writer, std::size_t begin, std::size_t end);

// Writes count items into the array just opened on writer.
void writeListItems(JsonWriter& writer, std::size_t count, const void* context, WriteItems writeItems);

}  // namespace detail
}  // namespace json
}  // namespace quillet
