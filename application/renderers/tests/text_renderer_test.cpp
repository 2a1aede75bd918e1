/*
 * Checks how a text label is laid out, transformed and exported, and how span styles become CSS.
 * The tests build a one-paragraph label with textLabelOf and get a laid out renderer from
 * setUpText, which waits for the asynchronous setup. Layout tests then read the renderer's box and
 * text formats, while the SVG tests export through labelSvgOf and either parse the result with
 * readLabelSvg or have rsvg-convert draw it. Font metrics differ between machines, so positions
 * are compared with loose bounds and not exact values.
 */
#include <application/renderers/elements/span_style.h>
#include <application/renderers/elements/text_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>


namespace quillet {
namespace {

// Places the label at (10, 20) with scale 1. The 20 in later checks is this top edge, and the
// scale of 1 lets a transformed scale be read directly as the factor applied.
TextElement textLabelOf(std::vector<InlineSpan> spans, ParagraphProperty property = UndefinedParagraphProperty(),
                  std::optional<TextStyleSheetItem> sheet = std::nullopt) {
  return TextElement({.position = QPointF(10, 20),
                      .scale = 1,
                      .styleSheet = std::move(sheet),
                      .area = TextArea({.paragraph = TextParagraph({.property = std::move(property),
                                                                    .textSpans = List<InlineSpan>(std::move(spans))})})});
}

// Waits for setup before handing the renderer out, because the tests read the box and painter()
// right away. The null pointer stands where an asset service would go; these labels need none.
std::shared_ptr<TextRenderer> setUpText(const TextElement& element) {
  test_support::ensureGuiApplication();
  auto renderer = std::make_shared<TextRenderer>(element);
  test_support::await(renderer->setup(NoteData(), nullptr, DocumentPage()));
  return renderer;
}

// The root's size and the exported area are both 400 by 200, so one SVG unit is one pixel when it
// is rendered.
QByteArray labelSvgOf(const TextRenderer& renderer) {
  XmlDocument xml;
  XmlHelper::createElement(xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "400"}, {"height", "200"}});
  renderer.buildSvg(xml, NoteData(), QRectF(0, 0, 400, 200));
  return xml.toByteArray();
}

struct LabelSvgText {
  QString anchor;
  // Kept apart from the anchor because a missing attribute and an empty one both read as an empty
  // string.
  bool hasAnchor = false;
  // Runs parallel to lines: entry i is the y of line i.
  std::vector<double> lineYs;
  QStringList lines;
};

// Relies on two levels of tspan: the outer one is a line and carries y, the inner ones hold the
// styled text. Characters are collected at depth 2 only, so white space used for indentation
// between elements stays out of the lines.
LabelSvgText readLabelSvg(const QByteArray& bytes) {
  LabelSvgText out;
  QXmlStreamReader reader(bytes);
  int depth = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      if (reader.name() == u"text") {
        out.hasAnchor = reader.attributes().hasAttribute("text-anchor");
        out.anchor = reader.attributes().value("text-anchor").toString();
      } else if (reader.name() == u"tspan") {
        ++depth;
        if (depth == 1) {
          out.lineYs.push_back(reader.attributes().value("y").toDouble());
          out.lines << QString();
        }
      }
    } else if (reader.isEndElement() && reader.name() == u"tspan") {
      --depth;
    } else if (reader.isCharacters() && depth == 2) {
      // Appends, since a line can have several inner spans and the stream reader may deliver one
      // text in pieces. A line exists by now, because depth 2 is reached only through depth 1.
      out.lines.back() += reader.text();
    }
  }
  // Malformed XML also ends the loop, as atEnd() turns true on an error, so a cut-off result would
  // otherwise pass unnoticed.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return out;
}

