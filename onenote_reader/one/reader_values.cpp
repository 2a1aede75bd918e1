/*
 * Converts stored times and colours into the reader's values by plain arithmetic, keeping no state
 * between calls.
 */
#include <onenote_reader/one/reader_values.h>

namespace quillet::onenote_reader {
namespace {

// Seconds from 1970-01-01 back to 1980-01-01 and to 1601-01-01.
constexpr std::int64_t kSeconds1980 = 315532800;
constexpr std::int64_t kSeconds1601 = -11644473600;

}  // namespace

UtcTime UtcTime::fromTime32(std::uint32_t value) { return {kSeconds1980 + value, 0}; }

UtcTime UtcTime::fromFileTime(std::uint64_t value) {
  // Whole seconds and leftover ticks are split first: 10000005 ticks are 1 second and 5 ticks,
  // which become 500 nanoseconds.
  return {kSeconds1601 + static_cast<std::int64_t>(value / 10000000),
          static_cast<std::uint32_t>(value % 10000000) * 100};
}

std::optional<onenote::OneNoteColor> colorFromColorRef(std::uint32_t value) {
  if (value == 0xFFFFFFFFu) return std::nullopt;
  // The top byte is inverted and the low byte comes first: 0x00112233 gives 255, 0x33, 0x22, 0x11.
  return onenote::OneNoteColor{static_cast<std::uint8_t>(255 - (value >> 24)), static_cast<std::uint8_t>(value & 0xFF),
                               static_cast<std::uint8_t>((value >> 8) & 0xFF),
                               static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

}  // namespace quillet::onenote_reader
