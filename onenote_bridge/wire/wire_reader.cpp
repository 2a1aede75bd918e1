/*
 * Decodes by moving one position through a buffer that the caller keeps alive. Scalars go through
 * take, while texts and byte blocks start with readCount and then consume what it announced. For
 * an answer from the library readResultStatus comes first, because the status decides whether a
 * value or an error text follows. Faults in the bytes are thrown as WireError, failures the
 * library reported as BridgeCallError.
 */
#include <onenote_bridge/wire/wire_reader.h>

#include <onenote_bridge/wire/wire_writer.h>

#include <cstring>

namespace quillet::onenote::wire {
namespace {

// Here what is the noun that completes the sentence, and detail shows up in the text for tooDeep
// alone.
std::string wireErrorText(WireError::Kind kind, const std::string& what, std::int64_t detail) {
  switch (kind) {
    case WireError::Kind::range:
      return "The bridge message ended inside a " + what;
    case WireError::Kind::format:
      return "The bridge message holds a malformed " + what;
    case WireError::Kind::unknownVariant:
      // The application side's error for an unknown tag has an empty message;
      // the type and tag stay readable through what() of a wrapper if wanted.
      return "";
    case WireError::Kind::tooDeep:
      return "The bridge value nests deeper than " + std::to_string(detail) + " levels";
    case WireError::Kind::tooLong:
      return "The bridge " + what + " is too long for its 32-bit count";
  }
  return what;
}

}  // namespace

WireError::WireError(Kind kind, const std::string& what, std::int64_t detail)
    : std::runtime_error(wireErrorText(kind, what, detail)), kind_(kind) {}

// The base class is initialised first and copies the text, so moving it into message_ afterwards
// is in order.
BridgeCallError::BridgeCallError(Kind kind, std::string message)
    : std::runtime_error(message), kind_(kind), message_(std::move(message)) {}

WireReader::Depth::Depth(WireReader& reader) : reader_(reader) {
  if (++reader_.depth_ > kMaxDepth) {
    // A constructor that throws gets no destructor call, so the level has to be given back here.
    --reader_.depth_;
    throw WireError(WireError::Kind::tooDeep, "value", kMaxDepth);
  }
}

void WireReader::take(void* target, std::size_t count) {
  // Comparing with the bytes left avoids the sum position_ + count, which could overflow. A failed
  // read leaves the position where it was.
  if (count > remaining()) throw WireError(WireError::Kind::range, "value", static_cast<std::int64_t>(position_));
  std::memcpy(target, data_ + position_, count);
  position_ += count;
}

std::size_t WireReader::readCount(std::size_t minItemSize) {
  const std::int32_t count = readI32();
  if (count < 0) throw WireError(WireError::Kind::format, "count", count);
  const std::size_t unsignedCount = static_cast<std::size_t>(count);
  // Dividing avoids an overflowing product. With 7 bytes left and items of at least 4, 7 / 4 = 1,
  // so a count of 2 is refused.
  if (minItemSize > 0 && unsignedCount > remaining() / minItemSize) {
    throw WireError(WireError::Kind::range, "list", static_cast<std::int64_t>(position_));
  }
  return unsignedCount;
}

std::vector<std::uint8_t> WireReader::readBytes() {
  const std::size_t count = readCount(1);
  // readCount(1) has already made sure that count bytes are present, so the end pointer stays
  // inside the message.
  std::vector<std::uint8_t> bytes(data_ + position_, data_ + position_ + count);
  position_ += count;
  return bytes;
}

std::string WireReader::readText() {
  const std::size_t count = readCount(1);
  if (!isWellFormedUtf8(data_ + position_, count)) {
    throw WireError(WireError::Kind::format, "UTF-8 text", static_cast<std::int64_t>(position_));
  }
  std::string text(reinterpret_cast<const char*>(data_ + position_), count);
  position_ += count;
  return text;
}

bool isWellFormedUtf8(const std::uint8_t* data, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    std::uint32_t point;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only points beyond
    // U+10FFFF, so they fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      point = lead & 0x07;
    } else {
      return false;
    }
    // The sequence needs extra + 1 bytes: a 0xC3 in last place has 1 left and needs 2.
    if (length - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const std::uint8_t next = data[i + k];
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and points beyond U+10FFFF are malformed.
    if ((extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

void readResultStatus(WireReader& reader, bool hasErrorText) {
  const std::uint8_t status = reader.readU8();
  switch (status) {
    case kStatusSuccess:
      return;
    case kStatusError:
      if (!hasErrorText) {
        // The added 1 is the status byte, which has already been read.
        throw BridgeCallError(BridgeCallError::Kind::noErrorDecoder,
                              "The OneNote reader sent an error message that this call has no decoder for (" +
                                  std::to_string(reader.remaining() + 1) + " bytes)");
      }
      // If the error text is itself damaged, readText throws its WireError before a
      // BridgeCallError exists.
      throw BridgeCallError(BridgeCallError::Kind::error, reader.readText());
    case kStatusEndOfStream:
      throw BridgeCallError(BridgeCallError::Kind::endOfStream, "The OneNote reader's answer ended early");
    case kStatusFailure:
      throw BridgeCallError(BridgeCallError::Kind::failure, reader.readText());
    default:
      throw BridgeCallError(BridgeCallError::Kind::unknownStatus,
                            "The OneNote reader answered with the unknown status " + std::to_string(status));
  }
}

}  // namespace quillet::onenote::wire
