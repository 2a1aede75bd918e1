/*
 * Converts Markdown into styled text and tests it in two stages: the conversion alone, then a
 * renderer with its canvas and SVG output. The parser gives nodes, and toParagraph flattens them
 * into one paragraph of spans, reporting tables and code spans through optional output vectors.
 * Character offsets into that paragraph hold the parts together: a table is drawn over the blank
 * lines reserved at its offset, and code is found by its character range. A renderer needs setup
 * before anything is asked of it, and onVisible too when a formula's real size matters.
 */
#include <application/models/document_defaults.h>
#include <application/renderers/elements/markdown_parser.h>
#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <tov_file_system/tests/test_support.h>
#include <quillet_api/helpers/pack_items.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Without a sheet the label has no styles of its own to resolve, so tests that look at fonts or
// backgrounds have to pass one.
MarkdownElement markdownLabel(const QString& text, double scale = 1,
                              std::optional<TextStyleSheetItem> sheet = std::nullopt) {
  return MarkdownElement({.position = QPointF(10, 20), .scale = scale, .styleSheet = std::move(sheet), .text = text});
}

// Runs setup only. That is enough for text and tables; a test that needs a formula's real box
// awaits onVisible itself.
std::shared_ptr<MarkdownRenderer> setUpMarkdown(const MarkdownElement& element) {
  test_support::ensureGuiApplication();
  auto renderer = std::make_shared<MarkdownRenderer>(element);
  test_support::await(renderer->setup(NoteData(), nullptr, DocumentPage()));
  return renderer;
}

// The span texts, formulas in brackets.
QStringList markdownSpanTexts(const TextParagraph& paragraph) {
  QStringList out;
  for (const InlineSpan& span : paragraph.textSpans())
    out << (span.is<MathTextSpan>() ? "[" + span.text() + "]" : span.text());
  return out;
}

// Joining hides where one span ends and the next begins, so tests that index spans compare the
// list instead.
QString joinedSpanTexts(const TextParagraph& paragraph) { return markdownSpanTexts(paragraph).join(QString()); }

TEST(MarkdownConversion, BlocksListsAndFormulasBecomeOneParagraph) {
  test_support::ensureGuiApplication();
  // Each block ends its line, and a quote or nested list adds a newline of its own when it closes:
  // a quote ends in two newlines, a quote within a quote in three. An image leaves nothing behind,
  // not even its alternative text.
  const struct {
    const char* source;
    const char* shown;
  } cases[] = {
      {"# Title\n\nBody", "Title\nBody\n"},
      // Each item of a tight list ends its line (it once ran them together).
      {"- a\n- b", "\u2022 a\n\u2022 b\n"},
      {"3. x\n4. y", "3. x\n4. y\n"},
      {"- [x] done\n- [ ] todo", "\u2611 done\n\u2610 todo\n"},
      {"- a\n  - b", "\u2022 a\n    \u2022 b\n\n"},
      // A quote is set in, each of its lines.
      {"> quoted", "    quoted\n\n"},
      {"> one\n>\n> two", "    one\n    two\n\n"},
      {"> a\n> > b", "    a\n        b\n\n\n"},
      {"a  \nb", "a\nb\n"},
      {"x ~~gone~~ **bold**", "x gone bold\n"},
      // One formula between the two single dollars of two prices.
      {"costs $5 and $10 now", "costs [5 and ]10 now\n"},
      // Two dollars on each side open nothing, nor does an escaped one, nor code.
      {"$$x$$", "$$x$$\n"},
      {"\\$x$ y", "$x$ y\n"},
      {"`$x$`", "$x$\n"},
      {"a $b\nc$ d", "a [b\nc] d\n"},
      {"&amp; &lt;b&gt; \"q\"", "& <b> \"q\"\n"},
      {"![pic](a.png) [link](http://x)", " link\n"},
  };
  for (const auto& c : cases) {
    const TextParagraph p = MarkdownConversion::toParagraph(parseMarkdown(QString::fromUtf8(c.source)), std::nullopt, nullptr);
    EXPECT_EQ(joinedSpanTexts(p), QString::fromUtf8(c.shown)) << c.source;
  }
  const TextParagraph heading = MarkdownConversion::toParagraph(parseMarkdown("# Title\n\nBody"), std::nullopt, nullptr);
  // A line break is a span of its own, so the span indices used in later tests have to count it.
  EXPECT_EQ(markdownSpanTexts(heading), QStringList({"Title", "\n", "Body", "\n"}));
}

