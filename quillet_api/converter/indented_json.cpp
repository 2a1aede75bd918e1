/*
 * Lays out a JsonValue tree as tab-indented text in one recursive descent that appends to a single
 * string. Scalars go through the value's own compact writer and keys through appendJsonString, so
 * what is added here is brackets, commas, line breaks and tabs.
 */
#include <quillet_api/converter/indented_json.h>

#include <record_kit/json/json_writer.h>

namespace quillet {

namespace {

void newLine(std::string& out, int depth) {
  out += '\n';
  out.append(std::size_t(depth), '\t');
}

// Expects out to stand where the value begins. A container puts its children at depth + 1 and its
// closing bracket back at depth: [1] at depth 0 gives "[", a new line, a tab, "1", a new line and
// "]".
void write(std::string& out, const JsonValue& value, int depth) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
    case JsonValue::Kind::Bool:
    case JsonValue::Kind::Integer:
    case JsonValue::Kind::Double:
    case JsonValue::Kind::String:
      // Scalars read the same in both layouts: the one compact writer serves.
      out += value.toJsonText();
      return;
    case JsonValue::Kind::Array: {
      const JsonArray& items = value.toArray();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        newLine(out, depth + 1);
        write(out, items[i], depth + 1);
      }
      newLine(out, depth);
      out += ']';
      return;
    }
    case JsonValue::Kind::Object: {
      const JsonObject& members = value.toObject();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        newLine(out, depth + 1);
        appendJsonString(out, key);
        out += ": ";
        write(out, member, depth + 1);
      }
      newLine(out, depth);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string indentedJsonText(const JsonValue& value) {
  std::string out;
  write(out, value, 0);
  return out;
}

}  // namespace quillet
