/*
 * Turns a participant's presence into compact JSON text and back. The writer puts a null where a
 * value is missing, and the reader is lenient in return: a name, cursor or page that is absent or
 * of another type leaves the default. Only a root that is no object, or a foreground element the
 * record reader rejects, fails the whole presence. The text overload parses and hands the root to
 * the other one, which peer_budget.cpp calls directly on a document it has parsed within its
 * budget.
 */
#include <application/services/networking/networking_user_json.h>

#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string_view>

namespace quillet {

QByteArray networkingUserToJson(const PeerPresence& presence) {
  const NetworkingUser& user = presence.user;
  QJsonObject object;
  if (presence.hasCursor) {
    object.insert(QStringLiteral("cursor"), QJsonObject{{"x", user.cursor.x()}, {"y", user.cursor.y()}});
  } else {
    object.insert(QStringLiteral("cursor"), QJsonValue::Null);
  }
  // An empty foreground travels as null, not as []; the reader gives no elements for either.
  if (user.foreground.empty()) {
    object.insert(QStringLiteral("foreground"), QJsonValue::Null);
  } else {
    QJsonArray elements;
    for (const PadElement& element : user.foreground) {
      const std::string text = element.toJsonText();
      elements.append(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
    }
    object.insert(QStringLiteral("foreground"), elements);
  }
  object.insert(QStringLiteral("pageName"), presence.pageName ? QJsonValue(*presence.pageName) : QJsonValue::Null);
  object.insert(QStringLiteral("name"), user.name);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PeerPresence networkingUserFromJson(const QByteArray& text) {
  const auto document = json::Document::parse(std::string_view(text.constData(), std::size_t(text.size())));
  return networkingUserFromJson(document.root());
}

PeerPresence networkingUserFromJson(const json::In& object) {
  if (!object.isObject()) json::throwTypeError(object, "presence", "an object");
  PeerPresence presence;
  NetworkingUser& user = presence.user;
  if (auto name = object.find("name"); name && name->isString()) user.name = name->stringValue();
  if (auto cursor = object.find("cursor"); cursor && cursor->isObject()) {
    presence.hasCursor = true;
    // A coordinate that is missing or not a number counts as 0, so {"x":3} reads as the point (3,
    // 0) with hasCursor still true.
    const auto coordinate = [&](std::string_view key) {
      const auto value = cursor->find(key);
      return value && value->isNumber() ? value->numberValue() : 0.0;
    };
    user.cursor = QPointF(coordinate("x"), coordinate("y"));
  }
  if (auto page = object.find("pageName"); page && page->isString()) presence.pageName = page->stringValue();
  if (auto foreground = object.find("foreground"); foreground && foreground->isArray()) {
    json::ArrayCursor items(*foreground);
    while (items.next()) user.foreground.push_back(json::readRecord<PadElement>(items.value(), "foreground"));
  }
  return presence;
}

}  // namespace quillet
