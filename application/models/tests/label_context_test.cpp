/*
 * Checks how a label under edit maps points, finds lines, changes mode, resolves its styles and
 * limits its size. Geometry is read from the painter the context carries, so a context has to be
 * laid out by a text renderer before its rect or point mapping means anything. Named styles are
 * resolved through the style sheet of the context's tool. Conversions and anchoring return new
 * contexts, whereas layout writes into the painter, which copies of a context share.
 */
#include <application/models/label/label_context.h>
#include <application/models/label/label_layouter.h>
#include <application/renderers/elements/text_renderer.h>
#include <application/renderers/tests/render_test_support.h>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

TextElement contextLabel(const QString& text, QPointF position = QPointF(10, 20), double rotation = 0) {
  return TextElement({.rotation = rotation,
                      .position = position,
                      .scale = 1,
                      .area = TextArea({.paragraph = TextParagraph({.textSpans = {TextSpan({.text = text})}})})});
}

// A context whose painter is laid out, as the handler's always is.
TextContext laidOutContext(TextElement element) {
  // Qt needs a GUI application before fonts can be measured, so this comes ahead of the layout.
  test_support::ensureGuiApplication();
  TextContext context{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>(), .element = element};
  // The renderer is a temporary; its layout remains available because the returned context holds
  // the same painter.
  TextRenderer(element, std::nullopt, context).layOut();
  return context;
}

