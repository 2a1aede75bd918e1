/*
 * Reads a secret from a JSON string and writes its real text, not the hidden form that toString
 * gives.
 */
#include <tov_file_system_api/archive/secret.h>

#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

namespace quillet {

Secret readSecret(const json::In& value, std::string_view key) { return Secret(json::readString(value, key)); }

void writeSecret(JsonWriter& writer, const std::optional<Secret>& secret) {
  if (secret)
    writer.value(secret->text());
  else
    writer.null();
}

}  // namespace quillet
