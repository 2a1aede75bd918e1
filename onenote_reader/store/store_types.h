#pragma once

// The small value types of the revision store: GUIDs, extended GUIDs,
// object type ids (JCID) and references to chunks of the file.

#include <onenote_reader/store/byte_cursor.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillet::onenote_reader {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};

  static Guid read(ByteCursor& cursor);
  // {7B5C52E4-D88C-4DA7-AEB1-5378D02996D3} in its textual form, braces optional.
  static std::optional<Guid> parse(std::string_view text);
  bool isZero() const;
  // 32 lowercase hexadecimal digits in groups 8-4-4-4-12.
  std::string toString() const;
  friend bool operator==(const Guid&, const Guid&) = default;
};

struct ExGuid {
  Guid guid;
  std::uint32_t n = 0;

  static ExGuid read(ByteCursor& cursor);
  bool isNil() const { return n == 0 && guid.isZero(); }
  friend bool operator==(const ExGuid&, const ExGuid&) = default;
};

struct ExGuidHash {
  std::size_t operator()(const ExGuid& id) const noexcept;
};

// Bits 0-15 index, 16 IsBinary, 17 IsPropertySet, 18 IsGraphNode, 19 IsFileData.
struct Jcid {
  std::uint32_t value = 0;
  bool isFileData() const { return (value >> 19) & 1u; }
  friend bool operator==(const Jcid&, const Jcid&) = default;
};

// Where a chunk of the file lies. A nil reference (all offset bits set,
// size 0) ends a chain.
struct ChunkRef {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool nil = false;

  bool isNilOrZero() const { return nil || (offset == 0 && size == 0); }
  static ChunkRef read64x32(ByteCursor& cursor);
  static ChunkRef read32(ByteCursor& cursor);
};

// The bytes a reference names; fails when they lie outside the file.
Bytes chunkBytes(Bytes file, const ChunkRef& ref, const char* what);

}  // namespace quillet::onenote_reader