// Inside another, a tag's style keeps what it does not set itself: italic
// inside bold is both, the text after it bold again.
TEST(MarkdownConversion, TagsTakeTheSheetsStylesOverThoseAroundThem) {
  // The sheet names only strong, em, p and h1, each with a single setting, so every value found in
  // a span can be traced to one tag.
  TextStyleSheet sheet({.spanProperties = Map<DefinedSpanProperty>({{"strong", DefinedSpanProperty({.fontWeight = 6})},
                                                                    {"em", DefinedSpanProperty({.italic = true})}}),
                        .paragraphProperties = Map<DefinedParagraphProperty>(
                            {{"p", DefinedParagraphProperty({.alignment = HorizontalAlignment::center})},
                             {"h1", DefinedParagraphProperty({.span = DefinedSpanProperty({.size = 30.0})})}})});
  const TextParagraph p =
      MarkdownConversion::toParagraph(parseMarkdown("# Big *tilt*\n\n**a *b* c**"), sheet, nullptr);
  ASSERT_EQ(markdownSpanTexts(p), QStringList({"Big ", "tilt", "\n", "a ", "b", " c", "\n"}));
  auto propertyOf = [&](int i) { return p.textSpans()[std::size_t(i)].property(); };
  EXPECT_EQ(propertyOf(0), SpanProperty(DefinedSpanProperty({.size = 30.0})));
  // The word tilt is em inside h1: the size of 30 comes from the heading and the italic from em,
  // and neither replaces the other.
  EXPECT_EQ(propertyOf(1), SpanProperty(DefinedSpanProperty({.size = 30.0, .italic = true})));
  EXPECT_EQ(propertyOf(3), SpanProperty(DefinedSpanProperty({.fontWeight = 6})));
  EXPECT_EQ(propertyOf(4), SpanProperty(DefinedSpanProperty({.fontWeight = 6, .italic = true})));
  EXPECT_EQ(propertyOf(5), SpanProperty(DefinedSpanProperty({.fontWeight = 6})));
  // The last newline lies outside the bold text and has no style, so a tag's style ends with the
  // tag.
  EXPECT_EQ(propertyOf(6), SpanProperty(UndefinedSpanProperty()));
  // There is one paragraph for the whole text, so p decides its alignment although a heading comes
  // first; h1 adds only a span style.
  EXPECT_EQ(p.property(), ParagraphProperty(DefinedParagraphProperty({.alignment = HorizontalAlignment::center})));
}

// The sheet new labels take: every Markdown element a reader expects looks
// as it should, code in the monospace family.
TEST(MarkdownConversion, TheBuiltInSheetStylesWhatAReaderExpects) {
  test_support::ensureGuiApplication();
  const auto sheets = getNamedStyles(test_support::await(DocumentDefaults::getCorePack()));
  ASSERT_FALSE(sheets.empty());
  const TextStyleSheet& sheet = sheets.front().item();
  std::vector<bool> code;
  const TextParagraph p = MarkdownConversion::toParagraph(
      parseMarkdown("# Head\n\n**b** *i* ~~d~~ `c` [l](https://x.org)\n\n> q **s**"), sheet, nullptr, &code);
  ASSERT_EQ(markdownSpanTexts(p), QStringList({"Head", "\n", "b", " ", "i", " ", "d", " ", "c", " ", "l", "\n", "    ",
                                               "q ", "s", "\n", "\n"}));
  ASSERT_EQ(code.size(), p.textSpans().size());
  // Resolves a span's property against the sheet. One that does not resolve becomes an empty
  // property, so a missing style fails the expectation on it instead of reading an empty optional.
  auto defined = [&](int i) {
    const auto resolved = resolveSpanProperty(sheet, p.textSpans()[std::size_t(i)].property());
    return resolved.value_or(DefinedSpanProperty());
  };
  EXPECT_GT(defined(0).size().value_or(12), 20);
  EXPECT_EQ(defined(0).fontWeight(), 6);
  EXPECT_EQ(defined(2).fontWeight(), 6);
  EXPECT_EQ(defined(4).italic(), true);
  EXPECT_EQ(defined(6).lineThrough(), true);
  EXPECT_TRUE(defined(8).backgroundColor().has_value());
  EXPECT_TRUE(code[8]);
  // There is one flag for each span, breaks included, and only the code span at index 8 may be
  // set.
  EXPECT_EQ(std::count(code.begin(), code.end(), true), 1);
  EXPECT_TRUE(defined(10).color().has_value());
  EXPECT_EQ(defined(10).underline(), true);
  // The quote is muted, bold inside it too.
  EXPECT_TRUE(defined(13).color().has_value());
  // The bold text in the quote has the quote's colour, which strong must leave alone: this is
  // inheritance again, now with the built-in sheet.
  EXPECT_EQ(defined(14).color(), defined(13).color());
  EXPECT_EQ(defined(14).fontWeight(), 6);

  // Headings from the largest down, each bold.
  double previous = 1e9;
  // The start value of 1e9 lets h1 pass the first comparison. After that each level must be
  // strictly smaller than the one before yet still larger than 12, and as an unset size counts as
  // 12, a level without a size fails.
  for (int level = 1; level <= 6; ++level) {
    const auto heading = sheet.getParagraphProperty(QStringLiteral("h%1").arg(level));
    ASSERT_TRUE(heading) << level;
    EXPECT_LT(heading->span().size().value_or(12), previous) << level;
    EXPECT_GT(heading->span().size().value_or(12), 12) << level;
    EXPECT_EQ(heading->span().fontWeight(), 6) << level;
    previous = heading->span().size().value_or(12);
  }
}

