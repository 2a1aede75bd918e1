#pragma once

// Little-endian reads over a span of a file's bytes. Every read checks the
// bytes left first and throws a ParseError naming what was being read, so a
// damaged file can never make the parser read outside its bytes.

#include <onenote_reader/store/store_error.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace quillet::onenote_reader {

using Bytes = std::span<const std::uint8_t>;

class ByteCursor {
 public:
  ByteCursor(Bytes bytes, const char* what) : bytes_(bytes), what_(what) {}

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return position_ == bytes_.size(); }

  std::uint8_t u8() { return read<std::uint8_t>(); }
  std::uint16_t u16() { return read<std::uint16_t>(); }
  std::uint32_t u32() { return read<std::uint32_t>(); }
  std::uint64_t u64() { return read<std::uint64_t>(); }

  Bytes take(std::size_t count) {
    need(count);
    Bytes part = bytes_.subspan(position_, count);
    position_ += count;
    return part;
  }
  void skip(std::size_t count) { take(count); }

  // Fails unless count items of itemSize bytes each are still there: every
  // count read from a file passes here before anything is allocated for it.
  void needItems(std::uint64_t count, std::size_t itemSize) const {
    if (itemSize != 0 && count > remaining() / itemSize) fail();
  }

  [[noreturn]] void fail() const { throw ParseError(std::string("The file is damaged: ") + what_ + " is cut short"); }

 private:
  void need(std::size_t count) const {
    if (count > remaining()) fail();
  }
  template <typename T>
  T read() {
    need(sizeof(T));
    T value;
    std::memcpy(&value, bytes_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }

  Bytes bytes_;
  const char* what_;
  std::size_t position_ = 0;
};

}  // namespace quillet::onenote_reader
