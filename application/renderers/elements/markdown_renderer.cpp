/*
 * Turns a label's Markdown into one styled paragraph for the text renderer to lay out, then draws
 * its tables over lines kept blank for them. Parsed nodes pass through toParagraph, which gathers
 * spans, code marks and source offsets side by side; converted() keeps the result for the later
 * calls. Painting and SVG export both take table places from the laid-out text, so the base class
 * must have done its layout before tableRects can find anything. The rectangle is widened for
 * tables after setup and area changes, and again before each paint or export. With a context
 * present the raw source is the paragraph, and the table steps fall away.
 */
#include <application/renderers/elements/markdown_renderer.h>

#include <application/models/label/label_layouter.h>
#include <application/renderers/elements/markdown_parser.h>
#include <application/renderers/elements/span_style.h>
#include <application/renderers/elements/table_renderer.h>
#include <application/renderers/svg_writer.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/table/table_element.h>
#include <vireo_core/color/color_helper.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Tags whose text ends its line.
bool markdownTagEndsLine(const QString& tag) {
  // The match is exact. A tag not listed, such as "ul" or "strong", adds no line feed of its own,
  // while "br" yields just the line feed.
  static const QStringList blocks{"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "br", "li"};
  return blocks.contains(tag);
}

// A span style named after the tag wins over the span part of a paragraph style of that name. With
// neither, the result is empty and the caller goes on with the inherited style.
std::optional<DefinedSpanProperty> markdownTagStyle(const std::optional<TextStyleSheet>& sheet, const QString& tag) {
  if (!sheet) return std::nullopt;
  if (auto span = sheet->getSpanProperty(tag)) return span;
  if (auto paragraph = sheet->getParagraphProperty(tag)) return paragraph->span();
  return std::nullopt;
}

SpanProperty markdownSpanProperty(const std::optional<DefinedSpanProperty>& property) {
  if (property) return SpanProperty(*property);
  return SpanProperty(UndefinedSpanProperty());
}

// What stands before a list item's text: its indent, then its check box,
// number or bullet.
QString markdownItemMarker(const MarkdownNode& item) {
  // A task's check box takes the place of its number or bullet: a checked item at depth 1 of an
  // ordered list gets four spaces and the ticked box. A negative depth counts as 0.
  const QString indent(4 * std::max(item.depth, 0), u' ');
  if (item.task) return indent + (item.checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 "));
  if (item.list == QStringLiteral("ol")) return indent + QString::number(item.number) + QStringLiteral(". ");
  return indent + QStringLiteral("\u2022 ");
}

// What stands at the start of each line of a quote, so it reads set in.
const QString kMarkdownQuoteIndent = QStringLiteral("    ");

// The spans of converted Markdown, which of them are code, and where each
// begins in the source (-1: made by the conversion, as a bullet).
struct MarkdownSpans {
  // The three lists are parallel: index i means the same span in each. Add through push so that
  // they stay equally long.
  std::vector<InlineSpan> spans;
  std::vector<bool> code;
  std::vector<int> source;
  void push(InlineSpan span, bool isCode, int sourceOffset = -1) {
    spans.push_back(std::move(span));
    code.push_back(isCode);
    source.push_back(sourceOffset);
  }
};

// Each line of the spans from `first` on that holds anything begins with
// the quote's indent.
void indentMarkdownQuote(MarkdownSpans& all, std::size_t first) {
  // The spans before `first` are copied unchanged and the rest are pushed anew, since the added
  // indents shift every later index. For nested quotes the inner one runs first and the outer then
  // indents its lines again, giving eight spaces.
  MarkdownSpans out;
  out.spans.assign(all.spans.begin(), all.spans.begin() + std::ptrdiff_t(first));
  out.code.assign(all.code.begin(), all.code.begin() + std::ptrdiff_t(first));
  out.source.assign(all.source.begin(), all.source.begin() + std::ptrdiff_t(first));
  bool lineStart = true;
  // lineStart tells whether the previous piece ended a line, so it is read before this piece
  // updates it. A piece beginning with a line feed at that point is an empty line and gets no
  // indent. The indent itself is pushed with source -1, as text the conversion made.
  auto push = [&](InlineSpan span, bool code, int sourceOffset) {
    if (lineStart && !span.text().startsWith(u'\n'))
      out.push(TextSpan({.text = kMarkdownQuoteIndent, .property = UndefinedSpanProperty()}), false);
    lineStart = span.text().endsWith(u'\n');
    out.push(std::move(span), code, sourceOffset);
  };
  for (std::size_t i = first; i < all.spans.size(); ++i) {
    const InlineSpan& span = all.spans[i];
    const TextSpan* text = span.as<TextSpan>();
    // A span that isn't plain text, such as a formula, can't be cut and goes through whole. Empty
    // spans are dropped here.
    if (!text || span.length() == 0) {
      if (span.length() > 0) push(span, all.code[i], all.source[i]);
      continue;
    }
    // Cut after each line feed, so every line gets its indent.
    const QString& whole = text->text();
    for (qsizetype from = 0; from < whole.size();) {
      const qsizetype feed = whole.indexOf(u'\n', from);
      const qsizetype to = feed < 0 ? whole.size() : feed + 1;
      // Each cut piece keeps its own place in the source: "ab\ncd" beginning at 10 becomes "ab\n"
      // at 10 and "cd" at 13. Made text stays at -1, with nothing added to it.
      push(text->withText(whole.mid(from, to - from)), all.code[i], all.source[i] < 0 ? -1 : all.source[i] + int(from));
      from = to;
    }
  }
  all = std::move(out);
}

// A tag's style holds for its text and, where they set nothing else, for
// the elements inside it: bold in a quote stays muted, a link in a heading
// keeps the heading's size.
void appendMarkdownSpans(const MarkdownNode& node, const std::optional<TextStyleSheet>& sheet,
                         const std::optional<DefinedSpanProperty>& inherited, bool inCode, MarkdownSpans& out) {
  if (!node.isElement()) {
    out.push(TextSpan({.text = node.text, .property = markdownSpanProperty(inherited)}), inCode, node.sourceOffset);
    return;
  }
  const std::optional<DefinedSpanProperty> own = markdownTagStyle(sheet, node.tag);
  // With both styles present, the tag's own is filled from the inherited one; with one, that one
  // is used; with none, the span stays undefined.
  const std::optional<DefinedSpanProperty> style =
      own && inherited ? SpanStyle::filledFrom(*own, *inherited) : own ? own : inherited;
  // A formula becomes a single span from its whole TeX text. Its children aren't visited, so they
  // don't also appear as plain text.
  if (node.tag == QStringLiteral("math")) {
    out.push(MathTextSpan({.text = node.textContent(), .property = markdownSpanProperty(style)}), false);
    return;
  }
  if (node.tag == QStringLiteral("li"))
    out.push(TextSpan({.text = markdownItemMarker(node), .property = markdownSpanProperty(style)}), false);
  const std::size_t first = out.spans.size();
  // Once inside code, everything deeper stays marked as code, whatever its own tag.
  const bool code = inCode || node.tag == QStringLiteral("code");
  for (const MarkdownNode& child : node.children) appendMarkdownSpans(child, sheet, style, code, out);
  if (node.tag == QStringLiteral("blockquote")) indentMarkdownQuote(out, first);
  if (markdownTagEndsLine(node.tag))
    out.push(TextSpan({.text = QStringLiteral("\n"), .property = UndefinedSpanProperty()}), false);
}

void collectMarkdownRows(const MarkdownNode& node, bool header, MarkdownTableData& table) {
  if (!node.isElement()) return;
  // The flag travels down by value, so it holds for the rows below a "thead" and not for the
  // siblings after it.
  header = header || node.tag == QStringLiteral("thead");
  if (node.tag == QStringLiteral("tr")) {
    std::vector<QString> cells;
    bool headerCell = false;
    for (const MarkdownNode& child : node.children) {
      if (child.tag != QStringLiteral("th") && child.tag != QStringLiteral("td")) continue;
      headerCell = headerCell || child.tag == QStringLiteral("th");
      // An empty cell is kept as an empty string, so the cells after it stay in their columns.
      cells.push_back(child.textContent().trimmed());
    }
    if (cells.empty()) return;
    table.rows.push_back(std::move(cells));
    // A row counts as a header once, either for standing in a "thead" or for holding at least one
    // "th". Drawing uses this as a count from the top: the first headerRows rows are bold.
    if (header || headerCell) ++table.headerRows;
    return;
  }
  for (const MarkdownNode& child : node.children) collectMarkdownRows(child, header, table);
}

int markdownSpansLength(const std::vector<InlineSpan>& spans, std::size_t from) {
  int length = 0;
  for (std::size_t i = from; i < spans.size(); ++i) length += int(spans[i].length());
  return length;
}

}  // namespace

int MarkdownTableData::columns() const {
  std::size_t widest = 0;
  for (const auto& row : rows) widest = std::max(widest, row.size());
  return int(widest);
}

MarkdownTableData MarkdownConversion::tableData(const MarkdownNode& table) {
  MarkdownTableData data;
  collectMarkdownRows(table, false, data);
  return data;
}

TextParagraph MarkdownConversion::toParagraph(const std::vector<MarkdownNode>& nodes,
                                              const std::optional<TextStyleSheet>& sheet,
                                              std::vector<MarkdownRenderer::TableLayout>* tables,
                                              std::vector<bool>* codeSpans, std::vector<int>* sourceOffsets) {
  // The paragraph's own style comes from the sheet's "p" entry alone, as there is one paragraph
  // for all blocks. Headings and quotes differ just in their spans.
  ParagraphProperty property = UndefinedParagraphProperty();
  if (sheet)
    if (auto p = sheet->getParagraphProperty(QStringLiteral("p"))) property = *p;
  if (tables) tables->clear();
  MarkdownSpans spans;
  int offset = 0;
  for (const MarkdownNode& node : nodes) {
    const std::size_t first = spans.spans.size();
    // Without a list to fill, a table goes through the other branch and its cell texts join the
    // paragraph as ordinary text.
    if (tables && node.tag == QStringLiteral("table")) {
      MarkdownTableData data = tableData(node);
      // A table without cells pushes no span, so skipping it leaves the running offset right.
      if (data.rows.empty() || data.columns() == 0) continue;
      QString blanks;
      // Each row takes exactly two characters, a space and a line feed, so row j begins 2 * j
      // after the table's offset. tableRects counts on this; change both together.
      for (std::size_t r = 0; r < data.rows.size(); ++r) blanks += QStringLiteral(" \n");
      // The offset is the length of the text before the table. After a heading "Hi" with its line
      // feed it is 3, and a table of three rows moves what follows to 9.
      tables->push_back({std::move(data), offset});
      spans.push(TextSpan({.text = blanks, .property = DefinedSpanProperty({.size = 24.0})}), false);
    } else {
      appendMarkdownSpans(node, sheet, std::nullopt, false, spans);
    }
    offset += markdownSpansLength(spans.spans, first);
  }
  if (codeSpans) *codeSpans = std::move(spans.code);
  if (sourceOffsets) *sourceOffsets = std::move(spans.source);
  return TextParagraph({.property = property, .textSpans = List<InlineSpan>(std::move(spans.spans))});
}

// The base is built before context_, so the text painter is read from the context before the
// context is moved away.
MarkdownRenderer::MarkdownRenderer(MarkdownElement element, std::optional<QString> layer,
                                   std::optional<MarkdownContext> context)
    : GenericTextRenderer(std::move(element), std::move(layer), context ? context->textPainter : nullptr),
      context_(std::move(context)) {}

// The conversion runs on the first call and is kept in converted_, so the returned reference stays
// good as long as this renderer lives.
const MarkdownRenderer::Converted& MarkdownRenderer::converted() const {
  if (!converted_) {
    Converted made;
    // Tables, code marks and source offsets stay empty here. So no table is drawn, no span counts
    // as code, and sourceOffset takes paragraph offsets as source offsets.
    if (context_) {
      // While editing, the source is the text.
      made.paragraph = TextParagraph(
          {.textSpans = List<InlineSpan>({TextSpan({.text = element().text(), .property = UndefinedSpanProperty()})})});
    } else {
      std::optional<TextStyleSheet> sheet;
      if (const auto& item = element().styleSheet()) sheet = item->item();
      made.paragraph =
          MarkdownConversion::toParagraph(parseMarkdown(element().text()), sheet, &made.tables, &made.code, &made.source);
    }
    converted_ = std::move(made);
  }
  return *converted_;
}

TextParagraph MarkdownRenderer::paragraph() const { return converted().paragraph; }

int MarkdownRenderer::sourceOffset(int paragraphOffset) const {
  const Converted& c = converted();
  const int length = int(element().text().size());
  // There are no pieces while editing, or when the conversion made no span; the offset is then
  // just kept within the source.
  if (c.source.empty()) return std::clamp(paragraphOffset, 0, length);
  // In a piece of the source's own text: the same place there (between two
  // pieces, at the start of the later); in text the conversion made (a
  // bullet, a line end), the end of the piece just before it, else the
  // nearest piece after it, else the end of the last one before.
  const List<InlineSpan>& spans = c.paragraph.textSpans();
  int start = 0;
  std::optional<int> ending, after, before;
  for (std::size_t i = 0; i < spans.size() && i < c.source.size(); ++i) {
    const int end = start + int(spans[i].length());
    if (c.source[i] >= 0) {
      // The end is excluded, so an offset on the border of two pieces falls to the later. With
      // "ab" at 2 and " c" at 6 in "**ab** c", offset 1 gives 3 and offset 2 gives 6. Offset 4,
      // where the made line feed starts, gives 8 through `ending`.
      if (paragraphOffset >= start && paragraphOffset < end)
        return std::clamp(c.source[i] + paragraphOffset - start, 0, length);
      const int sourceEnd = c.source[i] + int(spans[i].length());
      if (paragraphOffset == end) ending = sourceEnd;
      // The first later piece is kept, while `before` is overwritten until it holds the last
      // earlier one; both are thus the nearest.
      if (start > paragraphOffset && !after) after = c.source[i];
      if (end < paragraphOffset) before = sourceEnd;
    }
    start = end;
  }
  return std::clamp(ending.value_or(after.value_or(before.value_or(0))), 0, length);
}

bool MarkdownRenderer::isCodeSpan(std::size_t index) const {
  const std::vector<bool>& code = converted().code;
  // The bounds check also covers editing, when the list is empty.
  return index < code.size() && code[index];
}

const std::vector<MarkdownRenderer::TableLayout>& MarkdownRenderer::tableLayouts() const { return converted().tables; }

double MarkdownRenderer::tableWidth(const MarkdownTableData& table) const {
  // Three columns at scale 2 want 3 * 120 * 2 = 720, cut down to the label's greatest width if
  // that is finite.
  const double wanted = table.columns() * kColumnWidth * element().scale();
  const double limit = LabelElementLayouter::getMaxWidth(LabelElement(element()), area());
  return std::isfinite(limit) ? std::min(wanted, limit) : wanted;
}

void MarkdownRenderer::updateTableRectWidth() {
  const auto& tables = tableLayouts();
  if (tables.empty() || !rect()) return;
  // The width only grows from what the layout gave, so repeated calls change nothing more.
  double width = rect()->width();
  for (const TableLayout& t : tables) width = std::max(width, tableWidth(t.table));
  setRectWidth(width);
}

std::vector<MarkdownRenderer::TableRect> MarkdownRenderer::tableRects() const {
  std::vector<TableRect> out;
  // Before there is a painter and a rectangle, no table has a place and the list is empty.
  if (!painter() || !rect()) return out;
  const QPointF o = textOffset();
  for (const TableLayout& t : tableLayouts()) {
    // The table's lines as laid out; a formula before it is one character there.
    const int start = painterOffset(t.textOffset);
    std::vector<QRectF> boxes;
    for (std::size_t j = 0; j < t.table.rows.size(); ++j) {
      // Asks for the box of the row's space alone, leaving out the line feed: with start 3, row 2
      // is at 7.
      const int at = start + 2 * int(j);
      auto found = painter()->boxesForRange(at, at + 1);
      boxes.insert(boxes.end(), found.begin(), found.end());
    }
    if (boxes.empty()) continue;
    // The table spans the full width of the label's rectangle, from the top of its first blank
    // line to the bottom of its last.
    out.push_back({QRectF(QPointF(o.x(), o.y() + boxes.front().top()),
                          QPointF(o.x() + rect()->width(), o.y() + boxes.back().bottom())),
                   t.table});
  }
  return out;
}

QCoro::Task<> MarkdownRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  auto base = GenericTextRenderer::setup(std::move(document), assets, std::move(page));
  co_await base;
  // Must follow the awaited base setup, as it does nothing while rect() is empty.
  updateTableRectWidth();
}

