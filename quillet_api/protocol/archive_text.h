#pragma once

#include <QByteArray>

#include <cstdint>
#include <string_view>

namespace quillet {

namespace json {
class In;
}

// The largest archive (decoded) that an event may carry in base64: a whole
// document or pack from a peer. Larger text is refused before it is decoded.
inline constexpr std::int64_t kMaxEventArchiveBytes = std::int64_t(256) << 20;

// The bytes of the base64 text under key. Throws JsonTypeError when it is no
// string, JsonRangeError when it would decode to more than maxBytes,
// JsonFormatError when it is not base64.
QByteArray readArchiveText(const json::In& value, std::string_view key, std::int64_t maxBytes = kMaxEventArchiveBytes);

}  // namespace quillet
