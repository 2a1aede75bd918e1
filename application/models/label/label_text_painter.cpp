#include <application/models/label/label_text_painter.h>

#include <QImage>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Wider than any page; QTextLayout's fixed-point widths overflow near 2^25.
constexpr double kUnbounded = 1e6;
// Stands for the empty line after a trailing line feed, which QTextLayout
// would not make; it has no width and lies past the label's text.
constexpr char16_t kLastLineMark = u'\u200B';

QString layoutText(const QString& text) {
  QString out = text;
  out.replace(u'\n', QChar::LineSeparator);
  if (out.endsWith(QChar::LineSeparator)) out += QChar(kLastLineMark);
  return out;
}

}  // namespace

bool LabelTextPainter::Content::operator==(const Content& other) const {
  return text == other.text && font == other.font && alignment == other.alignment && formats == other.formats;
}

LabelTextPainter::LabelTextPainter() = default;
LabelTextPainter::~LabelTextPainter() = default;

QPaintDevice* LabelTextPainter::layoutDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(72 / 0.0254));
    image.setDotsPerMeterY(qRound(72 / 0.0254));
    return image;
  }();
  return &device;
}

void LabelTextPainter::setContent(Content content) {
  if (layout_ && content == content_) return;
  content_ = std::move(content);
  layout_ = std::make_unique<QTextLayout>(layoutText(content_.text), content_.font, layoutDevice());
  layout_->setFormats(content_.formats);
  laidOut_ = false;
  laidOutWidth_ = -1;
}

void LabelTextPainter::layoutWith(double lineWidth, Qt::Alignment alignment) {
  QTextOption option;
  option.setAlignment(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  layout_->setTextOption(option);
  layout_->beginLayout();
  double y = 0;
  while (true) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout_->endLayout();
}

void LabelTextPainter::layout(double maxWidth) {
  if (!layout_) setContent(content_);
  const double limit = std::isfinite(maxWidth) && maxWidth >= 0 ? std::min(maxWidth, kUnbounded) : kUnbounded;
  if (laidOut_ && limit == laidOutWidth_) return;
  layoutWith(limit, Qt::AlignLeft);
  double widest = 0, height = 0;
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    widest = std::max(widest, line.naturalTextWidth());
    height += line.height();
  }
  width_ = std::min(widest, limit);
  // The other alignments place lines within the widest one.
  if (!content_.alignment.testFlag(Qt::AlignLeft) && width_ > 0) layoutWith(width_, content_.alignment);
  height_ = hasText() ? height : 0;
  if (!hasText()) width_ = 0;
  laidOut_ = true;
  laidOutWidth_ = limit;
}

int LabelTextPainter::offsetForPosition(QPointF position) const {
  if (!layout_ || layout_->lineCount() == 0) return 0;
  const int length = int(content_.text.size());
  QTextLine found = layout_->lineAt(0);
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    found = line;
    if (position.y() < line.y() + line.height()) break;
  }
  int offset = found.xToCursor(position.x(), QTextLine::CursorBetweenCharacters);
  // The caret never stands before the line feed that ends a line it shows on.
  const int lineEnd = found.textStart() + found.textLength();
  if (offset == lineEnd && offset > found.textStart() && offset <= length &&
      content_.text.at(offset - 1) == u'\n')
    --offset;
  return std::clamp(offset, 0, length);
}

QRectF LabelTextPainter::caretRect(int offset) const {
  if (!layout_ || layout_->lineCount() == 0) return {};
  offset = std::clamp(offset, 0, int(content_.text.size()));
  QTextLine line = layout_->lineForTextPosition(offset);
  // After a trailing line feed the caret stands on the empty last line.
  if (offset == content_.text.size() && content_.text.endsWith(u'\n')) line = layout_->lineAt(layout_->lineCount() - 1);
  if (!line.isValid()) line = layout_->lineAt(layout_->lineCount() - 1);
  const double x = line.cursorToX(offset);
  return QRectF(x, line.y(), 0, line.height());
}

std::vector<QRectF> LabelTextPainter::boxesForRange(int start, int end) const {
  std::vector<QRectF> boxes;
  if (!layout_ || start >= end) return boxes;
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    const int from = std::max(start, line.textStart());
    const int to = std::min(end, line.textStart() + line.textLength());
    if (from >= to) continue;
    const double a = line.cursorToX(from), b = line.cursorToX(to);
    boxes.emplace_back(QPointF(std::min(a, b), line.y()), QPointF(std::max(a, b), line.y() + line.height()));
  }
  return boxes;
}

std::vector<LabelTextPainter::Line> LabelTextPainter::lines() const {
  std::vector<Line> out;
  if (!layout_ || !hasText()) return out;
  const int length = int(content_.text.size());
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    Line entry;
    entry.start = std::min(line.textStart(), length);
    entry.length = std::min(line.textStart() + line.textLength(), length) - entry.start;
    entry.x = line.cursorToX(line.textStart());
    entry.top = line.y();
    entry.baseline = line.y() + line.ascent();
    entry.width = line.naturalTextWidth();
    out.push_back(entry);
  }
  return out;
}

void LabelTextPainter::draw(QPainter& painter, QPointF offset) const {
  if (!layout_ || !hasText()) return;
  layout_->draw(&painter, offset);
}

}  // namespace quillet
