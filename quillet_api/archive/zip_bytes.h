#pragma once

// The little-endian fields of ZIP records.

#include <QByteArray>

#include <cstdint>

namespace quillet::zip_bytes {

inline void appendLe16(QByteArray& out, std::uint16_t v) {
  out.append(char(v & 0xff));
  out.append(char(v >> 8));
}
inline void appendLe32(QByteArray& out, std::uint32_t v) {
  appendLe16(out, std::uint16_t(v & 0xffff));
  appendLe16(out, std::uint16_t(v >> 16));
}
// Reads at a place the caller checked lies inside the bytes.
inline std::uint16_t readLe16(const char* at) { return std::uint16_t(std::uint8_t(at[0]) | std::uint8_t(at[1]) << 8); }
inline std::uint32_t readLe32(const char* at) {
  return std::uint32_t(readLe16(at)) | std::uint32_t(readLe16(at + 2)) << 16;
}

}  // namespace quillet::zip_bytes
