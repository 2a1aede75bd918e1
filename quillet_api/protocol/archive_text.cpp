#include <quillet_api/protocol/archive_text.h>

#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>

#include <string>

namespace quillet {

QByteArray readArchiveText(const json::In& value, std::string_view key, std::int64_t maxBytes) {
  const std::string_view text = json::readStringView(value, key);
  // Four characters of base64 for every three bytes, the last group padded.
  if (std::int64_t(text.size()) > (maxBytes + 2) / 3 * 4)
    throw JsonRangeError("The archive for \"" + std::string(key) + "\" is larger than " + std::to_string(maxBytes) +
                         " bytes");
  return json::readBytes(value, key);
}

}  // namespace quillet
