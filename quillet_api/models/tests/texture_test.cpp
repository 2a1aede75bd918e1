// Pattern textures: their JSON form without a discriminator, how numbers
// are read, the refusal of non-finite numbers, and the fourteen templates.

#include <quillet_api/models/texture/pattern_template.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Pins how a surface texture, which wraps a single pattern, is read, written and produced from a
// template. Most tests start from JSON text or a template value and compare either the written
// text or single fields of the pattern. The text here is the default pattern in written form, and
// it shows the fixed key order and that lengths keep a fraction while counts and colours do not.
// The template tests at the end go through the full list of template values, so adding one
// requires a new row there.
const std::string kDefaultJson =
    R"({"boxWidth":0.0,"boxHeight":0.0,"boxXCount":1,"boxYCount":1,"boxXSpace":0.0,"boxYSpace":0.0,)"
    R"("boxXColor":4280391411,"boxYColor":4294198070,"boxColor":4294967295,"boxXStroke":0.5,"boxYStroke":0.5})";

TEST(TextureTest, DefaultTextureIsWhiteWithoutLinesAndWritesElevenKeys) {
  // A pattern converts to a surface texture implicitly. The checks below tie together three ways
  // to get the default: building it in code, reading {} as a surface, and reading {} as a bare
  // pattern.
  const SurfaceTexture texture = PatternTexture();
  EXPECT_EQ(texture.toJsonText(), kDefaultJson);
  EXPECT_EQ(SurfaceTexture::fromJsonText("{}"), texture);
  EXPECT_EQ(PatternTexture::fromJsonText("{}"), texture.pattern());
  EXPECT_TRUE(texture.toString().startsWith("SurfaceTexture.pattern(boxWidth: 0.0, boxHeight: 0.0, boxXCount: 1"));
}

TEST(TextureTest, ValuesRoundTripByteForByte) {
  const std::string text =
      R"({"boxWidth":12.5,"boxHeight":-3.0,"boxXCount":0,"boxYCount":-2,"boxXSpace":-40.0,"boxYSpace":1e-300,)"
      R"("boxXColor":0,"boxYColor":16711680,"boxColor":4278190080,"boxXStroke":0.0,"boxYStroke":35.0})";
  // Negative sizes and spacings and zero or negative counts come back as they were given, so
  // neither the reader nor the writer clamps them. Code that draws a pattern has to cope with such
  // values.
  EXPECT_EQ(SurfaceTexture::fromJsonText(text).toJsonText(), text);
}

TEST(TextureTest, NumbersAreConvertedAndTypeIsIgnored) {
  const auto texture =
      SurfaceTexture::fromJsonText(R"({"type":"pattern","boxWidth":40,"boxXCount":2.9,"boxYCount":-1.5,)"
                                   R"("boxXColor":4294967295.7,"boxYStroke":null,"boxColor":null})")
          .pattern();
  // An integer is accepted for a length, so 40 reads as 40.0.
  EXPECT_EQ(texture.boxWidth(), 40.0);
  // Counts are cut toward zero, not rounded and not floored: 2.9 becomes 2 and, below, -1.5
  // becomes -1, where flooring would give -2.
  EXPECT_EQ(texture.boxXCount(), 2);
  EXPECT_EQ(texture.boxYCount(), -1);
  // These colours take the integer part of a number with a fraction, so 4294967295.7 reads as
  // 4294967295, which is 0xFFFFFFFF.
  EXPECT_EQ(texture.boxXColor(), SRGBColor(0xFFFFFFFF));
  // An explicit null falls back to the field's default, here 0.5, just as a missing key does. The
  // null boxColor below becomes white in the same way.
  EXPECT_EQ(texture.boxYStroke(), 0.5);
  EXPECT_EQ(texture.boxColor(), SRGBColor(0xFFFFFFFF));
}

