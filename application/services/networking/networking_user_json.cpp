#include <application/services/networking/networking_user_json.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace quillet {

QByteArray networkingUserToJson(const PeerPresence& presence) {
  const NetworkingUser& user = presence.user;
  QJsonObject object;
  if (presence.hasCursor) {
    object.insert(QStringLiteral("cursor"), QJsonObject{{"x", user.cursor.x()}, {"y", user.cursor.y()}});
  } else {
    object.insert(QStringLiteral("cursor"), QJsonValue::Null);
  }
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
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    throw std::runtime_error("A presence is a JSON object");
  }
  const QJsonObject object = document.object();
  PeerPresence presence;
  NetworkingUser& user = presence.user;
  user.name = object.value(QStringLiteral("name")).toString();
  const QJsonValue cursor = object.value(QStringLiteral("cursor"));
  if (cursor.isObject()) {
    presence.hasCursor = true;
    user.cursor = QPointF(cursor.toObject().value(QStringLiteral("x")).toDouble(),
                          cursor.toObject().value(QStringLiteral("y")).toDouble());
  }
  const QJsonValue page = object.value(QStringLiteral("pageName"));
  if (page.isString()) presence.pageName = page.toString();
  for (const QJsonValue item : object.value(QStringLiteral("foreground")).toArray()) {
    const QByteArray element = QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact);
    user.foreground.push_back(PadElement::fromJsonText(element.toStdString()));
  }
  return presence;
}

}  // namespace quillet
