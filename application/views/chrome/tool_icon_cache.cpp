#include <application/views/chrome/tool_icon_cache.h>

#include <quillet_api/models/tool/tool.h>

#include <QPainter>
#include <QPixmap>

namespace quillet {

namespace {

QPixmap drawGlyph(const QString& text, bool filled, QColor tint, int size) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(1, 1, size - 2, size - 2);
  painter.setPen(QPen(tint, 1.5));
  painter.setBrush(filled ? QBrush(tint) : Qt::NoBrush);
  painter.drawRoundedRect(box, size / 4.0, size / 4.0);
  QFont font = painter.font();
  font.setPixelSize(std::max(6, int(size * 0.55)));
  font.setBold(filled);
  painter.setFont(font);
  painter.setPen(filled ? QColor(Qt::white) : tint);
  painter.drawText(box, Qt::AlignCenter, text.left(1).toUpper());
  painter.end();
  return pixmap;
}

QString key(const QString& name, QColor tint, int size) {
  return name + QLatin1Char('|') + QString::number(tint.rgba(), 16) + QLatin1Char('|') + QString::number(size);
}

}  // namespace

QIcon ToolIconCache::named(const QString& name, QColor tint, int size) {
  const QString k = key(name, tint, size);
  auto found = icons_.constFind(k);
  if (found != icons_.constEnd()) return *found;
  QIcon icon;
  icon.addPixmap(drawGlyph(name, false, tint, size), QIcon::Normal, QIcon::Off);
  icon.addPixmap(drawGlyph(name, true, tint, size), QIcon::Normal, QIcon::On);
  return *icons_.insert(k, icon);
}

QIcon ToolIconCache::icon(const Tool& tool, QColor tint, int size) {
  const QString name = tool.displayIcon().isEmpty()
                           ? QString::fromUtf8(tool.typeValue().data(), qsizetype(tool.typeValue().size()))
                           : tool.displayIcon();
  return named(name, tint, size);
}

}  // namespace quillet