TEST(MarkdownRendererCode, IsSetInTheMonospaceFamilyOnTheCanvasAndInTheSvg) {
  test_support::ensureGuiApplication();
  const TextStyleSheetItem sheet = getNamedStyles(test_support::await(DocumentDefaults::getCorePack())).front();
  const auto renderer = setUpMarkdown(markdownLabel("`iiii`\n\n`MMMM`\n\niiii\n\nMMMM", 1, sheet));
  const TextParagraph p = renderer->convertedParagraph();
  ASSERT_EQ(markdownSpanTexts(p), QStringList({"iiii", "\n", "MMMM", "\n", "iiii", "\n", "MMMM", "\n"}));
  // Returns the width of the four characters from start. Each word takes four positions and its
  // newline one, so the words start at 0, 5, 10 and 15: first the two in code, then the same two
  // as body text.
  auto width = [&](int start) {
    const auto boxes = renderer->painter()->boxesForRange(start, start + 4);
    return boxes.empty() ? 0.0 : boxes.front().width();
  };
  // Narrow and wide letters take the same room in code, not in body text.
  EXPECT_NEAR(width(0), width(5), 0.5);
  EXPECT_GT(width(15), width(10) * 1.5);

  XmlDocument xml;
  XmlHelper::createElement(xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "300"}, {"height", "200"}});
  renderer->buildSvg(xml, NoteData(), QRectF(0, 0, 300, 200));
  const QString svg = QString::fromUtf8(xml.toByteArray());
  // One for each code span; the two body paragraphs must not carry the family.
  EXPECT_EQ(svg.count(QStringLiteral("font-family: 'monospace'")), 2) << svg.toStdString();
  // Its light background is drawn behind it, as readers of SVG draw no
  // CSS background of text.
  const std::vector<XmlElement*> backgrounds = xml.firstChild("svg")->childrenNamed("rect");
  ASSERT_EQ(backgrounds.size(), 2u) << svg.toStdString();
  // The painter's boxes are relative to the laid-out text, so the text's offset is added before
  // they are compared with coordinates in the SVG.
  const QRectF first = renderer->painter()->boxesForRange(0, 4).front().translated(renderer->textOffset());
  EXPECT_NEAR(backgrounds[0]->attribute("x").toDouble(), first.x(), 1e-6);
  EXPECT_NEAR(backgrounds[0]->attribute("width").toDouble(), first.width(), 1e-6);
  EXPECT_NEAR(backgrounds[0]->attribute("height").toDouble(), first.height(), 1e-6);
  EXPECT_GT(backgrounds[0]->attribute("fill-opacity").toDouble(), 0);
  EXPECT_LT(backgrounds[0]->attribute("fill-opacity").toDouble(), 0.5) << "a light background";
  // SVG paints elements in document order, so a rectangle written after the text would cover it.
  EXPECT_LT(svg.indexOf("<rect"), svg.indexOf("<text")) << "behind the text";
}

