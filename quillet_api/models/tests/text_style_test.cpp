// Span, paragraph and area styles and style sheets: JSON, equality and
// resolving a style against the sheet in force.

#include <quillet_api/models/text/text_style_sheet.h>
#include <quillet_api/models/text/text_style_sheet_item.h>
#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Checks style models mainly by passing JSON text through their readers and writers and comparing
// the result with the expected text, key order and number format included. Style sheets hold two
// separate maps of defined styles, one for spans and one for paragraphs, and the last test looks
// up named styles in them. Failure cases pin the exception class and, for some, the exact message.
// The constant here is the written form of a span style with nothing set. Several tests splice it
// into larger texts, so a new span key or a change of key order has to be made here first.
const char* const kAllAbsentSpan =
    R"({"size":null,"color":null,"fontWeight":null,"lineThrough":null,"underline":null,"overline":null,)"
    R"("italic":null,"letterSpacing":null,"decorationColor":null,"decorationStyle":null,)"
    R"("decorationThickness":null,"backgroundColor":null,"type":"defined"})";

TEST(TextStyleTest, EmptyStyleSheetGetsDefaultsAndWritesAllFourKeys) {
  const auto sheet = TextStyleSheet::fromJsonText("{}");
  EXPECT_EQ(sheet.fontFamily(), "Roboto");
  EXPECT_TRUE(sheet.fontFamilyFallback().empty());
  EXPECT_TRUE(sheet.spanProperties().empty());
  EXPECT_TRUE(sheet.paragraphProperties().empty());
  // Empty containers are written as [] and {}, not as null and not left out, so the output has the
  // same four keys whether or not the sheet holds anything.
  EXPECT_EQ(sheet.toJsonText(),
            R"({"fontFamily":"Roboto","fontFamilyFallback":[],"spanProperties":{},"paragraphProperties":{}})");
}

TEST(TextStyleTest, StyleSheetRoundTripsByteForByteKeepingEntryOrder) {
  const std::string text =
      R"({"fontFamily":"Inter","fontFamilyFallback":["Noto","Symbola"],"spanProperties":{"z":)" +
      std::string(kAllAbsentSpan) +
      R"(,"a":{"size":14.5,"color":4278190335,"fontWeight":6,"lineThrough":false,)"
      R"("underline":true,"overline":false,"italic":true,"letterSpacing":-0.5,"decorationColor":4294901760,)"
      R"("decorationStyle":"double","decorationThickness":2.0,"backgroundColor":0,"type":"defined"}},)"
      R"("paragraphProperties":{"h1":{"span":)" +
      kAllAbsentSpan + R"(,"alignment":"center","type":"defined"}}})";
  EXPECT_EQ(TextStyleSheet::fromJsonText(text).toJsonText(), text);
}

TEST(TextStyleTest, AllAbsentSpanStyleWritesTwelveNulls) {
  // A style built in code and one read from twelve explicit nulls have to agree, so null in JSON
  // and an unset field mean the same thing.
  EXPECT_EQ(DefinedSpanProperty().toJsonText(), kAllAbsentSpan);
  EXPECT_EQ(DefinedSpanProperty::fromJsonText(kAllAbsentSpan), DefinedSpanProperty());
  EXPECT_EQ(SpanProperty::fromJsonText(R"({"type":"undefined"})").toJsonText(), R"({"type":"undefined"})");
  EXPECT_EQ(NamedSpanProperty({.name = "em"}).toJsonText(), R"({"name":"em","type":"named"})");
}

TEST(TextStyleTest, NumbersAndColoursReadAsTheirFields) {
  // The weight is cut to its integer part, so 6.7 gives 6, and the size accepts an integer, so 12
  // gives 12.0. The colour 8589934591 is 0x1FFFFFFFF, one bit wider than 32, and loses that top
  // bit to become 0xFFFFFFFF.
  const auto span = DefinedSpanProperty::fromJsonText(R"({"fontWeight":6.7,"size":12,"color":8589934591})");
  EXPECT_EQ(span.fontWeight(), 6);
  EXPECT_EQ(span.size(), 12.0);
  // A colour is masked to its 32 bits.
  EXPECT_EQ(span.color(), SRGBColor(0xFFFFFFFF));
  // A span colour has to be a JSON integer, so 4278190080.0 is refused although its fraction is
  // zero. EXPECT_THROW also accepts classes derived from JsonReadError, so this loop pins that the
  // read fails, not which kind of read error it raises.
  for (const char* json : {R"({"color":4278190080.0})", R"({"size":"12"})", R"({"italic":1})",
                           R"({"decorationStyle":"dashdot"})", R"({"fontWeight":true})"})
    EXPECT_THROW(DefinedSpanProperty::fromJsonText(json), JsonReadError) << json;
}

