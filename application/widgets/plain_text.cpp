/*
 * Keeps text literal where Qt would read a mnemonic or markup into it, and offers a label that
 * holds its full text apart from the shortened one on show, recomputing the latter whenever text,
 * width or font changes.
 */
#include <application/widgets/plain_text.h>

#include <QEvent>
#include <QFontMetrics>

namespace quillet {

QString literalMnemonicText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return QString();
  return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(plainToolTip(text));
  elide();
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const { return {1, fontMetrics().height()}; }

QSize ElidedLabel::sizeHint() const {
  // Measures the full text, not the shortened one, so the hint does not shrink with what is shown.
  return {fontMetrics().horizontalAdvance(full_) + contentsMargins().left() + contentsMargins().right(),
          fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
  const int room = std::max(1, contentsRect().width());
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
  // Setting the text can cause a new layout and another resize; the test stops that from
  // repeating.
  if (shown != text()) setText(shown);
}

}  // namespace quillet
