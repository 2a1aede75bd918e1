#pragma once

// A stroke's stored path: variable-length integers (7 bits a byte, lowest
// group first), the first giving twice the number of values, each value
// then a magnitude with its sign in the lowest bit. The values run one
// dimension after the other (all x, then all y, then e.g. pressure). The
// first point is absolute and every later one a step from the one before,
// which is how the model carries them.

#include <onenote_bridge/wire/onenote_model.h>
#include <onenote_reader/store/byte_cursor.h>

#include <vector>

namespace quillet::onenote_reader {

// xIndex and yIndex say which dimensions hold x and y among dimensionCount.
// Fails with a ParseError on a damaged path.
std::vector<onenote::OneNoteInkPoint> decodeInkPath(Bytes path, std::size_t dimensionCount, std::size_t xIndex,
                                                     std::size_t yIndex);

}  // namespace quillet::onenote_reader