TEST(TextRendererSvg, WritesOneLinePerTspanAtItsBaselineEscapedOnce) {
  const auto renderer = setUpText(textLabelOf({TextSpan({.text = "a<b & \"c\"\nsecond"})}));
  const QByteArray bytes = labelSvgOf(*renderer);
  // Escaping twice would turn the < into this sequence. Parsing below undoes one round of escaping
  // and must give back the original characters.
  EXPECT_FALSE(bytes.contains("&amp;lt;")) << bytes.constData();
  EXPECT_FALSE(bytes.contains("br")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("a&lt;b &amp; &quot;c&quot;")) << bytes.constData();
  const LabelSvgText text = readLabelSvg(bytes);
  ASSERT_EQ(text.lines.size(), 2);
  EXPECT_EQ(text.lines[0], "a<b & \"c\"");
  EXPECT_EQ(text.lines[1], "second");
  // Baselines, not the box top: the first lies below the label's top.
  EXPECT_GT(text.lineYs[0], 20 + 5);
  EXPECT_GT(text.lineYs[1], text.lineYs[0] + 5);
  // No alignment was set on the paragraph, so the attribute is left out instead of being written
  // with a default.
  EXPECT_FALSE(text.hasAnchor);
}

TEST(TextRendererSvg, AnchorsAreSvgAnchors) {
  // SVG's text-anchor knows only start, middle and end, so justified text falls back to start.
  const std::pair<HorizontalAlignment, const char*> cases[] = {{HorizontalAlignment::left, "start"},
                                                               {HorizontalAlignment::center, "middle"},
                                                               {HorizontalAlignment::right, "end"},
                                                               {HorizontalAlignment::justify, "start"}};
  for (const auto& [alignment, anchor] : cases) {
    const auto renderer = setUpText(textLabelOf({TextSpan({.text = "wide line\nx"})}, DefinedParagraphProperty({.alignment = alignment})));
    EXPECT_EQ(readLabelSvg(labelSvgOf(*renderer)).anchor, anchor) << toString(alignment).toStdString();
  }
}

// rsvg-convert reads the export and draws the two lines as two rows of ink.
TEST(TextRendererSvg, TwoLinesRenderInRsvg) {
  const auto renderer =
      setUpText(textLabelOf({TextSpan({.text = "Hello\n"}),
                   TextSpan({.text = "world", .property = DefinedSpanProperty({.size = 20, .fontWeight = 6})})}));
  if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
  // The white background matters: a transparent pixel has black colour channels and would count as
  // ink in the grey test below.
  const QImage image = test_support::renderWithRsvg(labelSvgOf(*renderer), QStringLiteral("white"));
  ASSERT_FALSE(image.isNull());
  std::vector<bool> inked(image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) inked[y] = true;
  // Counts the changes from a blank row to an inked one, starting at 1 because each step looks at
  // the row above. Neither word has an i or j, whose separate dot could add a band of its own.
  int rows = 0;
  for (int y = 1; y < image.height(); ++y)
    if (inked[y] && !inked[y - 1]) ++rows;
  EXPECT_EQ(rows, 2);
  // Nothing above the label's top.
  for (int y = 0; y < 20; ++y) EXPECT_FALSE(inked[y]) << y;
}

TEST(TextRendererLayout, WeightsOutsideTheNineAreClamped) {
  // Weights are indexes 0 to 8 standing for 100 to 900, so index 6 is 700. Here -1 is raised to 0
  // and gives 100, while 9 and 12 are lowered to 8 and give 900.
  for (int weight : {-1, 9, 12}) {
    const auto renderer = setUpText(textLabelOf({TextSpan({.text = "x", .property = DefinedSpanProperty({.fontWeight = weight})})},
                                      DefinedParagraphProperty({.span = DefinedSpanProperty({.fontWeight = weight})})));
    ASSERT_TRUE(renderer->painter());
    const auto& formats = renderer->painter()->content().formats;
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].format.fontWeight(), weight < 0 ? 100 : 900);
    EXPECT_GT(renderer->rect()->width(), 0);
  }
}