TEST(TextStyleTest, FontWeightsOutsideTheNineAreClampedByUsers) {
  // The result stays within 0 to 8, whatever weight was stored: -4 goes up to 0, 1000000 comes
  // down to 8, and a missing weight counts as 3. The reader itself does not clamp, so code that
  // picks one of the nine weights should go through this function.
  EXPECT_EQ(DefinedSpanProperty::fontWeightIndex(std::nullopt), 3);
  EXPECT_EQ(DefinedSpanProperty::fontWeightIndex(-4), 0);
  EXPECT_EQ(DefinedSpanProperty::fontWeightIndex(6), 6);
  EXPECT_EQ(DefinedSpanProperty::fontWeightIndex(1'000'000), 8);
}

// A sheet entry stored with "type" "named" (and maybe no name) is read as the
// defined style it is, and every kind writes its own "type", so a later read
// of the same page never meets a "named" entry without a name.
TEST(TextStyleTest, SheetEntriesAreDefinedStylesWhateverTheirType) {
  const auto sheet = TextStyleSheet::fromJsonText(R"({"spanProperties":{"b":{"type":"named","italic":true}}})");
  const auto asDefined = TextStyleSheet::fromJsonText(R"({"spanProperties":{"b":{"type":"defined","italic":true}}})");
  EXPECT_EQ(sheet, asDefined);
  const std::string written = sheet.toJsonText();
  // Looks for the italic value together with the key that follows it, which proves that the flag
  // survived and that the full list of span keys was written around it.
  EXPECT_NE(written.find(R"("italic":true,"letterSpacing")"), std::string::npos);
  EXPECT_EQ(written.find(R"("named")"), std::string::npos);
  EXPECT_EQ(TextStyleSheet::fromJsonText(written), sheet);
  // And as the item of a named style sheet, the way text elements store it.
  const auto document = json::Document::parse(R"({"name":"Notes","item":)" + written + "}");
  const auto item = TextStyleSheetItem::fromJson(document.root());
  const auto again = json::Document::parse(item.toJsonText());
  EXPECT_EQ(TextStyleSheetItem::fromJson(again.root()), item);
}

TEST(TextStyleTest, ParagraphStyleWithNullSpanReadsAllAbsent) {
  // The null span becomes a default span style instead of an error, and the missing alignment
  // becomes left. Writing then spells both out, so the output is longer than the input.
  const auto paragraph = ParagraphProperty::fromJsonText(R"({"span":null,"type":"defined"})");
  // Has to be an ASSERT, because the lines below dereference the pointer that as gives for this
  // kind.
  ASSERT_TRUE(paragraph.is<DefinedParagraphProperty>());
  EXPECT_EQ(paragraph.as<DefinedParagraphProperty>()->span(), DefinedSpanProperty());
  EXPECT_EQ(paragraph.as<DefinedParagraphProperty>()->alignment(), HorizontalAlignment::left);
  EXPECT_EQ(paragraph.toJsonText(),
            R"({"span":)" + std::string(kAllAbsentSpan) + R"(,"alignment":"left","type":"defined"})");
}

// A missing "type" is reported as the text "null", in the same message form as an unknown kind
// such as "bold". The class name in the error tells which union refused the value.
TEST(TextStyleTest, UnionAndEnumerationErrors) {
  struct Case {
    const char* json;
    const char* className;
    const char* message;
  };
  const Case cases[] = {{R"({"type":"bold"})", "SpanProperty", R"(Invalid union type "bold"!)"},
                        {R"({"name":"x"})", "SpanProperty", R"(Invalid union type "null"!)"}};
  for (const auto& c : cases) {
    try {
      SpanProperty::fromJsonText(c.json);
      // Reached when the read succeeds. Without it, a reader that wrongly accepted the text would
      // let the test pass, since no exception means no check runs.
      ADD_FAILURE() << c.json;
    } catch (const JsonUnionError& e) {
      EXPECT_EQ(e.className(), c.className);
      EXPECT_EQ(e.message(), c.message);
    }
  }
  try {
    ParagraphProperty::fromJsonText("{}");
    ADD_FAILURE();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "ParagraphProperty");
  }
  try {
    // No "type" is needed to get as far as the alignment here. The message lists the vertical
    // choices in order, so adding or reordering one changes the expected text.
    AreaProperty::fromJsonText(R"({"alignment":"middle"})");
    ADD_FAILURE();
  } catch (const JsonArgumentError& e) {
    EXPECT_STREQ(e.what(), "`middle` is not one of the supported values: top, center, bottom");
  }
  // The kind is known here but its required name is missing, so the failure is a type error and
  // not a union error. The two lines after it show that map values and list items are checked as
  // well.
  EXPECT_THROW(SpanProperty::fromJsonText(R"({"type":"named"})"), JsonTypeError);
  EXPECT_THROW(TextStyleSheet::fromJsonText(R"({"spanProperties":{"a":1}})"), JsonTypeError);
  EXPECT_THROW(TextStyleSheet::fromJsonText(R"({"fontFamilyFallback":[1]})"), JsonTypeError);
}

