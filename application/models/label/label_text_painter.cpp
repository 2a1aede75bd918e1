/*
 * Lays out and paints multi-line styled text, with one QTextLayout for each stretch between line
 * feeds. setContent splits the text into paragraphs_ and carries over the layouts of unchanged
 * lines; layout then wraps them, stacks them and sets the overall size. The queries and draw only
 * read that geometry, so layout has to run after each setContent that changed something. A line
 * with placeholders gets its layout from a small QTextDocument instead. Offsets count in the whole
 * text outside, but from the paragraph's start inside a QTextLayout, hence the many additions and
 * subtractions of p.start.
 */
#include <application/models/label/label_text_painter.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Wider than any page; QTextLayout's fixed-point widths overflow near 2^25.
constexpr double kUnbounded = 1e6;

// Both ids lie in the ranges Qt leaves to applications. buildDocument stores a placeholder's size
// under the second, and resizeInlineObject reads it back.
constexpr int kPlaceholderObject = QTextFormat::UserObject + 1;
constexpr int kPlaceholderSize = QTextFormat::UserProperty + 1;

// Above the baseline: the placeholder's middle on the middle of the text.
double placeholderAscent(QSizeF size, const QFont& font) {
  const QFontMetricsF metrics(font, LabelTextPainter::layoutDevice());
  // With a height of 20, an ascent of 10 and a descent of 4 this is 10 + 3 = 13: the placeholder's
  // middle is 3 above the baseline, as is the text's.
  const double ascent = size.height() / 2 + (metrics.ascent() - metrics.descent()) / 2;
  // Keeps the descent, height less ascent, from going negative. A height of 2 in the same font
  // gives 4, cut to 2, so the box stands on the baseline.
  return std::clamp(ascent, 0.0, size.height());
}

// Gives each placeholder its room; the lines are laid out by the painter
// and the placeholders' content is drawn by its owner, so the rest is empty.
class PlaceholderDocumentLayout final : public QAbstractTextDocumentLayout {
 public:
  explicit PlaceholderDocumentLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {
    // The same device as for the plain lines, so that fonts measure alike in both kinds of
    // paragraph.
    setPaintDevice(LabelTextPainter::layoutDevice());
  }
  void draw(QPainter*, const PaintContext&) override {}
  int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override { return {}; }
  QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
  QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

 protected:
  void documentChanged(int, int, int) override {}
  // Qt calls this while layoutWith breaks the lines. The ascent comes from the same function as in
  // placeholderBoxes, so the room reserved here and the box reported there agree.
  void resizeInlineObject(QTextInlineObject item, int, const QTextFormat& format) override {
    const QSizeF size = format.property(kPlaceholderSize).toSizeF();
    const QFont font = format.toCharFormat().font().resolve(document()->defaultFont());
    const double ascent = placeholderAscent(size, font);
    item.setWidth(size.width());
    item.setAscent(ascent);
    item.setDescent(size.height() - ascent);
  }
  void positionInlineObject(QTextInlineObject, int, const QTextFormat&) override {}
  void drawInlineObject(QPainter*, const QRectF&, QTextInlineObject, int, const QTextFormat&) override {}
};

}  // namespace

bool LabelTextPainter::Content::operator==(const Content& other) const {
  return text == other.text && font == other.font && alignment == other.alignment && formats == other.formats &&
         placeholders == other.placeholders;
}

LabelTextPainter::LabelTextPainter() = default;
LabelTextPainter::~LabelTextPainter() = default;

QPaintDevice* LabelTextPainter::layoutDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch over 0.0254 m is 2834.6, rounded to 2835 dots per metre.
    image.setDotsPerMeterX(qRound(72 / 0.0254));
    image.setDotsPerMeterY(qRound(72 / 0.0254));
    return image;
  }();
  return &device;
}