TEST(MarkdownConversion, TablesReserveOneLinePerRow) {
  std::vector<MarkdownRenderer::TableLayout> tables;
  const TextParagraph p = MarkdownConversion::toParagraph(
      parseMarkdown("Top\n\n| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n|  4 | 5 |\n\nEnd"), std::nullopt, &tables);
  // Each row, the header included, becomes a line with a single space, so this table of three rows
  // keeps three lines free. The delimiter row takes none.
  EXPECT_EQ(joinedSpanTexts(p), "Top\n \n \n \nEnd\n");
  ASSERT_EQ(tables.size(), 1u);
  // The offset is that of the first reserved line: "Top" and its newline take positions 0 to 3.
  EXPECT_EQ(tables[0].textOffset, 4);
  EXPECT_EQ(tables[0].table.headerRows, 1);
  EXPECT_EQ(tables[0].table.columns(), 3);
  ASSERT_EQ(tables[0].table.rows.size(), 3u);
  // GitHub fills a short row up with empty cells.
  EXPECT_EQ(tables[0].table.rows[2], (std::vector<QString>{"4", "5", ""}));
  // Span 2 is the first reserved line, after "Top" and its newline. Its font size gives the row
  // its height, even without a style sheet.
  EXPECT_EQ(p.textSpans()[2].property(), SpanProperty(DefinedSpanProperty({.size = 24.0})));

  // A table without cells gives nothing at all.
  MarkdownNode empty{.tag = "table"};
  MarkdownNode body{.tag = "tbody"};
  body.children.push_back(MarkdownNode{.tag = "tr"});
  empty.children.push_back(body);
  EXPECT_TRUE(MarkdownConversion::tableData(empty).rows.empty());
  // Emptied so that the last expectation speaks of the call below and not of the table found
  // before.
  tables.clear();
  EXPECT_TRUE(MarkdownConversion::toParagraph({empty}, std::nullopt, &tables).textSpans().empty());
  EXPECT_TRUE(tables.empty());
}

const char* const kMarkdownTable = "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |";

