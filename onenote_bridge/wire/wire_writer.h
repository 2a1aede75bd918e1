#pragma once

// The writing half of the bridge's byte format: values back to back in the
// processor's byte order, no padding, counts as 32-bit signed numbers. The
// buffer grows by the bridge's rule (to the larger of the write's end and
// twice its length whenever a write would reach the end), through an
// allocator, so the application can write straight into memory of the
// reader library's heap.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::onenote::wire {

inline constexpr std::uint8_t kStatusSuccess = 0;
inline constexpr std::uint8_t kStatusError = 1;
inline constexpr std::uint8_t kStatusEndOfStream = 2;
inline constexpr std::uint8_t kStatusFailure = 3;

// How a writer gets and grows its memory; the default is the C heap.
struct WireAllocator {
  std::uint8_t* (*allocate)(void* context, std::int32_t length) = nullptr;
  std::uint8_t* (*resize)(void* context, std::uint8_t* data, std::int32_t oldLength, std::int32_t newLength) = nullptr;
  void (*release)(void* context, std::uint8_t* data, std::int32_t length) = nullptr;
  void* context = nullptr;

  static WireAllocator heap();
};

// A finished buffer, handed over: whoever takes it frees it.
struct WireBuffer {
  std::uint8_t* data = nullptr;
  std::int32_t allocated = 0;
  std::int32_t length = 0;
};

class WireWriter {
 public:
  // Most nested values a writer follows; deeper data is a broken invariant.
  static constexpr int kMaxDepth = 1000;

  explicit WireWriter(std::int32_t initialLength = 8, WireAllocator allocator = WireAllocator::heap());
  ~WireWriter();
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;

  void writeBool(bool value) { writeU8(value ? 1 : 0); }
  void writeU8(std::uint8_t value);
  void writeU16(std::uint16_t value) { put(&value, sizeof value); }
  void writeU32(std::uint32_t value) { put(&value, sizeof value); }
  void writeI32(std::int32_t value) { put(&value, sizeof value); }
  void writeU64(std::uint64_t value) { put(&value, sizeof value); }
  void writeF32(float value) { put(&value, sizeof value); }
  // A count above what 32 signed bits hold cannot be told: an error.
  void writeCount(std::size_t count);
  void writeBytes(std::span<const std::uint8_t> bytes);
  void writeText(std::string_view text);

  std::int32_t length() const { return length_; }
  std::span<const std::uint8_t> bytes() const { return {data_, static_cast<std::size_t>(length_)}; }
  // Gives the buffer away; the writer is empty afterwards.
  WireBuffer release();

  class Depth {
   public:
    explicit Depth(WireWriter& writer);
    ~Depth() { --writer_.depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    WireWriter& writer_;
  };

 private:
  void put(const void* source, std::size_t count);
  void reserveFor(std::size_t count);

  WireAllocator allocator_;
  std::uint8_t* data_ = nullptr;
  std::int32_t allocated_ = 0;
  std::int32_t length_ = 0;
  int depth_ = 0;
};

}  // namespace quillet::onenote::wire
