#pragma once

namespace quillet {

// The kinds of JSON value, shared by the reader cursors and the value type.
enum class JsonKind { Null, Bool, Integer, Double, String, Array, Object };

// "an integer", "a string", ... for error messages.
const char* jsonKindName(JsonKind kind);

}  // namespace quillet