TEST(MarkdownRendererTables, AreDrawnOverTheirLinesAsWideAsTheyWant) {
  const auto renderer = setUpMarkdown(markdownLabel(kMarkdownTable, 2));
  const auto rects = renderer->tableRects();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_GE(renderer->rect()->width(), 360 * 2);
  // With no width limit the table sets the label's width, as its reserved lines hold only a space
  // each.
  EXPECT_DOUBLE_EQ(rects[0].rect.width(), renderer->rect()->width());
  // Three lines of the 24-unit font, scaled.
  EXPECT_GT(rects[0].rect.height(), 3 * 24 * 2 * 0.9);

  QImage image(800, 260, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer->build(painter, QSizeF(800, 260), CameraTransform(), nullptr);
  painter.end();
  // The table's left border and cell text.
  const int x = int(rects[0].rect.left()), y = int(rects[0].rect.center().y());
  // The painter has no scale or offset, so label coordinates are pixels here. On the white ground
  // a red value below 128 means that something dark was painted.
  EXPECT_LT(qRed(image.pixel(x, y)), 128);
  int ink = 0;
  // The upper third of the table is its header row. The scan stays 4 pixels below the top, 2 above
  // the row's end and 10 right of the left edge, so that the border is not counted as the cell's
  // text.
  for (int yy = int(rects[0].rect.top()) + 4; yy < int(rects[0].rect.top() + rects[0].rect.height() / 3) - 2; ++yy)
    for (int xx = x + 10; xx < x + 60; ++xx) ink += qRed(image.pixel(xx, yy)) < 128;
  EXPECT_GT(ink, 5);

  // Within a width limit the table takes no more than the limit.
  MarkdownElement narrow = markdownLabel("| a | b | c | d |\n|---|---|---|---|\n| 1 | 2 | 3 | 4 |");
  // The limit is put on a table of four columns, which would otherwise want more than 200.
  narrow = narrow.withConstraint(ElementConstraint({.size = 200}));
  const auto limited = setUpMarkdown(narrow);
  EXPECT_DOUBLE_EQ(limited->tableWidth(limited->tableLayouts()[0].table), 200);
}

TEST(MarkdownRendererTables, AFormulaBeforeATableLeavesItOnItsOwnLines) {
  const auto renderer = setUpMarkdown(markdownLabel(QStringLiteral("$x^2$\n\n") + kMarkdownTable));
  // Needed for the formula to take its real size; before this its placeholder is empty and would
  // not push the table down.
  test_support::await(renderer->onVisible(NoteData(), nullptr, CameraTransform()));
  const auto rects = renderer->tableRects();
  ASSERT_EQ(rects.size(), 1u);
  // All three rows, below the formula's line: the formula is one character
  // of the laid-out text, not the length of its source.
  EXPECT_GT(rects[0].rect.height(), 3 * 24 * 0.9);
  const QRectF formula = renderer->formulaBoxes()[0].second;
  EXPECT_GE(rects[0].rect.top(), formula.bottom() - 0.5);
}

TEST(MarkdownRendererTables, TheSvgHasTheTableAndItsCellTexts) {
  const auto renderer = setUpMarkdown(markdownLabel(kMarkdownTable));
  XmlDocument xml;
  XmlHelper::createElement(xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "600"}, {"height", "300"}});
  renderer->buildSvg(xml, NoteData(), QRectF(0, 0, 600, 300));
  QXmlStreamReader reader(xml.toByteArray());
  QStringList bold, normal;
  int rects = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == u"rect" || reader.name() == u"line" || reader.name() == u"path") ++rects;
    // Only text elements with a font-weight attribute are taken for cells; others are passed over.
    // The header cells are told from the rest by their bold weight.
    if (reader.name() == u"text" && reader.attributes().hasAttribute("font-weight")) {
      const bool isBold = reader.attributes().value("font-weight") == u"bold";
      EXPECT_EQ(reader.attributes().value("fill"), u"#000000");
      EXPECT_EQ(reader.attributes().value("dominant-baseline"), u"middle");
      (isBold ? bold : normal) << reader.readElementText();
    }
  }
  // The lists keep document order, so they also show that cells are written row by row, from left
  // to right.
  EXPECT_EQ(bold, QStringList({"a", "b", "c"}));
  EXPECT_EQ(normal, QStringList({"1", "2", "3", "4", "5", "6"}));
  EXPECT_GT(rects, 0);
  if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
  EXPECT_FALSE(test_support::renderWithRsvg(xml).isNull());
}

TEST(MarkdownRendererEditing, ShowsTheSourceAsPlainTextWithoutTables) {
  test_support::ensureGuiApplication();
  // The source holds a heading, a formula and a table, each of which conversion would change;
  // while editing, the text must equal it character for character, with no room reserved for
  // anything.
  const MarkdownElement element = markdownLabel(QStringLiteral("# T $x$\n\n") + kMarkdownTable);
  MarkdownContext context{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>(), .element = element};
  MarkdownRenderer renderer(element, std::nullopt, context);
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  EXPECT_EQ(renderer.painter()->text(), element.text());
  EXPECT_TRUE(renderer.tableLayouts().empty());
  EXPECT_TRUE(renderer.tableRects().empty());
  EXPECT_TRUE(renderer.specialPlaceholders().empty());
  // The very painter from the context is used, not a copy, so whoever holds the context works on
  // the same layout that the renderer draws.
  EXPECT_EQ(renderer.painter().get(), context.textPainter.get());
}

TEST(MarkdownRendererTransform, ScalesByTheLargerFactorAndKeepsTheSource) {
  const auto renderer = setUpMarkdown(markdownLabel("*x*"));
  RendererBase::TransformOptions options;
  options.scaleX = 2;
  options.scaleY = 0.5;
  const auto moved = renderer->transform(options);
  ASSERT_TRUE(moved);
  // The transform returns a general element, so it is unwrapped through the label to the Markdown
  // variant; std::get throws if the label had turned into another kind.
  const auto element = std::get<MarkdownElement>(LabelElement::of(*elementOf(*moved))->variant());
  // A label has a single scale, so the two factors have to become one: 1 times the larger of 2 and
  // 0.5 is 2. Their product would give 1 and their mean 1.25.
  EXPECT_DOUBLE_EQ(element.scale(), 2);
  EXPECT_EQ(element.text(), "*x*");
}

}  // namespace
}  // namespace quillet
