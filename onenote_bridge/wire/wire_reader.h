#pragma once

// The reading half of the bridge's byte format. Every read is checked
// against the bytes present, and a count is checked against what its items
// could possibly fill before anything is allocated, so a damaged or hostile
// message fails with a WireError instead of reading out of bounds or
// allocating without end.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet::onenote::wire {

class WireError : public std::runtime_error {
 public:
  enum class Kind {
    range,           // the message ended before the value
    format,          // a text that is not UTF-8, a negative count
    unknownVariant,  // a union tag outside its table
    tooDeep,         // nesting beyond the cap
    tooLong,         // a list or buffer beyond 2^31 - 1 items
  };
  WireError(Kind kind, const std::string& what, std::int64_t detail);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// How a call's result message said it failed (status 1, 2, 3 or another).
class BridgeCallError : public std::runtime_error {
 public:
  enum class Kind {
    error,            // status 1: the library's error text
    endOfStream,      // status 2
    failure,          // status 3: a failure inside the library, its text
    unknownStatus,    // any other status byte
    noErrorDecoder,   // status 1 for a call that has no error text
  };
  BridgeCallError(Kind kind, std::string message);
  Kind kind() const { return kind_; }
  // The library's text for error and failure; a description otherwise.
  const std::string& message() const { return message_; }

 private:
  Kind kind_;
  std::string message_;
};

class WireReader {
 public:
  static constexpr int kMaxDepth = 1000;

  WireReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

  bool readBool() { return readU8() != 0; }
  std::uint8_t readU8() { return readScalar<std::uint8_t>(); }
  std::uint16_t readU16() { return readScalar<std::uint16_t>(); }
  std::uint32_t readU32() { return readScalar<std::uint32_t>(); }
  std::int32_t readI32() { return readScalar<std::int32_t>(); }
  std::uint64_t readU64() { return readScalar<std::uint64_t>(); }
  float readF32() { return readScalar<float>(); }
  // A count of items each taking at least minItemSize bytes; fails when the
  // rest of the message could not hold them.
  std::size_t readCount(std::size_t minItemSize);
  std::vector<std::uint8_t> readBytes();
  // UTF-8 text; fails on a malformed sequence.
  std::string readText();

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return length_ - position_; }

  class Depth {
   public:
    explicit Depth(WireReader& reader);
    ~Depth() { --reader_.depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    WireReader& reader_;
  };

 private:
  template <typename T>
  T readScalar() {
    T value;
    take(&value, sizeof value);
    return value;
  }
  void take(void* target, std::size_t count);

  const std::uint8_t* data_;
  std::size_t length_;
  std::size_t position_ = 0;
  int depth_ = 0;
};

bool isWellFormedUtf8(const std::uint8_t* data, std::size_t length);

// Reads a result message's status byte; returns on success and throws the
// BridgeCallError of every other status.
void readResultStatus(WireReader& reader, bool hasErrorText);

}  // namespace quillet::onenote::wire
