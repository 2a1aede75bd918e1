#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet {

class JsonWriter;
namespace json {
class In;
}

// A password. Its string form hides it, so that printing a record that
// holds one (in a log line, a test failure) never shows it.
class Secret {
 public:
  explicit Secret(QString text) : text_(std::move(text)) {}

  const QString& text() const { return text_; }

  bool operator==(const Secret& other) const { return text_ == other.text_; }
  std::size_t hash() const { return qHash(text_); }
  QString toString() const { return QStringLiteral("<hidden>"); }

 private:
  QString text_;
};

// The JSON form, a plain string.
Secret readSecret(const json::In& value, std::string_view key);
void writeSecret(JsonWriter& writer, const std::optional<Secret>& secret);  // null when absent

}  // namespace quillet