TEST(TextureTest, ValuesOfTheWrongKindOrNotFiniteFailTheRead) {
  // The last text is valid JSON, but its root is an array where an object is needed, and it fails
  // with the same type error as a field of the wrong kind.
  for (const char* text :
       {R"({"boxWidth":"40"})", R"({"boxXCount":true})", R"({"boxColor":[1]})", R"({"boxYStroke":{}})", "[]"}) {
    // Adds the current input to any failure message; otherwise a failure inside the loop would not
    // show which text caused it.
    SCOPED_TRACE(text);
    EXPECT_THROW(SurfaceTexture::fromJsonText(text), JsonTypeError);
  }
  // Spacings that no number can hold would make the painter's steps endless.
  // Every number the parser gives is finite, up to the largest ones, and
  // kept as it is; beyond them the text is no JSON the reader accepts.
  const PatternTexture extreme =
      SurfaceTexture::fromJsonText(R"({"boxWidth":1.7976931348623157e308,"boxXSpace":-1.7976931348623157e308,)"
                                   R"("boxYStroke":4.9e-324})")
          .pattern();
  // Compared exactly, with no tolerance: the limits of double have to survive the read bit for
  // bit, down to the smallest denormal, 4.9e-324.
  EXPECT_EQ(extreme.boxWidth(), std::numeric_limits<double>::max());
  EXPECT_EQ(extreme.boxXSpace(), -std::numeric_limits<double>::max());
  EXPECT_EQ(extreme.boxYStroke(), std::numeric_limits<double>::denorm_min());
  // The last text is the closest case: 1.8e308 lies just above the largest double, about
  // 1.797e308. These fail while the text is being parsed, before any field is looked at, which is
  // why the error is a syntax error and not a type or range error.
  for (const char* text :
       {R"({"boxWidth":1e400})", R"({"boxXSpace":-1e400})", R"({"boxYStroke":1e999})", R"({"boxHeight":1.8e308})"}) {
    SCOPED_TRACE(text);
    try {
      SurfaceTexture::fromJsonText(text);
      ADD_FAILURE() << "read";
    } catch (const JsonSyntaxError& error) {
      EXPECT_STREQ(error.what(), "Invalid JSON: Problem while parsing a number");
    }
  }
  // A texture made in code cannot store what no reader could give back.
  EXPECT_THROW(SurfaceTexture(PatternTexture({.boxXSpace = std::numeric_limits<double>::infinity()})).toJsonText(),
               JsonWriteError);
  // NaN is refused like infinity, because JSON has no way to write either. The exception comes
  // when the texture is written, not when it is built.
  EXPECT_THROW(SurfaceTexture(PatternTexture({.boxWidth = std::nan("")})).toJsonText(), JsonWriteError);
  // Counts beyond 64 bits are refused rather than wrapped.
  EXPECT_THROW(SurfaceTexture::fromJsonText(R"({"boxXCount":1e300})"), JsonRangeError);
}

// One row per template: the enumeration value, the bare file name of its preview, and whether it
// is meant as a light or a dark background.
struct TemplateCase {
  PatternTemplate value;
  const char* assetName;
  PatternBackground background;
};

TEST(TextureTest, TemplatesNameTheirPreviewsAndTones) {
  const std::vector<TemplateCase> cases = {
      {PatternTemplate::plain, "plain.png", PatternBackground::light},
      {PatternTemplate::plainDark, "plain_dark.png", PatternBackground::dark},
      {PatternTemplate::ruled, "ruled.png", PatternBackground::light},
      {PatternTemplate::ruledDark, "ruled_dark.png", PatternBackground::dark},
      {PatternTemplate::ruledSimple, "ruled_simple.png", PatternBackground::light},
      {PatternTemplate::ruledSimpleDark, "ruled_simple_dark.png", PatternBackground::dark},
      {PatternTemplate::quad, "quad.png", PatternBackground::light},
      {PatternTemplate::quadDark, "quad_dark.png", PatternBackground::dark},
      {PatternTemplate::quadSimple, "quad_simple.png", PatternBackground::light},
      {PatternTemplate::quadSimpleDark, "quad_simple_dark.png", PatternBackground::dark},
      {PatternTemplate::music, "music.png", PatternBackground::light},
      {PatternTemplate::musicDark, "music_dark.png", PatternBackground::dark},
      {PatternTemplate::dotted, "dotted.png", PatternBackground::light},
      {PatternTemplate::dottedDark, "dotted_dark.png", PatternBackground::dark},
  };
  // Stops the test if a template was added or removed without changing the table, and keeps the
  // index used below within both lists.
  ASSERT_EQ(cases.size(), allPatternTemplateValues().size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.assetName);
    // The position is checked as well as the value, so the table has to stay in the order in which
    // the templates are listed.
    EXPECT_EQ(allPatternTemplateValues()[i], c.value);
    EXPECT_EQ(assetName(c.value), c.assetName);
    // The asset path is the bare file name with the fixed folder "templates/" in front, as in
    // "templates/quad_dark.png".
    EXPECT_EQ(asset(c.value), QStringLiteral("templates/") + c.assetName);
    EXPECT_EQ(background(c.value), c.background);
  }
  EXPECT_EQ(toString(PatternTemplate::quadSimpleDark), "PatternTemplate.quadSimpleDark");
  EXPECT_EQ(toString(PatternBackground::dark), "PatternBackground.dark");
}