void LabelTextPainter::setContent(Content content) {
  // The check for paragraphs lets the first call through even when the content equals the default
  // one; layout counts on that to build the single empty paragraph.
  if (!paragraphs_.empty() && content == content_) return;
  // Must be read before content_ is replaced. A layout holds its font, so a new font makes all the
  // old ones useless.
  const bool sameFont = content.font == content_.font && !paragraphs_.empty();
  content_ = std::move(content);
  // Lines whose text and formats are unchanged keep their layouts.
  QMultiHash<QString, Paragraph*> old;
  // previous owns the paragraphs that old points into, so it must stay alive and unresized until
  // the loop below is done.
  std::vector<Paragraph> previous = std::move(paragraphs_);
  if (sameFont)
    for (Paragraph& p : previous)
      if (p.ownLayout) old.insert(p.ownLayout->text(), &p);
  paragraphs_.clear();
  const QString& text = content_.text;
  int start = 0;
  // Runs at least once, so paragraphs_ is not empty afterwards. "a\n" gives two paragraphs, the
  // second with start 2 and length 0.
  while (true) {
    const qsizetype feed = text.indexOf(u'\n', start);
    const int end = feed < 0 ? int(text.size()) : int(feed);
    Paragraph p;
    p.start = start;
    p.length = end - start;
    for (const QTextLayout::FormatRange& range : content_.formats) {
      // Cuts the range to this line and makes it relative: a range over 3 to 9 in a line over 5 to
      // 8 becomes start 0, length 3.
      const int from = std::max(range.start, start), to = std::min(range.start + range.length, end);
      if (from < to) p.formats.push_back({from - start, to - from, range.format});
    }
    const QString line = text.mid(start, end - start);
    const bool holdsPlaceholder = std::any_of(content_.placeholders.begin(), content_.placeholders.end(),
                                              [&](const Placeholder& h) { return h.offset >= start && h.offset < end; });
    if (holdsPlaceholder) {
      buildDocument(p, line);
    } else {
      for (auto it = old.find(line); it != old.end() && it.key() == line; ++it) {
        // An equal line earlier in the text may have taken this layout already, leaving null. Two
        // equal lines thus never share one.
        if ((*it)->ownLayout && (*it)->formats == p.formats) {
          p.ownLayout = std::move((*it)->ownLayout);
          // The width and alignment travel along, so that layout can tell whether the lines inside
          // still fit.
          p.laidOutWidth = (*it)->laidOutWidth;
          p.laidOutAlignment = (*it)->laidOutAlignment;
          break;
        }
      }
      if (!p.ownLayout) {
        p.ownLayout = std::make_unique<QTextLayout>(line, content_.font, layoutDevice());
        p.ownLayout->setFormats(p.formats);
      }
      p.layout = p.ownLayout.get();
    }
    // Moving the paragraph keeps p.layout valid, since it points to a heap object owned by
    // ownLayout or by the document.
    paragraphs_.push_back(std::move(p));
    if (feed < 0) break;
    start = end + 1;
  }
  laidOut_ = false;
}

// Where ranges overlap the last one wins, as in buildDocument, so a placeholder is measured with
// the font it was inserted with.
QFont LabelTextPainter::fontAt(int offset) const {
  QTextCharFormat format;
  for (const QTextLayout::FormatRange& range : content_.formats)
    if (offset >= range.start && offset < range.start + range.length) format = range.format;
  return format.font().resolve(content_.font);
}

void LabelTextPainter::buildDocument(Paragraph& p, const QString& line) const {
  p.document = std::make_unique<QTextDocument>();
  // The document takes ownership of the layout object.
  p.document->setDocumentLayout(new PlaceholderDocumentLayout(p.document.get()));
  p.document->setDefaultFont(content_.font);
  p.document->setDocumentMargin(0);
  p.document->setUndoRedoEnabled(false);
  // Each character with its own format: the formats split the line anyway.
  QTextCursor cursor(p.document.get());
  auto formatAt = [&](int offset) {
    QTextCharFormat format;
    for (const QTextLayout::FormatRange& range : p.formats)
      if (offset >= range.start && offset < range.start + range.length) format = range.format;
    return format;
  };
  int from = 0;
  while (from < line.size()) {
    const int absolute = p.start + from;
    const auto placeholder = std::find_if(content_.placeholders.begin(), content_.placeholders.end(),
                                          [&](const Placeholder& h) { return h.offset == absolute; });
    // An object replacement character without a placeholder at its offset falls through and is
    // inserted as ordinary text.
    if (placeholder != content_.placeholders.end() && line.at(from) == QChar::ObjectReplacementCharacter) {
      QTextCharFormat object = formatAt(from);
      object.setObjectType(kPlaceholderObject);
      object.setProperty(kPlaceholderSize, placeholder->size);
      cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
      ++from;
      continue;
    }
    // Up to the next format boundary or placeholder.
    int to = from + 1;
    const QTextCharFormat format = formatAt(from);
    while (to < line.size() && line.at(to) != QChar::ObjectReplacementCharacter && formatAt(to) == format) ++to;
    // A document starts a block at these; one character for one keeps the offsets.
    QString piece = line.mid(from, to - from);
    piece.replace(QChar::ParagraphSeparator, u' ').replace(u'\r', u' ');
    cursor.insertText(piece, format);
    from = to;
  }
  // This layout belongs to the document's block, so it lives only as long as p.document.
  p.layout = p.document->firstBlock().layout();
}

