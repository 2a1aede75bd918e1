/*
 * Builds drop events and their items from channel maps, and link lists from text.
 * SystemDropEvent::fromMap reads the phase and position and passes each item map to
 * SystemDropItem::fromMap. A wrong phase, a missing position or a wrongly typed name or list
 * throws std::invalid_argument and loses the whole event, while unusable entries inside the lists
 * are skipped.
 */
#include <tov_sysapi/drop/system_drop_event.h>

#include <tov_sysapi/channel/method_channel.h>

#include <QRegularExpression>

#include <stdexcept>

namespace quillet {

QUrl fileUriOfDroppedPath(const QString& path) {
  // Matches a drive letter with its colon or a leading double backslash. Only then are backslashes
  // turned, since elsewhere one can be part of a file name: C:\a\b.txt becomes C:/a/b.txt.
  static const QRegularExpression windowsPath(QStringLiteral("^(?:[a-zA-Z]:|\\\\\\\\)"));
  if (windowsPath.match(path).hasMatch()) {
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(slashed);
  }
  return QUrl::fromLocalFile(path);
}

SystemDropItem SystemDropItem::fromMap(const QVariantMap& map) {
  SystemDropItem item;
  const QVariant name = map.value(QStringLiteral("name"));
  if (map.contains(QStringLiteral("name")) && !name.isNull()) {
    const auto text = channelString(name);
    if (!text) throw std::invalid_argument("A dropped item's name must be a string");
    item.name = *text;
  }
  // A string under uri wins over path, even when it does not parse and leaves the item without a
  // link. Only path sets isFileDrop, so a file URL sent as uri does not gain the right to be read
  // as a local file.
  if (const auto uri = channelString(map.value(QStringLiteral("uri")))) {
    const QUrl url(*uri, QUrl::StrictMode);
    if (url.isValid() && !uri->isEmpty()) item.uri = url;
  } else if (const auto path = channelString(map.value(QStringLiteral("path")))) {
    item.uri = fileUriOfDroppedPath(*path);
    item.isFileDrop = true;
  }
  const QVariant contents = map.value(QStringLiteral("contents"));
  if (map.contains(QStringLiteral("contents")) && !contents.isNull()) {
    if (!isChannelList(contents)) throw std::invalid_argument("A dropped item's contents must be a list");
    for (const QVariant& entry : contents.toList()) {
      if (!isChannelMap(entry)) continue;
      const QVariantMap content = entry.toMap();
      const auto type = channelString(content.value(QStringLiteral("type")));
      const QVariant data = content.value(QStringLiteral("data"));
      if (!type || !isChannelBytes(data)) continue;
      item.contents.push_back({data.toByteArray(), *type});
    }
  }
  return item;
}

std::vector<QUrl> SystemDropItem::parseUriList(const QString& text) {
  QString clean = text;
  clean.remove(QChar(0));
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  std::vector<QUrl> uris;
  for (const QString& raw : clean.split(lineBreak)) {
    const QString line = raw.trimmed();
    // Lines starting with # are comments in the text/uri-list format.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QUrl url(line, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) uris.push_back(url);
  }
  return uris;
}

SystemDropEvent SystemDropEvent::fromMap(const QVariantMap& map) {
  SystemDropEvent event;
  const auto phase = channelString(map.value(QStringLiteral("phase")));
  // A missing phase equals none of the three and so ends in the exception.
  if (phase == QLatin1String("hover"))
    event.phase = SystemDropPhase::hover;
  else if (phase == QLatin1String("exit"))
    event.phase = SystemDropPhase::exit;
  else if (phase == QLatin1String("drop"))
    event.phase = SystemDropPhase::drop;
  else
    throw std::invalid_argument("A drop event needs the phase hover, exit or drop");
  const auto x = channelNumber(map.value(QStringLiteral("x")));
  const auto y = channelNumber(map.value(QStringLiteral("y")));
  // Tests presence and not value, so a position of 0, 0 is accepted.
  if (!x || !y) throw std::invalid_argument("A drop event needs a position");
  event.position = QPointF(*x, *y);
  const QVariant items = map.value(QStringLiteral("items"));
  if (map.contains(QStringLiteral("items")) && !items.isNull()) {
    if (!isChannelList(items)) throw std::invalid_argument("A drop event's items must be a list");
    for (const QVariant& item : items.toList())
      if (isChannelMap(item)) event.items.push_back(SystemDropItem::fromMap(item.toMap()));
  }
  return event;
}

}  // namespace quillet
