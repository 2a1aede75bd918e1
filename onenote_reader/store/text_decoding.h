#pragma once

// UTF-16LE and 8-bit text of the store as UTF-8. Unpaired surrogates
// become U+FFFD, so every result is well-formed UTF-8.

#include <onenote_reader/store/byte_cursor.h>

#include <string>
#include <vector>

namespace quillet::onenote_reader {

std::string utf16ToUtf8(const std::u16string& text);
std::u16string utf16FromBytes(Bytes bytes);
std::string latin1ToUtf8(Bytes bytes);
// A UTF-16LE property value, one trailing U+0000 removed.
std::string propertyText(Bytes bytes);
// StringInStorageBuffer: a u32 count of UTF-16 units, then the units.
std::string readStorageString(ByteCursor& cursor);

}  // namespace quillet::onenote_reader
