#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace quillet {

// The laid-out text of one label: styled runs in one paragraph, wrapped at a
// width and aligned within the widest line. Positions are in the label's own
// frame, top-left at the origin, in document units. Line feeds break lines
// and keep their offset, so offsets here are offsets in the label's text.
// One painter travels through every state of one label being edited, so it
// is shared and laid out in place; UI thread only. Each line (up to a line
// feed) is a layout of its own, kept while its text and formats stay, so a
// key costs the layout of its line, not of the whole label.
// Placeholders reserve room in a line for something the painter does not
// draw itself (a formula): each stands at an object replacement character
// of the text, centred on the middle of the text around it.
class LabelTextPainter {
 public:
  struct Placeholder {
    int offset = 0;
    QSizeF size;
    bool operator==(const Placeholder&) const = default;
  };
  struct Content {
    QString text;
    QFont font;
    QList<QTextLayout::FormatRange> formats;
    Qt::Alignment alignment = Qt::AlignLeft;
    // In text order, each at a U+FFFC of the text.
    std::vector<Placeholder> placeholders;
    bool operator==(const Content& other) const;
  };

  LabelTextPainter();
  ~LabelTextPainter();
  LabelTextPainter(const LabelTextPainter&) = delete;
  LabelTextPainter& operator=(const LabelTextPainter&) = delete;

  // Takes new content; the layout is kept when nothing changed.
  void setContent(Content content);
  const Content& content() const { return content_; }
  const QString& text() const { return content_.text; }
  bool hasText() const { return !content_.text.isEmpty(); }

  // Wraps at maxWidth (infinite: never); again only when something changed.
  void layout(double maxWidth);
  bool isLaidOut() const { return laidOut_; }
  // The widest line (at most the wrap width), and the height of all lines;
  // both 0 without text.
  double width() const { return width_; }
  double height() const { return height_; }

  // The offset nearest to a point.
  int offsetForPosition(QPointF position) const;
  // The caret at an offset: its top, and the height of its line.
  QRectF caretRect(int offset) const;
  // One box per line the range covers.
  std::vector<QRectF> boxesForRange(int start, int end) const;

  struct Line {
    int start = 0;
    int length = 0;
    double x = 0;
    double top = 0;
    double baseline = 0;
    double width = 0;
  };
  std::vector<Line> lines() const;

  // The room of each placeholder, in the order of the content's list.
  std::vector<QRectF> placeholderBoxes() const;

  // Lines outside clip (in the QPainter's coordinates; empty: none) are skipped.
  void draw(QPainter& painter, QPointF offset, const QRectF& clip = QRectF()) const;

  // Points are pixels on this device, so font sizes are document units.
  static QPaintDevice* layoutDevice();

 private:
  struct Paragraph {
    int start = 0;
    int length = 0;
    QList<QTextLayout::FormatRange> formats;
    // A line with placeholders is laid out as a one-block document, which
    // gives its objects their room; other lines have a layout of their own.
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<QTextLayout> ownLayout;
    QTextLayout* layout = nullptr;
    double laidOutWidth = -1;
    Qt::Alignment laidOutAlignment;
    double top = 0;
  };
  static void layoutWith(QTextLayout& layout, double lineWidth, Qt::Alignment alignment);
  void buildDocument(Paragraph& paragraph, const QString& line) const;
  QFont fontAt(int offset) const;
  // The paragraph holding an offset (a line feed belongs to the one it ends).
  const Paragraph& paragraphAt(int offset) const;

  Content content_;
  std::vector<Paragraph> paragraphs_;
  bool laidOut_ = false;
  double laidOutWidth_ = -1;
  double width_ = 0;
  double height_ = 0;
};

using LabelTextPainterPtr = std::shared_ptr<LabelTextPainter>;

}  // namespace quillet