bool MarkdownRenderer::onAreaUpdate(const std::optional<Area>& area) {
  GenericTextRenderer::onAreaUpdate(area);
  // tableWidth depends on the area, so the width is worked out anew after the base has taken the
  // new one.
  updateTableRectWidth();
  return true;
}

// The column count is that of the longest row; shorter rows leave their last cells without text.
// The border grows with the label's scale.
TableElement MarkdownRenderer::tableElement(const TableRect& r) const {
  return TableElement({.firstPosition = r.rect.topLeft(),
                       .secondPosition = r.rect.bottomRight(),
                       .rows = std::int64_t(r.table.rows.size()),
                       .columns = r.table.columns(),
                       .border = TableBorderProperty({.width = element().scale(),
                                                      .color = element().foreground(),
                                                      .strokeStyle = StrokeStyle::solid,
                                                      .dashMultiplier = 1,
                                                      .gapMultiplier = 1})});
}

void MarkdownRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                             const ColorScheme* colors) {
  // The width is settled before the base paints, so text and tables use the same rectangle.
  updateTableRectWidth();
  GenericTextRenderer::build(painter, viewSize, camera, colors);
  if (context_) return;
  for (const TableRect& r : tableRects()) {
    TableRenderer table(tableElement(r));
    table.build(painter, viewSize, camera, colors);
    paintTableText(painter, table, r.table);
  }
}

