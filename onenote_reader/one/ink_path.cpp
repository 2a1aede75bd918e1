/*
 * Decodes a stroke's path in one pass over its bytes, keeping the x and y dimensions and reading
 * past the others.
 */
#include <onenote_reader/one/ink_path.h>

namespace quillet::onenote_reader {
namespace {

std::uint64_t readVarint(ByteCursor& cursor) {
  std::uint64_t value = 0;
  // Ten bytes at most, with shifts from 0 to 63. For example 0xAC 0x02 gives 44 + (2 << 7) = 300.
  for (int shift = 0; shift < 64; shift += 7) {
    const std::uint8_t byte = cursor.u8();
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  throw ParseError("The file is damaged: an ink stroke's path holds an overlong number");
}

}  // namespace

std::vector<onenote::OneNoteInkPoint> decodeInkPath(Bytes path, std::size_t dimensionCount, std::size_t xIndex,
                                                     std::size_t yIndex) {
  std::vector<onenote::OneNoteInkPoint> points;
  if (path.empty()) return points;
  ByteCursor cursor(path, "an ink stroke's path");
  const std::uint64_t count = readVarint(cursor) >> 1;
  // Without usable x and y the path counts as empty, not as damaged.
  if (dimensionCount == 0 || xIndex >= dimensionCount || yIndex >= dimensionCount) return points;
  // Every value takes at least one byte.
  cursor.needItems(count, 1);
  // Values left over when the count does not divide evenly are not read: 7 values in 2 dimensions
  // give 3 points.
  const std::size_t perDimension = static_cast<std::size_t>(count) / dimensionCount;
  std::vector<float> values(perDimension * 2);
  for (std::size_t dimension = 0; dimension < dimensionCount; ++dimension) {
    for (std::size_t i = 0; i < perDimension; ++i) {
      const std::uint64_t raw = readVarint(cursor);
      const double magnitude = static_cast<double>(raw >> 1);
      // The lowest bit is the sign: 5 becomes -2 and 4 becomes 2.
      const float value = static_cast<float>((raw & 1) ? -magnitude : magnitude);
      if (dimension == xIndex) values[2 * i] = value;
      if (dimension == yIndex) values[2 * i + 1] = value;
    }
  }
  points.reserve(perDimension);
  for (std::size_t i = 0; i < perDimension; ++i) points.push_back({values[2 * i], values[2 * i + 1]});
  return points;
}

}  // namespace quillet::onenote_reader