TEST(TextRendererLayout, BoxFollowsTextAndConstraint) {
  const auto empty = setUpText(textLabelOf({}));
  // Without text the box shrinks to a point at the label's position, but it still exists and can
  // be dereferenced.
  EXPECT_EQ(*empty->rect(), QRectF(10, 20, 0, 0));

  TextElement tall = textLabelOf({TextSpan({.text = "one"})});
  // size limits the width and length acts as a least height: the single short line is far lower
  // than 300, yet the box is 300 high.
  tall = tall.withConstraint(ElementConstraint({.size = 1000, .length = 300}));
  EXPECT_EQ(setUpText(tall)->rect()->height(), 300);

  // Wrapping at the constraint's width.
  TextElement narrow = textLabelOf({TextSpan({.text = "many words that wrap"})});
  const double oneLine = setUpText(narrow)->rect()->height();
  narrow = narrow.withConstraint(ElementConstraint({.size = 40}));
  const auto wrapped = setUpText(narrow);
  EXPECT_LE(wrapped->rect()->width(), 40);
  // More than twice the height of one line means the text was broken at least twice, so the words
  // really wrapped and were not merely clipped to 40.
  EXPECT_GT(wrapped->rect()->height(), 2 * oneLine);
}

TEST(TextRendererLayout, EqualNeighbourSpansShareOneFormat) {
  std::vector<InlineSpan> spans;
  // One span per character imitates text that arrived letter by letter. The five equal neighbours
  // must merge into a single format of length 5, leaving a second one for the bold span.
  for (QChar c : QStringLiteral("typed")) spans.push_back(TextSpan({.text = QString(c)}));
  spans.push_back(TextSpan({.text = "bold", .property = DefinedSpanProperty({.fontWeight = 6})}));
  const auto renderer = setUpText(textLabelOf(spans));
  const auto& formats = renderer->painter()->content().formats;
  ASSERT_EQ(formats.size(), 2);
  EXPECT_EQ(formats[0].length, 5);
  EXPECT_EQ(formats[1].format.fontWeight(), 700);
}

TEST(TextRendererTransform, ScalesByTheLargerFactor) {
  const auto renderer = setUpText(textLabelOf({TextSpan({.text = "x"})}));
  // A label has a single scale, so two factors are reduced to the larger by value and not by
  // magnitude: -1 and -2 give -1.
  const std::pair<std::pair<double, double>, double> cases[] = {{{2, 0.5}, 2}, {{-1, -2}, -1}, {{1, 3}, 3}};
  for (const auto& [factors, scale] : cases) {
    RendererBase::TransformOptions options;
    options.scaleX = factors.first;
    options.scaleY = factors.second;
    const auto moved = renderer->transform(options);
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(std::get<TextElement>(LabelElement::of(*elementOf(*moved))->variant()).scale(), scale);
  }
}

TEST(SpanStyleCss, WritesElevenDeclarations) {
  const QString empty = SpanStyle::toCss(DefinedSpanProperty(), "Roboto", {});
  // Compared as one whole string, so order, indentation and line ends count too. Colours are
  // written with alpha last: #000000ff is opaque black and #00000000 fully transparent.
  EXPECT_EQ(empty,
            "      font-family: 'Roboto';\n"
            "      font-weight: 400;\n"
            "      font-style: normal;\n"
            "      font-size: 12.0px;\n"
            "      color: #000000ff;\n"
            "      letter-spacing: 0.0px;\n"
            "      text-decoration-color: #000000ff;\n"
            "      text-decoration-style: solid;\n"
            "      text-decoration-thickness: 1.0px;\n"
            "      text-decoration-line: none none none;\n"
            "      background-color: #00000000;\n");
  const QString lines = SpanStyle::toCss(DefinedSpanProperty({.underline = true, .overline = true}), "R", {});
  // Each kind of line has its own place in the value and an absent one leaves none there, so the
  // overline stays third even without the middle one.
  EXPECT_TRUE(lines.contains("text-decoration-line: underline none overline;"));
  // Each family is quoted separately, and an apostrophe inside a name is escaped, as it would
  // otherwise end the quoted string early.
  EXPECT_EQ(SpanStyle::fontFamiliesToCss("Rock'n Roll", {"Noto Sans"}), "'Rock\\'n Roll', 'Noto Sans'");
}

}  // namespace
}  // namespace quillet