void MarkdownRenderer::paintTableText(QPainter& painter, const TableRenderer& renderer,
                                      const MarkdownTableData& table) const {
  const double scale = element().scale();
  const double inset = 4 * scale;
  QFont font;
  const std::optional<TextStyleSheetItem>& item = element().styleSheet();
  const QString family = item ? item->item().fontFamily() : QStringLiteral("Roboto");
  font.setFamily(family);
  // Qt wants a point size above zero, hence the lower bound for a scale at or near 0.
  font.setPointSizeF(std::max(12 * scale, 0.01));
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    font.setWeight(int(i) < table.headerRows ? QFont::Bold : QFont::Normal);
    for (std::size_t j = 0; j < table.rows[i].size(); ++j) {
      const QRectF cell =
          renderer.cellRect(std::int64_t(i), std::int64_t(j)).adjusted(inset, inset, -inset, -inset);
      // Written as a negated comparison so that NaN sizes are skipped too, along with cells that
      // the inset on both sides uses up.
      if (!(cell.width() > 0) || !(cell.height() > 0)) continue;
      // Measuring on the same device as the layout below makes the elided text fit the line it is
      // set in. Cell text never wraps; what is too wide ends in an ellipsis.
      const QFontMetricsF metrics(font, LabelTextPainter::layoutDevice());
      const QString text = metrics.elidedText(table.rows[i][j], Qt::ElideRight, cell.width());
      QTextLayout layout(text, font, LabelTextPainter::layoutDevice());
      layout.beginLayout();
      QTextLine line = layout.createLine();
      if (line.isValid()) line.setLineWidth(cell.width());
      layout.endLayout();
      if (!line.isValid()) continue;
      // The clip and pen hold for one cell. Intersecting keeps the clip already set on the painter
      // in force.
      painter.save();
      painter.setClipRect(cell, Qt::IntersectClip);
      painter.setPen(ColorHelper::toColor(element().foreground()));
      layout.draw(&painter, QPointF(cell.left(), cell.center().y() - line.height() / 2));
      painter.restore();
    }
  }
}