// Breaks one paragraph into lines, stacked from 0 in its own frame; the paragraph's top is added
// by the readers. beginLayout discards earlier lines, so a layout can be run again at another
// width.
void LabelTextPainter::layoutWith(QTextLayout& layout, double lineWidth, Qt::Alignment alignment) {
  QTextOption option;
  option.setAlignment(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  while (true) {
    QTextLine line = layout.createLine();
    // Invalid once the text is used up. Empty text still gets one line, which gives a blank line
    // its height and the caret a place.
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
}

void LabelTextPainter::layout(double maxWidth) {
  if (paragraphs_.empty()) setContent(content_);
  // NaN, infinite and negative widths all mean no wrapping; 0 stays a real limit.
  const double limit = std::isfinite(maxWidth) && maxWidth >= 0 ? std::min(maxWidth, kUnbounded) : kUnbounded;
  if (laidOut_ && limit == laidOutWidth_) return;
  double widest = 0;
  for (Paragraph& p : paragraphs_) {
    // Measuring needs left-aligned lines at the full limit. Paragraphs already in that state are
    // skipped, which is where the layouts kept by setContent pay off.
    if (p.laidOutWidth != limit || p.laidOutAlignment != Qt::AlignLeft) {
      layoutWith(*p.layout, limit, Qt::AlignLeft);
      p.laidOutWidth = limit;
      p.laidOutAlignment = Qt::AlignLeft;
    }
    for (int i = 0; i < p.layout->lineCount(); ++i) widest = std::max(widest, p.layout->lineAt(i).naturalTextWidth());
  }
  width_ = hasText() ? std::min(widest, limit) : 0;
  // The other alignments place lines within the widest one.
  if (!content_.alignment.testFlag(Qt::AlignLeft) && width_ > 0) {
    // With a limit of 200 and a widest line of 80, centred lines are centred within 80. Such
    // alignments lay out every paragraph twice whenever this runs.
    for (Paragraph& p : paragraphs_) {
      layoutWith(*p.layout, width_, content_.alignment);
      // No limit equals -1, so the next run measures this paragraph afresh.
      p.laidOutWidth = -1;  // laid out at the label's width, not the limit
      p.laidOutAlignment = content_.alignment;
    }
  }
  double top = 0;
  for (Paragraph& p : paragraphs_) {
    // Tops are set anew for all paragraphs, kept layouts included, as a change in one moves those
    // below: heights 14 and 28 give tops 0 and 14 and a total of 42.
    p.top = top;
    top += p.layout->boundingRect().height();
  }
  height_ = hasText() ? top : 0;
  laidOut_ = true;
  laidOutWidth_ = limit;
}

// In "ab\ncd" offset 2, the line feed, belongs to the first paragraph and 3 to the second. Offsets
// past the end get the last one; paragraphs_ must not be empty.
const LabelTextPainter::Paragraph& LabelTextPainter::paragraphAt(int offset) const {
  for (const Paragraph& p : paragraphs_)
    if (offset <= p.start + p.length) return p;
  return paragraphs_.back();
}

int LabelTextPainter::offsetForPosition(QPointF position) const {
  if (paragraphs_.empty()) return 0;
  const Paragraph* found = &paragraphs_.front();
  for (const Paragraph& p : paragraphs_) {
    // Set before the test, so a point below everything ends on the last paragraph; the loop over
    // lines does the same.
    found = &p;
    if (position.y() < p.top + p.layout->boundingRect().height()) break;
  }
  const QTextLayout& layout = *found->layout;
  if (layout.lineCount() == 0) return found->start;
  QTextLine line = layout.lineAt(0);
  for (int i = 0; i < layout.lineCount(); ++i) {
    line = layout.lineAt(i);
    if (position.y() - found->top < line.y() + line.height()) break;
  }
  const int offset = line.xToCursor(position.x(), QTextLine::CursorBetweenCharacters);
  return std::clamp(found->start + offset, 0, int(content_.text.size()));
}

QRectF LabelTextPainter::caretRect(int offset) const {
  if (paragraphs_.empty()) return {};
  offset = std::clamp(offset, 0, int(content_.text.size()));
  const Paragraph& p = paragraphAt(offset);
  const QTextLayout& layout = *p.layout;
  if (layout.lineCount() == 0) return {};
  QTextLine line = layout.lineForTextPosition(offset - p.start);
  if (!line.isValid()) line = layout.lineAt(layout.lineCount() - 1);
  return QRectF(line.cursorToX(offset - p.start), p.top + line.y(), 0, line.height());
}

// The range excludes its end. In "ab\ncd" the range 1 to 4 gives a box for "b" and one for "c";
// the line feed itself and empty lines give none.
std::vector<QRectF> LabelTextPainter::boxesForRange(int start, int end) const {
  std::vector<QRectF> boxes;
  if (start >= end) return boxes;
  for (const Paragraph& p : paragraphs_) {
    for (int i = 0; i < p.layout->lineCount(); ++i) {
      const QTextLine line = p.layout->lineAt(i);
      const int lineStart = p.start + line.textStart();
      const int from = std::max(start, lineStart);
      const int to = std::min(end, lineStart + line.textLength());
      if (from >= to) continue;
      const double a = line.cursorToX(from - p.start), b = line.cursorToX(to - p.start);
      // In right-to-left runs the later offset lies further left, so the two edges are sorted.
      boxes.emplace_back(QPointF(std::min(a, b), p.top + line.y()),
                         QPointF(std::max(a, b), p.top + line.y() + line.height()));
    }
  }
  return boxes;
}

std::vector<LabelTextPainter::Line> LabelTextPainter::lines() const {
  std::vector<Line> out;
  if (!hasText()) return out;
  for (const Paragraph& p : paragraphs_) {
    for (int i = 0; i < p.layout->lineCount(); ++i) {
      const QTextLine line = p.layout->lineAt(i);
      Line entry;
      entry.start = p.start + line.textStart();
      entry.length = std::min(line.textLength(), p.length - line.textStart());
      entry.x = line.cursorToX(line.textStart());
      entry.top = p.top + line.y();
      entry.baseline = entry.top + line.ascent();
      entry.width = line.naturalTextWidth();
      out.push_back(entry);
    }
  }
  return out;
}

std::vector<QRectF> LabelTextPainter::placeholderBoxes() const {
  std::vector<QRectF> boxes;
  boxes.reserve(content_.placeholders.size());
  for (const Placeholder& h : content_.placeholders) {
    // Stays at the origin if no line is found, so the result still has one box per placeholder, in
    // matching order.
    QRectF box(QPointF(), h.size);
    if (!paragraphs_.empty()) {
      const Paragraph& p = paragraphAt(h.offset);
      const QTextLine line = p.layout->lineForTextPosition(h.offset - p.start);
      if (line.isValid()) {
        const double baseline = p.top + line.y() + line.ascent();
        box.moveTopLeft(QPointF(line.cursorToX(h.offset - p.start), baseline - placeholderAscent(h.size, fontAt(h.offset))));
      }
    }
    boxes.push_back(box);
  }
  return boxes;
}

void LabelTextPainter::draw(QPainter& painter, QPointF offset, const QRectF& clip) const {
  if (!hasText()) return;
  for (const Paragraph& p : paragraphs_) {
    const QPointF at = offset + QPointF(0, p.top);
    // Skips whole paragraphs cheaply; the clip passed to the layout then sorts out the lines of
    // those that remain.
    if (!clip.isEmpty() && !p.layout->boundingRect().translated(at).intersects(clip)) continue;
    p.layout->draw(&painter, at, {}, clip);
  }
}

}  // namespace quillet
