/*
 * Shows a Markdown element as one laid-out text with tables drawn over it. The parsed nodes become
 * a TextParagraph in which a top-level table is only a run of blank lines, and the table's cells
 * and text offset are kept beside it. After layout, tableRects finds those blank lines again, and
 * build and buildSvg put a grid and the cell texts there. The conversion is made once and kept in
 * converted_. With a context the element is being edited, and the raw source is shown with no
 * tables.
 */
#include <application/renderers/elements/markdown_renderer.h>

#include <application/models/label/label_layouter.h>
#include <application/renderers/elements/markdown_parser.h>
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
  // An item of a loose list ends two lines, one for its "p" and one for the "li" itself.
  static const QStringList blocks{"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "br", "li"};
  return blocks.contains(tag);
}

// A span style with the tag's name wins over a paragraph style of that name. With neither,
// markdownSpanProperty turns the empty result into an undefined property.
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
  // The task test comes before the list type, so a task in an ordered list shows its box and no
  // number. Item 3 of an ordered list at depth 1 gives four spaces and "3. ".
  const QString indent(4 * std::max(item.depth, 0), u' ');
  if (item.task) return indent + (item.checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 "));
  if (item.list == QStringLiteral("ol")) return indent + QString::number(item.number) + QStringLiteral(". ");
  return indent + QStringLiteral("\u2022 ");
}

// Walks the tree depth first and adds its texts to out in reading order. The inherited style is
// used by text nodes alone: an element looks up its own style and passes that on, even when it is
// empty. In bold text holding inline code, the code therefore gets the "code" style without the
// bold one.
void appendMarkdownSpans(const MarkdownNode& node, const std::optional<TextStyleSheet>& sheet,
                 const std::optional<DefinedSpanProperty>& inherited, std::vector<InlineSpan>& out) {
  if (!node.isElement()) {
    out.push_back(TextSpan({.text = node.text, .property = markdownSpanProperty(inherited)}));
    return;
  }
  const std::optional<DefinedSpanProperty> style = markdownTagStyle(sheet, node.tag);
  if (node.tag == QStringLiteral("math")) {
    out.push_back(MathTextSpan({.text = node.textContent(), .property = markdownSpanProperty(style)}));
    return;
  }
  if (node.tag == QStringLiteral("li"))
    out.push_back(TextSpan({.text = markdownItemMarker(node), .property = markdownSpanProperty(style)}));
  // A tag's style holds for its own text only, not for nested elements.
  for (const MarkdownNode& child : node.children) appendMarkdownSpans(child, sheet, style, out);
  if (markdownTagEndsLine(node.tag)) out.push_back(TextSpan({.text = QStringLiteral("\n"), .property = UndefinedSpanProperty()}));
}