// Rotation goes through floating point trigonometry, so points are compared with a small tolerance
// instead of exactly.
void expectSamePoint(QPointF a, QPointF b) {
  EXPECT_NEAR(a.x(), b.x(), 1e-9);
  EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

TEST(LabelContextGeometry, MapsBetweenFramesAndKeepsTheAnchor) {
  const LabelContext upright(laidOutContext(contextLabel("abc")));
  // Without rotation both frames coincide, and the anchor is simply the element's position.
  expectSamePoint(upright.toGlobalPosition({12, 30}), {12, 30});
  EXPECT_EQ(upright.withTextAnchor({30, 40}).labelElement()->position(), QPointF(30, 40));

  const LabelContext turned(laidOutContext(contextLabel("abc", {10, 20}, 90)));
  const QRectF r = *turned.getRect();
  const QPointF c = r.center();
  const QPointF shown = turned.toGlobalPosition(r.topLeft());
  // A quarter turn around the centre takes an offset (dx, dy) to (-dy, dx). For a rect from (10,
  // 20) to (50, 40) the centre is (30, 30), and the top left corner's offset (-20, -10) becomes
  // (10, -20), so it is shown at (40, 10).
  expectSamePoint(shown, c + QPointF(-(r.top() - c.y()), r.left() - c.x()));
  expectSamePoint(turned.toLocalPosition(shown), r.topLeft());

  // The text grows by a line: re-anchored, the shown corner stays put.
  TextContext grown = *turned.asText();
  // This copy shares its painter with the turned context, so the layout below changes the rect
  // that context reports as well. The shown corner was therefore taken beforehand.
  grown.element = contextLabel("abc\ndef\nghi", {10, 20}, 90);
  TextRenderer(*grown.element, std::nullopt, grown).layOut();
  const LabelContext anchored = LabelContext(grown).withTextAnchor(shown);
  expectSamePoint(anchored.toGlobalPosition(anchored.getRect()->topLeft()), shown);
  // The position has to move: a taller box has another centre, and turning around it would carry
  // the corner away if the position stayed.
  EXPECT_NE(anchored.labelElement()->position(), QPointF(10, 20));
}

TEST(LabelContextLines, FindLineBreaks) {
  const LabelContext plain(laidOutContext(contextLabel("abcdef")));
  // The result is the index of the line break before the offset, so the line starts one past it,
  // and -1 means the first line. Offset 0 is a case of its own and gives 0.
  EXPECT_EQ(plain.previousLineIndex(3), -1);
  EXPECT_EQ(plain.previousLineIndex(0), 0);
  // With no break ahead the result is the text's length, 6, also for an offset already at the end.
  for (int offset : {0, 3, 6}) EXPECT_EQ(plain.nextLineIndex(offset), 6);
  const LabelContext lines(laidOutContext(contextLabel("ab\ncd")));
  EXPECT_EQ(lines.previousLineIndex(4), 2);
  EXPECT_EQ(lines.nextLineIndex(1), 2);
}

TEST(LabelContextMode, ConversionKeepsPlacementAndText) {
  // The two spans replace the initial "ab": a bold "a" and the formula "x^2", which read together
  // as "ax^2".
  TextElement source = contextLabel("ab", {5, 6}, 30)
                           .withShear(0.25)
                           .withCollection("notes")
                           .withArea(TextArea({.paragraph = TextParagraph(
                                                   {.textSpans = {TextSpan({.text = "a", .property = DefinedSpanProperty({.fontWeight = 6})}),
                                                                  MathTextSpan({.text = "x^2"})}})}));
  TextContext context = laidOutContext(source);
  context.selection = {1, 3};
  const LabelContext text(context);
  EXPECT_EQ(text.toMode(LabelMode::text), text);

  const LabelContext markdown = text.toMode(LabelMode::markdown);
  ASSERT_TRUE(markdown.asMarkdown());
  const MarkdownElement& m = *markdown.asMarkdown()->element;
  EXPECT_EQ(m.text(), "ax^2");
  EXPECT_EQ(m.rotation(), 30);
  EXPECT_EQ(m.shear(), 0.25);
  EXPECT_EQ(m.collection(), "notes");
  EXPECT_EQ(markdown.selection(), (TextSelection{1, 3}));
  EXPECT_EQ(markdown.tool().mode(), LabelMode::markdown);

  const LabelContext back = markdown.toMode(LabelMode::text);
  const TextElement& t = *back.asText()->element;
  EXPECT_EQ(t.rotation(), 30);
  EXPECT_EQ(t.shear(), 0.25);
  EXPECT_EQ(t.collection(), "notes");
  // Markdown holds plain text, so the way back yields a single unstyled span; the weight and the
  // formula are not restored.
  EXPECT_EQ(t.area().paragraph().textSpans(), List<InlineSpan>({TextSpan({.text = "ax^2"})}));
}

TEST(LabelContextFormatting, ResolvesThroughTheSheet) {
  const TextStyleSheet sheet({.spanProperties = Map<DefinedSpanProperty>({{"strong", DefinedSpanProperty({.fontWeight = 6})}}),
                              .paragraphProperties =
                                  Map<DefinedParagraphProperty>({{"h1", DefinedParagraphProperty({.span = DefinedSpanProperty({.size = 30})})}})});
  TextElement element = contextLabel("ab").withArea(TextArea({.paragraph = TextParagraph(
                                                               {.property = NamedParagraphProperty({.name = "h1"}),
                                                                .textSpans = {TextSpan({.text = "a", .property = NamedSpanProperty({.name = "strong"})}),
                                                                              TextSpan({.text = "b"})}})}));
  TextContext context = laidOutContext(element);
  EXPECT_EQ(TextContextHelper::getDefinedProperty(context), DefinedParagraphProperty());  // no sheet
  context.tool = context.tool.withStyleSheet(TextStyleSheetItem("s", sheet));
  EXPECT_EQ(TextContextHelper::getDefinedProperty(context).span().size(), 30);
  // The selection has not been set yet, and the style found is that of the first span, "strong".
  EXPECT_EQ(TextContextHelper::getDefinedSpanProperty(context).fontWeight(), 6);
  // At the end of the text the paragraph's span style holds.
  context.selection = TextSelection::collapsed(2);
  EXPECT_EQ(TextContextHelper::getDefinedSpanProperty(context).size(), 30);
  EXPECT_FALSE(TextContextHelper::shouldNewSpan(context));
  context.forcedSpanProperty = DefinedSpanProperty({.italic = true});
  // A style forced for the next input means that typed text can't simply join the neighbouring
  // span.
  EXPECT_TRUE(TextContextHelper::shouldNewSpan(context));
}

TEST(LabelContextFormatting, ScopeAndMathSelection) {
  TextElement element = contextLabel("").withArea(TextArea({.paragraph = TextParagraph(
                                                             {.textSpans = {TextSpan({.text = "ab"}), MathTextSpan({.text = "xyz"})}})}));
  TextContext context = laidOutContext(element);
  // The text is "abxyz", with the formula from 2 to 5. A range counts as math when it lies wholly
  // in the formula, a caret only when it is strictly inside. Paragraph scope needs the whole text,
  // here 0 to 5.
  const std::tuple<TextSelection, bool, bool> cases[] = {
      {{0, 5}, true, false},   // all: paragraph scope
      {{1, 3}, false, false},  // text and formula
      {{3, 3}, false, true},   // caret inside the formula
      {{2, 2}, false, false},  // caret on the boundary
      {{2, 5}, false, true},
  };
  for (const auto& [selection, paragraph, math] : cases) {
    context.selection = selection;
    EXPECT_EQ(TextContextHelper::isParagraph(context), paragraph) << selection.base << "," << selection.extent;
    EXPECT_EQ(TextContextHelper::isMathSelection(context), math) << selection.base << "," << selection.extent;
  }
}

TEST(LabelLayouter, WidthLimitMeetsTheArea) {
  const TextElement element =
      contextLabel("x", {100, 0}).withConstraint(ElementConstraint({.size = 0, .includeArea = true}));
  // A size of 0 means no limit of its own, and without an area nothing else bounds the width,
  // hence infinity.
  EXPECT_TRUE(std::isinf(LabelElementLayouter::getMaxWidth(element, std::nullopt)));
  const Area area({.width = 300, .height = 300, .position = QPointF(0, 0)});
  // The area ends at x 300 and the label starts at 100, which leaves 200.
  EXPECT_EQ(LabelElementLayouter::getMaxWidth(element, area), 200);
  const TextElement constrained = element.withConstraint(ElementConstraint({.length = 300}));
  // The constraint's length works as a minimum height: 40 is raised to 300, while 500 stays.
  EXPECT_EQ(LabelElementLayouter::getHeight(constrained, 40), 300);
  EXPECT_EQ(LabelElementLayouter::getHeight(constrained, 500), 500);
}

}  // namespace
}  // namespace quillet
