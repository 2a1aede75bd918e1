#include <application/models/label/label_formatting.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

namespace Ops = LabelFormattingOperations;

TextContext formattingContext(std::vector<InlineSpan> spans, TextSelection selection,
                              ParagraphProperty property = UndefinedParagraphProperty()) {
  TextContext context{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  context.element = TextElement({.area = TextArea({.paragraph = TextParagraph(
                                                       {.property = std::move(property),
                                                        .textSpans = List<InlineSpan>(std::move(spans))})})});
  context.selection = selection;
  return context;
}

List<InlineSpan> spansOf(const LabelContext& context) { return context.asText()->element->area().paragraph().textSpans(); }

TEST(LabelFormattingOperations, BoldTogglesOnTheSelectionAndForNewText) {
  // No label yet: only the formatting of what is typed next changes.
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  const LabelContext first = Ops::updateSpan(empty, Ops::toggleBold(LabelFormatting::of(empty)));
  EXPECT_EQ(first.asText()->forcedSpanProperty, SpanProperty(DefinedSpanProperty({.fontWeight = 6})));
  const LabelContext second = Ops::updateSpan(first, Ops::toggleBold(LabelFormatting::of(first)));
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
  EXPECT_EQ(LabelFormatting::of(bold).weight, 6);
}

TEST(LabelFormattingOperations, ItalicOverTwoSpansKeepsTheFirstStyle) {
  const DefinedSpanProperty boldStyle({.fontWeight = 6});
  const LabelContext context =
      formattingContext({TextSpan({.text = "ab", .property = boldStyle}), TextSpan({.text = "cd"}), TextSpan({.text = "e"})}, {1, 3});
  const LabelContext italic = Ops::updateSpan(context, Ops::toggleItalic(LabelFormatting::of(context)));
  EXPECT_EQ(spansOf(italic), List<InlineSpan>({TextSpan({.text = "a", .property = boldStyle}),
                                                TextSpan({.text = "bc", .property = boldStyle.withItalic(true)}),
                                                TextSpan({.text = "d"}), TextSpan({.text = "e"})}));
}

TEST(LabelFormattingOperations, SizeColourAndScaleInputs) {
  const LabelContext context = formattingContext({TextSpan({.text = "abc"})}, {0, 1});
  const LabelFormatting shown = LabelFormatting::of(context);
  EXPECT_EQ(spansOf(Ops::updateSpan(context, Ops::setSize(shown, "1,5")))[0].property(),
            SpanProperty(DefinedSpanProperty({.size = 1.5})));
  EXPECT_EQ(spansOf(Ops::updateSpan(context, Ops::setSize(shown, "abc")))[0].property(),
            SpanProperty(DefinedSpanProperty()));
  // The picked colour takes the tool's opacity.
  const LabelContext red = Ops::updateSpan(context, Ops::setColor(SRGBColor(0x80FF0000), SRGBColor(0xFF000000)));
  EXPECT_EQ(spansOf(red)[0].property(), SpanProperty(DefinedSpanProperty({.color = SRGBColor(0xFFFF0000)})));
  EXPECT_EQ(Ops::setLabelScale(context, "abc"), LabelContext(context));
  EXPECT_EQ(Ops::setLabelScale(context, "0").labelElement()->scale(), 0);
}

TEST(LabelFormattingOperations, AlignmentWithoutLabelGoesToTheForcedProperty) {
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  const LabelContext centred = Ops::setParagraphAlignment(empty, HorizontalAlignment::center);
  EXPECT_EQ(centred.asText()->forcedProperty,
            ParagraphProperty(DefinedParagraphProperty({.alignment = HorizontalAlignment::center})));
  const LabelContext bold = Ops::updateSpan(centred, Ops::toggleBold(LabelFormatting::of(centred)));
  EXPECT_EQ(bold.asText()->forcedProperty,
            ParagraphProperty(DefinedParagraphProperty({.span = DefinedSpanProperty({.fontWeight = 6})})));
}

TEST(LabelFormattingOperations, MathTogglesFormulas) {
  const LabelContext caret = formattingContext({TextSpan({.text = "ab"})}, TextSelection::collapsed(1));
  const LabelContext math = Ops::toggleMath(caret);
  EXPECT_EQ(spansOf(math), List<InlineSpan>({TextSpan({.text = "a"}), MathTextSpan({.text = " "}), TextSpan({.text = "b"})}));
  EXPECT_EQ(math.selection(), (TextSelection{1, 2}));
  EXPECT_EQ(Ops::toggleMath(math).asText()->element->area().paragraph().text(), "a b");
  EXPECT_FALSE(TextContextHelper::isMathSelection(*Ops::toggleMath(math).asText()));
}

TEST(LabelFormattingOperations, FontFamilyDropsItselfFromTheFallbacks) {
  TextContext context = formattingContext({TextSpan({.text = "x"})}, {0, 0});
  context.tool = context.tool.withStyleSheet(
      TextStyleSheetItem("sheet", TextStyleSheet({.fontFamilyFallback = List<QString>({"B", "A"})})));
  const LabelContext changed = Ops::setFontFamily(context, "A");
  const TextStyleSheetItem sheet = *changed.asText()->element->styleSheet();
  EXPECT_EQ(sheet.name(), "sheet");
  EXPECT_EQ(sheet.item().fontFamily(), "A");
  EXPECT_EQ(sheet.item().fontFamilyFallback(), List<QString>({"B"}));
  // Without a label the tool's sheet changes.
  TextContext empty{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>()};
  EXPECT_EQ(Ops::setFontFamily(empty, "Noto Serif").tool().styleSheet()->item().fontFamily(), "Noto Serif");
}

}  // namespace
}  // namespace quillet
