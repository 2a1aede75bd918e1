/*
 * Checks the operations behind the label formatting bar, for text labels and for markdown labels.
 * A test builds a context, reads the formatting shown for it, derives a changed style from that
 * and applies it, which yields a new context to compare. Where the change lands depends on the
 * context: on the selected spans, on the whole paragraph, or, without a label, on forced
 * properties or the tool's style sheet. Markdown labels have no spans, so there markers are
 * written into the text itself and the selection moves along.
 */
#include <application/models/label/label_formatting.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

namespace Ops = LabelFormattingOperations;

// Builds a text label without laying it out, so the operations tested with it must manage with
// spans and selection alone.
TextContext formattingContext(std::vector<InlineSpan> spans, TextSelection selection,
                              ParagraphProperty property = UndefinedParagraphProperty()) {
  TextContext context{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  context.element = TextElement({.area = TextArea({.paragraph = TextParagraph(
                                                       {.property = std::move(property),
                                                        .textSpans = List<InlineSpan>(std::move(spans))})})});
  context.selection = selection;
  return context;
}

// Needs a text context with an element, as both are dereferenced unchecked. The list is returned
// by value, so it stays valid when the context was a temporary.
List<InlineSpan> spansOf(const LabelContext& context) { return context.asText()->element->area().paragraph().textSpans(); }

TEST(LabelFormattingOperations, BoldTogglesOnTheSelectionAndForNewText) {
  // No label yet: only the formatting of what is typed next changes.
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  const LabelContext first = Ops::updateSpan(empty, Ops::toggleBold(LabelFormatting::of(empty)));
  EXPECT_EQ(first.asText()->forcedSpanProperty, SpanProperty(DefinedSpanProperty({.fontWeight = 6})));
  const LabelContext second = Ops::updateSpan(first, Ops::toggleBold(LabelFormatting::of(first)));
  // Switching bold off writes weight 3 explicitly instead of clearing the forced property.
  EXPECT_EQ(second.asText()->forcedSpanProperty, SpanProperty(DefinedSpanProperty({.fontWeight = 3})));

  // "Hello wörld" with the second word selected.
  const LabelContext word = formattingContext({TextSpan({.text = QStringLiteral("Hello wörld")})}, {11, 6});
  const LabelFormatting shown = LabelFormatting::of(word);
  EXPECT_FALSE(shown.paragraphScope);
  EXPECT_EQ(shown.weight, 3);
  const LabelContext bold = Ops::updateSpan(word, Ops::toggleBold(shown));
  EXPECT_EQ(spansOf(bold), List<InlineSpan>({TextSpan({.text = "Hello "}),
                                              TextSpan({.text = QStringLiteral("wörld"),
                                                        .property = DefinedSpanProperty({.fontWeight = 6})})}));
  // The selection still covers the word after the split, so the bar shows the new weight and the
  // next toggle would switch it off.
  EXPECT_EQ(LabelFormatting::of(bold).weight, 6);
}

TEST(LabelFormattingOperations, ItalicOverTwoSpansKeepsTheFirstStyle) {
  const DefinedSpanProperty boldStyle({.fontWeight = 6});
  const LabelContext context =
      formattingContext({TextSpan({.text = "ab", .property = boldStyle}), TextSpan({.text = "cd"}), TextSpan({.text = "e"})}, {1, 3});
  // The range 1 to 3 takes "b" from the bold span and "c" from the plain one. They become one span
  // with the first one's style plus italic, so "c" turns bold as well. The rests "a" and "d" are
  // split off, and "d" is not merged with the equally plain "e".
  const LabelContext italic = Ops::updateSpan(context, Ops::toggleItalic(LabelFormatting::of(context)));
  EXPECT_EQ(spansOf(italic), List<InlineSpan>({TextSpan({.text = "a", .property = boldStyle}),
                                                TextSpan({.text = "bc", .property = boldStyle.withItalic(true)}),
                                                TextSpan({.text = "d"}), TextSpan({.text = "e"})}));
}

TEST(LabelFormattingOperations, SizeColourAndScaleInputs) {
  const LabelContext context = formattingContext({TextSpan({.text = "abc"})}, {0, 1});
  const LabelFormatting shown = LabelFormatting::of(context);
  // A comma is accepted as the decimal separator, so "1,5" is read as 1.5.
  EXPECT_EQ(spansOf(Ops::updateSpan(context, Ops::setSize(shown, "1,5")))[0].property(),
            SpanProperty(DefinedSpanProperty({.size = 1.5})));
  // Text that is no number gives a style without a size instead of leaving the input unapplied.
  EXPECT_EQ(spansOf(Ops::updateSpan(context, Ops::setSize(shown, "abc")))[0].property(),
            SpanProperty(DefinedSpanProperty()));
  // The picked colour takes the tool's opacity.
  const LabelContext red = Ops::updateSpan(context, Ops::setColor(SRGBColor(0x80FF0000), SRGBColor(0xFF000000)));
  EXPECT_EQ(spansOf(red)[0].property(), SpanProperty(DefinedSpanProperty({.color = SRGBColor(0xFFFF0000)})));
  // Unlike the size, an unreadable scale leaves the context as it was, while "0" is a readable
  // number and is taken.
  EXPECT_EQ(Ops::setLabelScale(context, "abc"), LabelContext(context));
  EXPECT_EQ(Ops::setLabelScale(context, "0").labelElement()->scale(), 0);
}

TEST(LabelFormattingOperations, AlignmentWithoutLabelGoesToTheForcedProperty) {
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  const LabelContext centred = Ops::setParagraphAlignment(empty, HorizontalAlignment::center);
  EXPECT_EQ(centred.asText()->forcedProperty,
            ParagraphProperty(DefinedParagraphProperty({.alignment = HorizontalAlignment::center})));
  // Once a paragraph property is forced, bold goes into that property's span style, not into the
  // separate forced span property used when nothing was forced.
  const LabelContext bold = Ops::updateSpan(centred, Ops::toggleBold(LabelFormatting::of(centred)));
  EXPECT_EQ(bold.asText()->forcedProperty,
            ParagraphProperty(DefinedParagraphProperty({.span = DefinedSpanProperty({.fontWeight = 6})})));
}

TEST(LabelFormattingOperations, MathTogglesFormulas) {
  const LabelContext caret = formattingContext({TextSpan({.text = "ab"})}, TextSelection::collapsed(1));
  // At a caret there is no text to convert, so "ab" is cut at 1 and a formula holding one space is
  // inserted. That space is then selected, 1 to 2, ready to be typed over.
  const LabelContext math = Ops::toggleMath(caret);
  EXPECT_EQ(spansOf(math), List<InlineSpan>({TextSpan({.text = "a"}), MathTextSpan({.text = " "}), TextSpan({.text = "b"})}));
  EXPECT_EQ(math.selection(), (TextSelection{1, 2}));
  // Toggling back turns the formula into text but keeps the inserted space, hence "a b".
  EXPECT_EQ(Ops::toggleMath(math).asText()->element->area().paragraph().text(), "a b");
  EXPECT_FALSE(TextContextHelper::isMathSelection(*Ops::toggleMath(math).asText()));
}

TEST(LabelFormattingOperations, FontFamilyDropsItselfFromTheFallbacks) {
  TextContext context = formattingContext({TextSpan({.text = "x"})}, {0, 0});
  context.tool = context.tool.withStyleSheet(
      TextStyleSheetItem("sheet", TextStyleSheet({.fontFamilyFallback = List<QString>({"B", "A"})})));
  // The label has no sheet of its own, so it receives a changed copy of the tool's sheet under the
  // same name. "A" leaves the fallbacks because it is now the main family.
  const LabelContext changed = Ops::setFontFamily(context, "A");
  const TextStyleSheetItem sheet = *changed.asText()->element->styleSheet();
  EXPECT_EQ(sheet.name(), "sheet");
  EXPECT_EQ(sheet.item().fontFamily(), "A");
  EXPECT_EQ(sheet.item().fontFamilyFallback(), List<QString>({"B"}));
  // Without a label the tool's sheet changes.
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  // A default tool carries no style sheet, so one has to be created here before the family can be
  // set.
  EXPECT_EQ(Ops::setFontFamily(empty, "Noto Serif").tool().styleSheet()->item().fontFamily(), "Noto Serif");
}

// The tool's mode is set to match the markdown element, so context and tool agree on the kind of
// label.
MarkdownContext markdownContext(const QString& text, TextSelection selection) {
  MarkdownContext context{.tool = LabelTool().withMode(LabelMode::markdown),
                          .textPainter = std::make_shared<LabelTextPainter>()};
  context.element = MarkdownElement({.text = text});
  context.selection = selection;
  return context;
}

QString markdownOf(const LabelContext& context) { return context.asMarkdown()->element->text(); }

TEST(LabelFormattingOperations, LineMarkersGoOnAndOffTheCaretsLine) {
  struct Case {
    const char* name;
    QString text;
    int caret;
    QString marker;
    QString expected;
    int expectedCaret;
  };
  const Case cases[] = {
      {"put on the second line", "one\ntwo", 6, "#", "one\n# two", 8},
      {"taken off again", "one\n# two", 8, "#", "one\ntwo", 6},
      {"a caret inside the marker stays on its line", "a\n## b", 3, "##", "a\nb", 2},
      {"another marker is added in front", "# a", 3, ">", "> # a", 5},
      {"an empty label", "", 0, "```", "``` ", 4},
  };
  for (const Case& c : cases) {
    // A line marker is written with one space after it. In the first case the caret's line starts
    // at 4, "# " adds two characters and the caret goes from 6 to 8. In the third, removing "## "
    // would take the caret from 3 to 0, on the line above, so it stops at the line's start, 2.
    const LabelContext next = Ops::toggleLineMarker(markdownContext(c.text, TextSelection::collapsed(c.caret)), c.marker);
    EXPECT_EQ(markdownOf(next), c.expected) << c.name;
    EXPECT_EQ(next.selection(), TextSelection::collapsed(c.expectedCaret)) << c.name;
  }
  // The bar shows a line marker on from the caret's line.
  EXPECT_EQ(LabelFormatting::of(markdownContext("one\n## two", TextSelection::collapsed(5))).currentLine, "## two");
  // The value runs from the start of the caret's line to the end of the text and is not cut at the
  // next break. Only its beginning tells which marker is on.
  EXPECT_EQ(LabelFormatting::of(markdownContext("one\n## two", TextSelection::collapsed(2))).currentLine,
            "one\n## two");
}

TEST(LabelFormattingOperations, InlineMarkersWrapTheSelection) {
  const LabelContext caret = Ops::toggleInlineMarker(markdownContext("ab", TextSelection::collapsed(1)), "**");
  // With nothing selected both markers go in at the caret, which ends between them: 1 plus the two
  // characters of "**" is 3.
  EXPECT_EQ(markdownOf(caret), "a****b");
  EXPECT_EQ(caret.selection(), TextSelection::collapsed(3));
  // A backward selection: the wrapped text with both markers is selected.
  const LabelContext range = Ops::toggleInlineMarker(markdownContext("x yz w", {4, 2}), "~~");
  EXPECT_EQ(markdownOf(range), "x ~~yz~~ w");
  // "yz" spans 2 to 4, and two markers of two characters each move the end to 8. The backward
  // selection comes out forward.
  EXPECT_EQ(range.selection().base, 2);
  EXPECT_EQ(range.selection().extent, 8);
  // Markers are the markdown bar's only: a text label and an empty context stay.
  const LabelContext text = formattingContext({TextSpan({.text = "ab"})}, {0, 1});
  EXPECT_EQ(Ops::toggleInlineMarker(text, "*"), text);
  EXPECT_EQ(Ops::toggleLineMarker(text, "#"), text);
  MarkdownContext none{.tool = LabelTool().withMode(LabelMode::markdown),
                       .textPainter = std::make_shared<LabelTextPainter>()};
  // An element with empty text does take a marker, as the last line marker case shows, but without
  // an element there is nothing to write into.
  EXPECT_EQ(Ops::toggleLineMarker(none, "#"), LabelContext(none));
}

TEST(LabelFormattingOperations, APacksStyleSheetGoesToTheLabelOrElseTheTool) {
  const PackItem<TextStyleSheet> item(PackAssetLocation({.namespace_ = "pack", .key = "Serif"}), NoteData(),
                                      TextStyleSheet({.fontFamily = "Noto Serif"}));
  const LabelContext labelled = Ops::setStyleSheetAsset(formattingContext({TextSpan({.text = "x"})}, {0, 0}), item);
  // The label gets the pack's sheet as a named item and the tool stays without one; the tool is
  // changed only when there is no label, as below.
  EXPECT_EQ(labelled.labelElement()->styleSheet(), item.toNamed());
  EXPECT_FALSE(labelled.tool().styleSheet());
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  EXPECT_EQ(Ops::setStyleSheetAsset(empty, item).tool().styleSheet(), item.toNamed());
  const LabelContext markdown = Ops::setStyleSheetAsset(markdownContext("m", {0, 0}), item);
  EXPECT_EQ(markdown.labelElement()->styleSheet(), item.toNamed());
}

// The whole text selected: the paragraph's style changes, also where the
// paragraph had none of its own (which would otherwise change nothing shown).
TEST(LabelFormattingOperations, BoldOverTheWholeTextGoesToTheParagraph) {
  const LabelContext plain = formattingContext({TextSpan({.text = "second"})}, {0, 6});
  // The range 0 to 6 is the whole of "second", which is what switches the bar to paragraph scope.
  ASSERT_TRUE(LabelFormatting::of(plain).paragraphScope);
  const LabelContext bold = Ops::updateSpan(plain, Ops::toggleBold(LabelFormatting::of(plain)));
  EXPECT_EQ(bold.asText()->element->area().paragraph().property(),
            ParagraphProperty(DefinedParagraphProperty({.span = DefinedSpanProperty({.fontWeight = 6})})));
  EXPECT_EQ(spansOf(bold), spansOf(plain)) << "the spans keep their own styles";
  // The spans carry no weight of their own, so the 6 shown here is inherited from the paragraph.
  EXPECT_EQ(LabelFormatting::of(bold).weight, 6);
  // A named paragraph style turns into a defined copy with the change.
  TextContext named = formattingContext({TextSpan({.text = "ab"})}, {2, 0}, NamedParagraphProperty({.name = "p"}));
  named.tool = named.tool.withStyleSheet(TextStyleSheetItem(
      "sheet", TextStyleSheet({.paragraphProperties = Map<DefinedParagraphProperty>(
                                   {{"p", DefinedParagraphProperty({.alignment = HorizontalAlignment::center})}})})));
  // The name "p" is resolved through the tool's sheet first, so the copy keeps the centred
  // alignment and gains italic. Without that step the alignment would be lost with the name.
  const LabelContext italic = Ops::updateSpan(named, Ops::toggleItalic(LabelFormatting::of(named)));
  EXPECT_EQ(italic.asText()->element->area().paragraph().property(),
            ParagraphProperty(DefinedParagraphProperty(
                {.span = DefinedSpanProperty({.italic = true}), .alignment = HorizontalAlignment::center})));
}

}  // namespace
}  // namespace quillet