TEST(TextureTest, TemplatesStandForTheirPatterns) {
  EXPECT_EQ(texture(PatternTemplate::plain), SurfaceTexture(PatternTexture()));
  // Spelled out in full as JSON, so that each number of these patterns is pinned. In the two
  // dotted rows boxYColor equals boxColor, white on light and black on dark, while boxXColor
  // differs between them. A change of fill in those templates therefore has to be made in both
  // fields.
  const std::vector<std::pair<PatternTemplate, std::string>> patterns = {
      {PatternTemplate::ruledSimple,
       R"({"boxWidth":0.0,"boxHeight":40.0,"boxXCount":1,"boxYCount":1,"boxXSpace":0.0,"boxYSpace":0.0,)"
       R"("boxXColor":4282006074,"boxYColor":4282006074,"boxColor":4294967295,"boxXStroke":0.5,"boxYStroke":0.5})"},
      {PatternTemplate::quad,
       R"({"boxWidth":40.0,"boxHeight":40.0,"boxXCount":1,"boxYCount":1,"boxXSpace":0.0,"boxYSpace":0.0,)"
       R"("boxXColor":4280391411,"boxYColor":4294198070,"boxColor":4294967295,"boxXStroke":0.5,"boxYStroke":0.5})"},
      {PatternTemplate::musicDark,
       R"({"boxWidth":0.0,"boxHeight":40.0,"boxXCount":1,"boxYCount":5,"boxXSpace":0.0,"boxYSpace":80.0,)"
       R"("boxXColor":4280391411,"boxYColor":4294967295,"boxColor":4278190080,"boxXStroke":0.5,"boxYStroke":0.5})"},
      {PatternTemplate::dotted,
       R"({"boxWidth":40.0,"boxHeight":40.0,"boxXCount":1,"boxYCount":2,"boxXSpace":0.0,"boxYSpace":0.0,)"
       R"("boxXColor":4288585374,"boxYColor":4294967295,"boxColor":4294967295,"boxXStroke":5.0,"boxYStroke":35.0})"},
      {PatternTemplate::dottedDark,
       R"({"boxWidth":40.0,"boxHeight":40.0,"boxXCount":1,"boxYCount":2,"boxXSpace":0.0,"boxYSpace":0.0,)"
       R"("boxXColor":4282006074,"boxYColor":4278190080,"boxColor":4278190080,"boxXStroke":5.0,"boxYStroke":35.0})"},
  };
  for (const auto& [value, text] : patterns) {
    SCOPED_TRACE(assetName(value).toStdString());
    EXPECT_EQ(texture(value).toJsonText(), text);
  }
  // The other dark versions differ from their light ones only in the fill.
  for (auto [light, dark] : {std::pair{PatternTemplate::plain, PatternTemplate::plainDark},
                             {PatternTemplate::ruled, PatternTemplate::ruledDark},
                             {PatternTemplate::ruledSimple, PatternTemplate::ruledSimpleDark},
                             {PatternTemplate::quad, PatternTemplate::quadDark},
                             {PatternTemplate::quadSimple, PatternTemplate::quadSimpleDark}}) {
    SCOPED_TRACE(assetName(dark).toStdString());
    // Builds the expected dark pattern from the light one by replacing the fill with opaque black.
    // The music and dotted pairs are left out of this list because their line colours change too.
    EXPECT_EQ(texture(dark).pattern(), texture(light).pattern().withBoxColor(SRGBColor(0xFF000000)));
  }
  // The light music template draws these lines in black, while the dark one, pinned in the table
  // above, uses white (4294967295).
  EXPECT_EQ(texture(PatternTemplate::music).pattern().boxYColor(), SRGBColor(0xFF000000));
}

}  // namespace
}  // namespace quillet
