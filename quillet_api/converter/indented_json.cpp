#include <quillet_api/converter/indented_json.h>

#include <record_kit/core/errors.h>
#include <record_kit/core/number_text.h>
#include <record_kit/json/json_writer.h>

#include <cmath>

namespace quillet {

namespace {

void newLine(std::string& out, int depth) {
  out += '\n';
  out.append(std::size_t(depth), '\t');
}

void write(std::string& out, const JsonValue& value, int depth) {
  switch (value.kind()) {
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::Bool: out += value.toBool() ? "true" : "false"; return;
    case JsonValue::Kind::Integer: out += std::to_string(value.toInteger()); return;
    case JsonValue::Kind::Double:
      if (!std::isfinite(value.toDouble())) throw JsonWriteError("JSON cannot hold NaN or infinity");
      out += formatDouble(value.toDouble());
      return;
    case JsonValue::Kind::String: appendJsonString(out, value.toQString()); return;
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
