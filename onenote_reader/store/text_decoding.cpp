/*
 * Turns stored text into UTF-8 in two steps: bytes are first paired into UTF-16 units, then the
 * units are joined into code points and encoded. The 8-bit path skips the first step, and both
 * paths share one encoder.
 */
#include <onenote_reader/store/text_decoding.h>

namespace quillet::onenote_reader {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; nothing is checked here, so callers
// must see to it.
void appendCodePoint(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace

std::string utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A pair gives one code point: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600, written
    // as F0 9F 98 80. The length test comes before the look at the next unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      appendCodePoint(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only this unit is replaced; the one after it is still decoded on its own.
      appendCodePoint(out, 0xFFFD);
    } else {
      appendCodePoint(out, unit);
    }
  }
  return out;
}

std::u16string utf16FromBytes(Bytes bytes) {
  // An odd last byte is dropped.
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

std::string latin1ToUtf8(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each byte value is its own code point: E9 becomes C3 A9.
  for (auto byte : bytes) appendCodePoint(out, byte);
  return out;
}

std::string propertyText(Bytes bytes) {
  std::u16string text = utf16FromBytes(bytes);
  // Further zeros before the last one stay in the text.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return utf16ToUtf8(text);
}

std::string readStorageString(ByteCursor& cursor) {
  const std::uint32_t count = cursor.u32();
  cursor.needItems(count, 2);
  // The count is widened before doubling, since 0x80000000 times 2 would wrap to 0 in 32 bits.
  return utf16ToUtf8(utf16FromBytes(cursor.take(std::size_t{count} * 2)));
}

}  // namespace quillet::onenote_reader
