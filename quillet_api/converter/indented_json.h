#pragma once

#include <record_kit/json/json_value.h>

#include <string>

namespace quillet {

// JSON text of value with one tab per indentation level: every member and
// list item on its own line, ": " after keys, empty objects and lists as
// "{}" and "[]", numbers in the model's style ("5.0" for whole doubles).
// Throws JsonWriteError for NaN or infinities.
std::string indentedJsonText(const JsonValue& value);

}  // namespace quillet