// Gathers the rows below a node in document order. The header flag passes down from "thead", and a
// row with a "th" cell counts as a header row as well. Since headerRows is only a count and
// painting makes the first rows bold, header rows have to come first, as the parser puts them.
void collectMarkdownRows(const MarkdownNode& node, bool header, MarkdownTableData& table) {
  if (!node.isElement()) return;
  header = header || node.tag == QStringLiteral("thead");
  if (node.tag == QStringLiteral("tr")) {
    std::vector<QString> cells;
    bool headerCell = false;
    for (const MarkdownNode& child : node.children) {
      if (child.tag != QStringLiteral("th") && child.tag != QStringLiteral("td")) continue;
      headerCell = headerCell || child.tag == QStringLiteral("th");
      cells.push_back(child.textContent().trimmed());
    }
    // A row without cells is dropped before it can count as a header row.
    if (cells.empty()) return;
    table.rows.push_back(std::move(cells));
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
  // Rows may differ in length, so the widest one sets the column count; without rows it is 0.
  for (const auto& row : rows) widest = std::max(widest, row.size());
  return int(widest);
}

MarkdownTableData MarkdownConversion::tableData(const MarkdownNode& table) {
  MarkdownTableData data;
  collectMarkdownRows(table, false, data);
  return data;
}

// Keeps a running text offset so that each table knows where its blank lines begin. A paragraph
// "ab" adds "ab" and a line feed, so a table after it starts at 3; with two rows it adds four
// characters, and the next text starts at 7. When tables is null, a table goes through
// appendMarkdownSpans as ordinary text.
TextParagraph MarkdownConversion::toParagraph(const std::vector<MarkdownNode>& nodes,
                                              const std::optional<TextStyleSheet>& sheet,
                                              std::vector<MarkdownRenderer::TableLayout>* tables) {
  ParagraphProperty property = UndefinedParagraphProperty();
  if (sheet)
    if (auto p = sheet->getParagraphProperty(QStringLiteral("p"))) property = *p;
  if (tables) tables->clear();
  std::vector<InlineSpan> spans;
  int offset = 0;
  for (const MarkdownNode& node : nodes) {
    const std::size_t first = spans.size();
    if (tables && node.tag == QStringLiteral("table")) {
      MarkdownTableData data = tableData(node);
      if (data.rows.empty() || data.columns() == 0) continue;
      QString blanks;
      // One space and one line feed for each row. tableRects counts on these two characters, so a
      // change here needs one there.
      for (std::size_t r = 0; r < data.rows.size(); ++r) blanks += QStringLiteral(" \n");
      tables->push_back({std::move(data), offset});
      // The blank lines get a fixed text size, so the room kept for a row doesn't depend on the
      // style sheet.
      spans.push_back(TextSpan({.text = blanks, .property = DefinedSpanProperty({.size = 24.0})}));
    } else {
      appendMarkdownSpans(node, sheet, std::nullopt, spans);
    }
    // Added after the table was recorded, so the stored offset is that of the table's first line.
    offset += markdownSpansLength(spans, first);
  }
  return TextParagraph({.property = property, .textSpans = List<InlineSpan>(std::move(spans))});
}

// The base is initialised before context_, so it reads the text painter from context before that
// is moved away.
MarkdownRenderer::MarkdownRenderer(MarkdownElement element, std::optional<QString> layer,
                                   std::optional<MarkdownContext> context)
    : GenericTextRenderer(std::move(element), std::move(layer), context ? context->textPainter : nullptr),
      context_(std::move(context)) {}

// Converts on the first call and returns a reference to the stored result, which paragraph() and
// tableLayouts() share. That keeps the table offsets in step with the text they were counted in.
// While editing, the list of tables stays empty.
const MarkdownRenderer::Converted& MarkdownRenderer::converted() const {
  if (!converted_) {
    Converted made;
    if (context_) {
      // While editing, the source is the text.
      made.paragraph = TextParagraph(
          {.textSpans = List<InlineSpan>({TextSpan({.text = element().text(), .property = UndefinedSpanProperty()})})});
    } else {
      std::optional<TextStyleSheet> sheet;
      if (const auto& item = element().styleSheet()) sheet = item->item();
      made.paragraph = MarkdownConversion::toParagraph(parseMarkdown(element().text()), sheet, &made.tables);
    }
    converted_ = std::move(made);
  }
  return *converted_;
}

TextParagraph MarkdownRenderer::paragraph() const { return converted().paragraph; }

const std::vector<MarkdownRenderer::TableLayout>& MarkdownRenderer::tableLayouts() const { return converted().tables; }

double MarkdownRenderer::tableWidth(const MarkdownTableData& table) const {
  const double wanted = table.columns() * kColumnWidth * element().scale();
  const double limit = LabelElementLayouter::getMaxWidth(LabelElement(element()), area());
  // Without a finite limit the table gets its full wanted width; otherwise it is cut to the limit.
  return std::isfinite(limit) ? std::min(wanted, limit) : wanted;
}

void MarkdownRenderer::updateTableRectWidth() {
  const auto& tables = tableLayouts();
  if (tables.empty() || !rect()) return;
  // Starts from the present width and only ever widens it, so calling this again with the same
  // area and tables changes nothing.
  double width = rect()->width();
  for (const TableLayout& t : tables) width = std::max(width, tableWidth(t.table));
  setRectWidth(width);
}

std::vector<MarkdownRenderer::TableRect> MarkdownRenderer::tableRects() const {
  std::vector<TableRect> out;
  // There are no line boxes before the text is laid out, so callers get an empty list until then.
  if (!painter() || !rect()) return out;
  const QPointF o = textOffset();
  for (const TableLayout& t : tableLayouts()) {
    // The table's lines as laid out; a formula before it is one character there.
    const int start = painterOffset(t.textOffset);
    std::vector<QRectF> boxes;
    for (std::size_t j = 0; j < t.table.rows.size(); ++j) {
      // Each row takes two characters, so with start 3 the third row (j = 2) is at 7. The range of
      // one character covers the blank and leaves out its line feed.
      const int at = start + 2 * int(j);
      auto found = painter()->boxesForRange(at, at + 1);
      boxes.insert(boxes.end(), found.begin(), found.end());
    }
    // The table spans from the top of its first line to the bottom of its last, over the full
    // width of the element. Without a box there is no place for it, and it is left out.
    if (boxes.empty()) continue;
    out.push_back({QRectF(QPointF(o.x(), o.y() + boxes.front().top()),
                          QPointF(o.x() + rect()->width(), o.y() + boxes.back().bottom())),
                   t.table});
  }
  return out;
}

QCoro::Task<> MarkdownRenderer::setup(NoteData document, AssetService* assets, DocumentPage page) {
  auto base = GenericTextRenderer::setup(std::move(document), assets, std::move(page));
  co_await base;
  // Needs the base's setup to be finished, since it widens the rectangle that exists by then.
  updateTableRectWidth();
}

bool MarkdownRenderer::onAreaUpdate(const std::optional<Area>& area) {
  GenericTextRenderer::onAreaUpdate(area);
  // After the base call, because tableWidth reads its limit from area(), which has to be the new
  // one.
  updateTableRectWidth();
  return true;
}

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
  // Before painting, because tableRects takes the right edge of each table from the rectangle's
  // width.
  updateTableRectWidth();
  GenericTextRenderer::build(painter, viewSize, camera, colors);
  if (context_) return;
  for (const TableRect& r : tableRects()) {
    TableRenderer table(tableElement(r));
    table.build(painter, viewSize, camera, colors);
    paintTableText(painter, table, r.table);
  }
}

