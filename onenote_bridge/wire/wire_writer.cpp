/*
 * Collects encoded values in one buffer that grows through the allocator; every write ends in put,
 * which has reserveFor make room before it copies. The writer owns the buffer until release hands
 * it over. It does not test what the allocator returns, so an allocator must throw when it fails,
 * as the heap functions here do.
 */
#include <onenote_bridge/wire/wire_writer.h>

#include <onenote_bridge/wire/wire_reader.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace quillet::onenote::wire {
namespace {

constexpr std::size_t kMaxLength = std::numeric_limits<std::int32_t>::max();

std::uint8_t* heapAllocate(void*, std::int32_t length) {
  // calloc may answer a request for 0 bytes with null, which would look like memory running out;
  // hence at least 1.
  auto* data = static_cast<std::uint8_t*>(std::calloc(length > 0 ? length : 1, 1));
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

std::uint8_t* heapResize(void*, std::uint8_t* data, std::int32_t, std::int32_t newLength) {
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data, newLength > 0 ? newLength : 1));
  // A failed realloc leaves the old block valid, and the writer still holds and frees it, because
  // data_ changes only after this returns.
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

void heapRelease(void*, std::uint8_t* data, std::int32_t) { std::free(data); }

}  // namespace

WireAllocator WireAllocator::heap() { return {heapAllocate, heapResize, heapRelease, nullptr}; }

WireWriter::WireWriter(std::int32_t initialLength, WireAllocator allocator)
    : allocator_(allocator), allocated_(initialLength > 0 ? initialLength : 1) {
  data_ = allocator_.allocate(allocator_.context, allocated_);
}

WireWriter::~WireWriter() {
  if (data_ != nullptr) allocator_.release(allocator_.context, data_, allocated_);
}

WireWriter::Depth::Depth(WireWriter& writer) : writer_(writer) {
  if (++writer_.depth_ > kMaxDepth) {
    --writer_.depth_;
    throw WireError(WireError::Kind::tooDeep, "value", kMaxDepth);
  }
}

void WireWriter::reserveFor(std::size_t count) {
  const std::size_t end = static_cast<std::size_t>(length_) + count;
  if (end > kMaxLength) throw WireError(WireError::Kind::tooLong, "buffer", length_);
  // A write that exactly fills the buffer grows it too: with 8 allocated, an end of 7 returns
  // here, an end of 8 leads to 16.
  if (end < static_cast<std::size_t>(allocated_)) return;
  std::size_t grown = static_cast<std::size_t>(allocated_) * 2;
  if (grown < end) grown = end;
  // From 2^30 bytes on doubling gives 2^31 or more, which the signed 32-bit length cannot hold.
  if (grown > kMaxLength) grown = kMaxLength;
  data_ = allocator_.resize(allocator_.context, data_, allocated_, static_cast<std::int32_t>(grown));
  allocated_ = static_cast<std::int32_t>(grown);
}

void WireWriter::put(const void* source, std::size_t count) {
  reserveFor(count);
  // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (count > 0) std::memcpy(data_ + length_, source, count);
  length_ += static_cast<std::int32_t>(count);
}

void WireWriter::writeU8(std::uint8_t value) { put(&value, 1); }

void WireWriter::writeCount(std::size_t count) {
  if (count > kMaxLength) throw WireError(WireError::Kind::tooLong, "list", static_cast<std::int64_t>(count));
  writeI32(static_cast<std::int32_t>(count));
}

void WireWriter::writeBytes(std::span<const std::uint8_t> bytes) {
  writeCount(bytes.size());
  put(bytes.data(), bytes.size());
}

void WireWriter::writeText(std::string_view text) {
  writeCount(text.size());
  put(text.data(), text.size());
}

WireBuffer WireWriter::release() {
  WireBuffer buffer{data_, allocated_, length_};
  // The null pointer keeps the destructor from releasing a buffer that now belongs to the caller.
  data_ = nullptr;
  allocated_ = 0;
  length_ = 0;
  return buffer;
}

}  // namespace quillet::onenote::wire
