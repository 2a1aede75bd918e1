/*
 * Reads the store's small values from a cursor, converts GUIDs to and from text, and resolves
 * chunk references against the file. GUIDs are kept in their stored byte order, so comparing and
 * hashing work on the raw bytes and only parse and toString reorder them. References are read
 * without a range check; chunkBytes makes that check when the bytes are wanted.
 */
#include <onenote_reader/store/store_types.h>

#include <cstdio>

namespace quillet::onenote_reader {
namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Guid Guid::read(ByteCursor& cursor) {
  Guid guid;
  Bytes raw = cursor.take(16);
  std::copy(raw.begin(), raw.end(), guid.bytes.begin());
  return guid;
}

std::optional<Guid> Guid::parse(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> canonical{};
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Also skips a dash outside the four fixed places; the byte count after the loop catches that.
    if (text[i] == '-') continue;
    const int high = hexDigitValue(text[i]);
    const int low = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
    if (high < 0 || low < 0 || out >= 16) return std::nullopt;
    canonical[out++] = static_cast<std::uint8_t>(high * 16 + low);
    ++i;
  }
  // With "--" in place of one digit pair the loop ends at 15 bytes, and the text is refused here.
  if (out != 16) return std::nullopt;
  // The first three groups are stored little-endian.
  Guid guid;
  // Each entry is the text position a stored byte comes from: 7B5C52E4 is stored as E4 52 5C 7B,
  // and D88C as 8C D8. The index order in toString must undo exactly this.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) guid.bytes[i] = canonical[order[i]];
  return guid;
}

bool Guid::isZero() const {
  for (auto byte : bytes) {
    if (byte != 0) return false;
  }
  return true;
}

std::string Guid::toString() const {
  // 32 digits, 4 dashes and the closing zero.
  char text[37];
  const auto& b = bytes;
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

ExGuid ExGuid::read(ByteCursor& cursor) {
  ExGuid id;
  id.guid = Guid::read(cursor);
  id.n = cursor.u32();
  return id;
}

std::size_t ExGuidHash::operator()(const ExGuid& id) const noexcept {
  std::size_t seed = id.n;
  // Unsigned arithmetic, so overflow simply wraps. Both parts of the id enter the hash, in line
  // with its equality.
  for (auto byte : id.guid.bytes) seed = seed * 131 + byte;
  return seed;
}

ChunkRef ChunkRef::read64x32(ByteCursor& cursor) {
  ChunkRef ref;
  ref.offset = cursor.u64();
  ref.size = cursor.u32();
  ref.nil = ref.offset == ~std::uint64_t{0} && ref.size == 0;
  return ref;
}

ChunkRef ChunkRef::read32(ByteCursor& cursor) {
  ChunkRef ref;
  ref.offset = cursor.u32();
  ref.size = cursor.u32();
  // The offset is widened to 64 bits by now, so nil is 0xFFFFFFFF here and not the all-ones 64-bit
  // value tested in read64x32.
  ref.nil = ref.offset == 0xFFFFFFFFu && ref.size == 0;
  return ref;
}

Bytes chunkBytes(Bytes file, const ChunkRef& ref, const char* what) {
  // Subtracting after the offset check cannot wrap, whereas offset plus size could. In a file of
  // 1000 bytes, offset 900 allows size 100 but not 101.
  if (ref.nil || ref.offset > file.size() || ref.size > file.size() - ref.offset) {
    throw ParseError(std::string("The file is damaged: ") + what + " lies outside the file");
  }
  return file.subspan(static_cast<std::size_t>(ref.offset), static_cast<std::size_t>(ref.size));
}

}  // namespace quillet::onenote_reader
