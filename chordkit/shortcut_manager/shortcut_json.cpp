/*
 * Turns the bindings into one line of JSON and reads them back. The writer assembles the text by
 * hand, while StoredShortcuts parses a text once and then looks up members by id through
 * activatorFromJson. Damage to the text as a whole throws, but a bad member only yields none, so
 * the other shortcuts can still be loaded.
 */
#include <chordkit/shortcut_manager/shortcut_json.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace quillet {
namespace {

// Qt's JSON writer sorts members by name; the stored order is the bindings'.
void appendJsonString(QString& out, const QString& text) {
  out += u'"';
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      case u'\b': out += QStringLiteral("\\b"); break;
      case u'\f': out += QStringLiteral("\\f"); break;
      default:
        if (c.unicode() < 0x20) {
          // JSON allows no raw control characters in a string, so the rest are written as four hex
          // digits: code 1 ends in 0001.
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
          out += c;
        }
    }
  }
  out += u'"';
}

QString jsonBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The largest integer a JSON number keeps exactly as a double.
constexpr double kLargestExactInteger = 9007199254740992.0;

}  // namespace

QString encodeShortcutBindings(const ShortcutBindings& bindings) {
  QString out = QStringLiteral("{");
  bool first = true;
  for (const auto& [id, activator] : bindings) {
    if (!first) out += u',';
    first = false;
    appendJsonString(out, id);
    // The id was appended separately, so a "%2" inside it stays as it is. The first arg uses up %1
    // and the second fills %2 to %5, so the flags must keep this order.
    out += QStringLiteral(":{\"keyId\":%1,\"control\":%2,\"shift\":%3,\"alt\":%4,\"meta\":%5}")
               .arg(activator.keyId)
               .arg(jsonBool(activator.control), jsonBool(activator.shift), jsonBool(activator.alt),
                    jsonBool(activator.meta));
  }
  out += u'}';
  return out;
}

std::optional<SingleActivator> activatorFromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  const QJsonValue keyId = object.value(QLatin1String("keyId"));
  if (!keyId.isDouble()) return std::nullopt;
  const double number = keyId.toDouble();
  // Refuses fractions such as 90.5, and sizes that could not be cast to qint64 with a defined
  // result.
  if (std::trunc(number) != number || std::abs(number) > kLargestExactInteger) return std::nullopt;
  const auto id = static_cast<qint64>(number);
  if (!isKnownLogicalKey(id)) return std::nullopt;
  // Only the JSON value true sets a flag.
  const auto flag = [&](const char* name) { return object.value(QLatin1String(name)) == QJsonValue(true); };
  // A missing member reads as undefined, so its flag is false.
  return SingleActivator{id, flag("control"), flag("shift"), flag("alt"), flag("meta")};
}

struct StoredShortcuts::Members {
  QJsonObject object;
};

StoredShortcuts::StoredShortcuts(const QString& text) : members_(std::make_unique<Members>()) {
  QJsonParseError error;
  // The parser sees UTF-8, so the offset in the error counts bytes, not QString characters.
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    throw ShortcutTextError(
        QStringLiteral("not valid JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset).toStdString());
  }
  // An array such as [1, 2] parses without error, but has no members to look up by id.
  if (!document.isObject()) throw ShortcutTextError("not a JSON object");
  members_->object = document.object();
}

// Defined here because unique_ptr needs the complete Members to delete it.
StoredShortcuts::~StoredShortcuts() = default;

std::optional<SingleActivator> StoredShortcuts::activatorOf(const QString& id) const {
  return activatorFromJson(members_->object.value(id));
}

}  // namespace quillet