TEST(TextStyleTest, EqualityIgnoresTheTypeAndMapOrder) {
  EXPECT_EQ(SpanProperty(UndefinedSpanProperty()), SpanProperty(UndefinedSpanProperty()));
  EXPECT_EQ(NamedSpanProperty({.name = "a"}), NamedSpanProperty({.name = "a"}));
  const auto a = TextStyleSheet::fromJsonText(R"({"spanProperties":{"x":{"size":1},"y":{"size":2}}})");
  const auto b = TextStyleSheet::fromJsonText(R"({"spanProperties":{"y":{"size":2},"x":{"size":1}}})");
  EXPECT_EQ(a, b);
  // Equal sheets need equal hashes for use as keys in hashed containers, so the hash must not
  // depend on the order of the map entries either.
  EXPECT_EQ(a.hash(), b.hash());
  // Fallback fonts form an ordered list, unlike the style maps, so swapping "a" and "b" makes a
  // different sheet.
  EXPECT_NE(TextStyleSheet::fromJsonText(R"({"fontFamilyFallback":["a","b"]})"),
            TextStyleSheet::fromJsonText(R"({"fontFamilyFallback":["b","a"]})"));
  EXPECT_EQ(SpanProperty(UndefinedSpanProperty()).toString(), "SpanProperty.undefined()");
  EXPECT_EQ(ParagraphProperty(NamedParagraphProperty({.name = "p"})).toString(), "ParagraphProperty.named(name: p)");
  EXPECT_EQ(toString(HorizontalAlignment::left), "HorizontalAlignment.left");
}

TEST(TextStyleTest, ResolvingAgainstTheSheetInForce) {
  // Weight 6 and centre alignment both differ from the defaults, so a lookup that returned a fresh
  // default style could not be mistaken for the right entry.
  const DefinedSpanProperty bold({.fontWeight = 6});
  const DefinedParagraphProperty centred({.alignment = HorizontalAlignment::center});
  const TextStyleSheet sheet({.spanProperties = {{"b", bold}}, .paragraphProperties = {{"c", centred}}});
  const std::optional<TextStyleSheet> none;

  EXPECT_EQ(sheet.getSpanProperty("b"), bold);
  // "c" exists in this sheet, but as a paragraph style. Span and paragraph names are looked up in
  // separate maps, so it is not found here.
  EXPECT_FALSE(sheet.getSpanProperty("c"));
  EXPECT_EQ(sheet.getParagraphProperty("c"), centred);

  const DefinedSpanProperty own({.italic = true});
  // A defined style carries its own values and comes back unchanged, even with no sheet in force.
  EXPECT_EQ(resolveSpanProperty(none, own), own);
  EXPECT_EQ(resolveSpanProperty(sheet, NamedSpanProperty({.name = "b"})), bold);
  // A name that the sheet lacks gives an empty result rather than a default style or an exception,
  // and so do a named style without a sheet and an undefined style. Callers have to handle the
  // empty result themselves.
  EXPECT_FALSE(resolveSpanProperty(sheet, NamedSpanProperty({.name = "x"})));
  EXPECT_FALSE(resolveSpanProperty(none, NamedSpanProperty({.name = "b"})));
  EXPECT_FALSE(resolveSpanProperty(sheet, UndefinedSpanProperty()));
  EXPECT_EQ(resolveParagraphProperty(sheet, NamedParagraphProperty({.name = "c"})), centred);
  EXPECT_FALSE(resolveParagraphProperty(none, NamedParagraphProperty({.name = "c"})));
  EXPECT_FALSE(resolveParagraphProperty(sheet, UndefinedParagraphProperty()));
}

}  // namespace
}  // namespace quillet