// Writes each cell as a single line, shortened with an ellipsis, in the middle of its height. The
// loop follows the cells a row really has, so a short row leaves its last grid cells blank.
void MarkdownRenderer::paintTableText(QPainter& painter, const TableRenderer& renderer,
                                      const MarkdownTableData& table) const {
  const double scale = element().scale();
  const double inset = 4 * scale;
  QFont font;
  const std::optional<TextStyleSheetItem>& item = element().styleSheet();
  const QString family = item ? item->item().fontFamily() : QStringLiteral("Roboto");
  font.setFamily(family);
  // QFont accepts only sizes above zero, so a scale of 0 still gives 0.01.
  font.setPointSizeF(std::max(12 * scale, 0.01));
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    font.setWeight(int(i) < table.headerRows ? QFont::Bold : QFont::Normal);
    for (std::size_t j = 0; j < table.rows[i].size(); ++j) {
      const QRectF cell =
          renderer.cellRect(std::int64_t(i), std::int64_t(j)).adjusted(inset, inset, -inset, -inset);
      // Written as negated comparisons so that a NaN size is skipped too, along with cells smaller
      // than their insets.
      if (!(cell.width() > 0) || !(cell.height() > 0)) continue;
      // Measures on the same device as the layout below; with another one the shortened text might
      // not fit the cell.
      const QFontMetricsF metrics(font, LabelTextPainter::layoutDevice());
      const QString text = metrics.elidedText(table.rows[i][j], Qt::ElideRight, cell.width());
      QTextLayout layout(text, font, LabelTextPainter::layoutDevice());
      layout.beginLayout();
      QTextLine line = layout.createLine();
      if (line.isValid()) line.setLineWidth(cell.width());
      layout.endLayout();
      if (!line.isValid()) continue;
      painter.save();
      // Intersecting keeps a clip the caller has set, and the save and restore around it stop this
      // cell's clip from narrowing the next.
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
  // Has to run first, as the lookup below expects the "svg" element to be there; without one no
  // tables are written.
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
        // Here the cell text is written in full, with no ellipsis or clip. The fill takes the
        // first seven characters of the colour's hex form, and alpha goes apart as a fraction: 128
        // / 255 is about 0.502.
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
  // Text has one scale for both axes, so the larger factor wins: 2 and 0.5 give 2. NaN is tested
  // first because std::max(1, NaN) would return 1 and lose it.
  const double factor = std::isnan(scaleX) || std::isnan(scaleY) ? std::nan("") : std::max(scaleX, scaleY);
  MarkdownElement moved =
      element().withPosition(position).withRotation(rotation).withShear(shear).withScale(element().scale() * factor);
  // The copy starts with no stored conversion and makes its own when asked. Passing the context on
  // keeps an element that is being edited showing its source.
  return std::make_shared<MarkdownRenderer>(std::move(moved), layer(), context_);
}

}  // namespace quillet
