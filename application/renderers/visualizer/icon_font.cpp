#include <application/renderers/visualizer/icon_font.h>

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <map>
#include <tuple>

namespace quillet {

namespace {

constexpr auto installedFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

QString loadFamily() {
  const QString path = iconFontPath();
  const int id = QFontDatabase::addApplicationFont(path);
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) return families.first();
  }
  // Installed elsewhere but known to fontconfig.
  if (QFontDatabase::families().contains(QStringLiteral("Material Icons"))) return QStringLiteral("Material Icons");
  return {};
}

QPixmap letterBox(const QString& letter, bool filled, QColor tint, int size, qreal ratio) {
  QPixmap pixmap(int(size * ratio), int(size * ratio));
  pixmap.setDevicePixelRatio(ratio);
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
  painter.drawText(box, Qt::AlignCenter, letter.left(1).toUpper());
  return pixmap;
}

}  // namespace

QString iconFontPath() {
  const QByteArray overridden = qgetenv("QUILLET_ICON_FONT");
  return overridden.isEmpty() ? QString::fromLatin1(installedFont) : QString::fromLocal8Bit(overridden);
}

QString iconFontFamily() {
  static const QString family = loadFamily();
  return family;
}

QPixmap iconPixmap(const IconGlyph& glyph, bool filled, QColor tint, int size, const QString& fallbackLetter,
                   qreal pixelRatio) {
  const QString family = iconFontFamily();
  if (family.isEmpty()) return letterBox(fallbackLetter, filled, tint, size, pixelRatio);
  QPixmap pixmap(int(size * pixelRatio), int(size * pixelRatio));
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(family);
  font.setPixelSize(size);
  font.setStyleStrategy(QFont::NoFontMerging);
  painter.setFont(font);
  painter.setPen(tint);
  painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph.text(filled));
  return pixmap;
}

QIcon iconOf(const IconGlyph& glyph, QColor tint, int size, const QString& fallbackLetter) {
  // Every row of a listing asks for the same few icons; drawing the glyphs
  // again for each was most of what making a row cost. QIcon is shared, so
  // a remembered one costs a reference. GUI thread only, as pixmaps are.
  using Key = std::tuple<char32_t, char32_t, QRgb, int, QString>;
  static std::map<Key, QIcon> made;
  const Key key{glyph.light, glyph.filled, tint.rgba(), size, fallbackLetter.left(1)};
  if (const auto found = made.find(key); found != made.end()) return found->second;
  QIcon icon;
  icon.addPixmap(iconPixmap(glyph, false, tint, size, fallbackLetter), QIcon::Normal, QIcon::Off);
  icon.addPixmap(iconPixmap(glyph, true, tint, size, fallbackLetter), QIcon::Normal, QIcon::On);
  // Themes and sizes are few; a bound keeps a long session's tints in check.
  if (made.size() >= 1024) made.clear();
  made.emplace(key, icon);
  return icon;
}

}  // namespace quillet
