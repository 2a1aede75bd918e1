/*
 * Builds and reads back the extra field that lists an entry's compressed piece sizes. The last
 * size is left out when writing and recovered from the entry's compressed size when reading, so a
 * table is accepted only if it fits both sizes of its entry.
 */
#include <quillet_api/archive/zip_pieces.h>

#include <quillet_api/archive/zip_bytes.h>

#include <algorithm>

namespace quillet {

using zip_bytes::appendLe16;
using zip_bytes::appendLe32;
using zip_bytes::readLe16;
using zip_bytes::readLe32;

QByteArray zipPieceTableExtra(std::uint32_t pieceSize, const std::vector<std::uint32_t>& packedSizes) {
  // The piece size, then each piece's compressed size but the last's, which
  // is what remains of the entry.
  const std::size_t length = 4 + 4 * (packedSizes.size() - std::min<std::size_t>(packedSizes.size(), 1));
  // The field's length is 16 bits, which allows at most 16383 pieces: 4 + 4 * 16382 = 65532.
  if (packedSizes.size() < 2 || length > 0xffff) return {};
  QByteArray out;
  out.reserve(qsizetype(4 + length));
  appendLe16(out, kZipPieceTableId);
  appendLe16(out, std::uint16_t(length));
  appendLe32(out, pieceSize);
  for (std::size_t k = 0; k + 1 < packedSizes.size(); ++k) appendLe32(out, packedSizes[k]);
  return out;
}

std::optional<ZipPieceTable> findZipPieceTable(const QByteArray& extra, std::uint32_t size,
                                               std::uint32_t compressedSize) {
  const char* at = extra.constData();
  const char* end = at + extra.size();
  while (end - at >= 4) {
    const std::uint16_t id = readLe16(at), length = readLe16(at + 2);
    const char* data = at + 4;
    if (end - data < length) return std::nullopt;
    at = data + length;
    // Fields with other ids are stepped over; the first with ours decides the result.
    if (id != kZipPieceTableId) continue;
    if (length < 8 || length % 4 != 0) return std::nullopt;
    ZipPieceTable table;
    table.pieceSize = readLe32(data);
    const std::size_t listed = (length - 4) / 4;
    // The piece count must be size / pieceSize rounded up: 600000 bytes in pieces of 262144 need
    // 3, so 2 are listed. The 64-bit sum cannot wrap.
    if (table.pieceSize == 0 || (std::uint64_t(size) + table.pieceSize - 1) / table.pieceSize != listed + 1)
      return std::nullopt;
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < listed; ++k) {
      const std::uint32_t packed = readLe32(data + 4 + 4 * k);
      if (packed == 0) return std::nullopt;
      total += packed;
      table.packedSizes.push_back(packed);
    }
    // The last piece must keep at least one byte, which also keeps the subtraction below from
    // wrapping.
    if (total >= compressedSize) return std::nullopt;
    table.packedSizes.push_back(std::uint32_t(compressedSize - total));
    return table;
  }
  return std::nullopt;
}

}  // namespace quillet
