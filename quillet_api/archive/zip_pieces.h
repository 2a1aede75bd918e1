#pragma once

// Large entries are compressed in pieces that each stand alone, so that they
// can be inflated on every core. Their compressed sizes are listed in an
// extra field of ours in the central directory, which other readers skip:
// joined, the pieces are one ordinary deflate stream.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillet {

// The extra field's id: "ql".
constexpr std::uint16_t kZipPieceTableId = 0x6c71;

struct ZipPieceTable {
  std::uint32_t pieceSize = 0;             // content bytes of every piece but the last
  std::vector<std::uint32_t> packedSizes;  // compressed bytes of every piece
};

// The extra field listing pieces of pieceSize content bytes and these
// compressed sizes; empty when there are fewer than two or too many to list.
QByteArray zipPieceTableExtra(std::uint32_t pieceSize, const std::vector<std::uint32_t>& packedSizes);

// The table in an entry's central extra field, when it is there and agrees
// with the entry's sizes.
std::optional<ZipPieceTable> findZipPieceTable(const QByteArray& extra, std::uint32_t size,
                                               std::uint32_t compressedSize);

}  // namespace quillet