void MarkdownRenderer::buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const {
  // The width tables want holds for the export too, also when no paint came first.
  const_cast<MarkdownRenderer*>(this)->updateTableRectWidth();
  GenericTextRenderer::buildSvg(xml, document, viewport);
  if (context_) return;
  XmlElement* svg = xml.firstChild(QStringLiteral("svg"));
  if (!svg) return;
  const double scale = element().scale();
  const SRGBColor foreground = element().foreground();
  for (const TableRect& r : tableRects()) {
    TableRenderer table(tableElement(r));
    table.buildSvg(xml, document, viewport);
    for (std::size_t i = 0; i < r.table.rows.size(); ++i) {
      for (std::size_t j = 0; j < r.table.rows[i].size(); ++j) {
        const QRectF cell = table.cellRect(std::int64_t(i), std::int64_t(j))
                                .adjusted(4 * scale, 4 * scale, -4 * scale, -4 * scale);
        // The y is the cell's centre and the "middle" baseline does the centring, so no font
        // metrics are needed. Text is written in full, without eliding. The colour's alpha goes
        // apart from the fill, scaled to 0 to 1: an alpha of 51 gives 0.2.
        XmlElement* text = XmlHelper::createElement(
            *svg, QStringLiteral("text"),
            {{QStringLiteral("x"), svgNumber(cell.left())},
             {QStringLiteral("y"), svgNumber(cell.center().y())},
             {QStringLiteral("fill"), foreground.toHexString().left(7)},
             {QStringLiteral("fill-opacity"), svgNumber(foreground.a() / 255.0)},
             {QStringLiteral("font-size"), svgNumber(12 * scale)},
             {QStringLiteral("font-weight"), int(i) < r.table.headerRows ? QStringLiteral("bold") : QStringLiteral("normal")},
             {QStringLiteral("dominant-baseline"), QStringLiteral("middle")}});
        if (!r.table.rows[i][j].isEmpty()) text->setText(r.table.rows[i][j]);
      }
    }
  }
}

std::shared_ptr<RendererBase> MarkdownRenderer::transformElement(QPointF position, double rotation, double scaleX,
                                                                 double scaleY, double shear, double) const {
  // A label has one scale, so the larger factor counts: 1.5 and 2 give 2. NaN is tested first
  // because std::max(2, NaN) returns 2 while std::max(NaN, 2) returns NaN; this way either one
  // gives NaN.
  const double factor = std::isnan(scaleX) || std::isnan(scaleY) ? std::nan("") : std::max(scaleX, scaleY);
  MarkdownElement moved =
      element().withPosition(position).withRotation(rotation).withShear(shear).withScale(element().scale() * factor);
  // The result is a new renderer with its own, still empty conversion. Passing the context on
  // keeps a label that is being edited in its source form.
  return std::make_shared<MarkdownRenderer>(std::move(moved), layer(), context_);
}

}  // namespace quillet
