// Paints and gradients: defaults, JSON, the colour operations and sources.

#include <quillet_api/models/paint/element_paint.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Colours are written as decimal numbers with alpha in the top byte: 4278190080 is 0xFF000000,
// opaque black, and 4294967295 is 0xFFFFFFFF, opaque white. Both the paint and the gradient tests
// compare with this text, so a changed default shows up in each.
const char* const kDefaultLinear =
    R"({"start":{"x":0.0,"y":0.0},"end":{"x":1.0,"y":0.0},"stops":[{"offset":0.0,"color":4278190080},)"
    R"({"offset":1.0,"color":4294967295}],"type":"linear"})";

TEST(ElementPaintTest, MinimalObjectsReadTheirDefaults) {
  struct Case {
    const char* json;
    const char* written;
  };
  // Each input has only what its type requires, and the output shows every default filled in, with
  // the type key last. A null in the second column marks the gradient, whose expected text is put
  // together from kDefaultLinear in the loop.
  const Case cases[] = {
      {R"({"type":"solid"})", R"({"color":4278190080,"blur":0.0,"type":"solid"})"},
      {R"({"type":"image","source":"a.png"})",
       R"({"source":"a.png","tint":4294967295,"scale":0.25,"blur":0.0,"type":"image"})"},
      {R"({"type":"svg","source":""})", R"({"source":"","tint":4294967295,"scale":0.25,"blur":0.0,"type":"svg"})"},
      {R"({"type":"gradient"})", nullptr},
  };
  for (const auto& c : cases) {
    const auto paint = ElementPaint::fromJsonText(c.json);
    // Appended one piece at a time: gcc 12 reports a false array-bounds
    // error on the inlined chain of operator+ here.
    std::string expected;
    if (c.written) {
      expected = c.written;
    } else {
      expected.append(R"({"gradient":)").append(kDefaultLinear).append(R"(,"blur":0.0,"type":"gradient"})");
    }
    EXPECT_EQ(paint.toJsonText(), expected) << c.json;
  }
  // Reading the minimal object must also give the same value as default construction, not just the
  // same text.
  EXPECT_EQ(ElementPaint::fromJsonText(R"({"type":"gradient"})"), ElementPaint(GradientElementPaint()));
}

TEST(ElementPaintTest, NumbersAndErrors) {
  // A float colour is cut, an integer blur is a float.
  const auto paint = ElementPaint::fromJsonText(R"({"type":"solid","color":4278190080.0,"blur":2})");
  EXPECT_EQ(paint.as<SolidElementPaint>()->color(), SRGBColor(0xFF000000));
  EXPECT_EQ(paint.blur(), 2.0);
  // Colours keep their 32 bits only.
  EXPECT_EQ(ElementPaint::fromJsonText(R"({"type":"solid","color":-1})").previewColor(), SRGBColor(0xFFFFFFFF));

  // A try block is used because the error's fields are checked as well as its type. ADD_FAILURE
  // makes the test fail if nothing is thrown. A missing type is reported as "null" in the message.
  try {
    ElementPaint::fromJsonText(R"({"color":4278190080})");
    ADD_FAILURE();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "ElementPaint");
    EXPECT_EQ(e.message(), R"(Invalid union type "null"!)");
  }
  // The causes differ, from a missing source to an unknown gradient type, yet share one list
  // because EXPECT_THROW also accepts classes derived from the one named. A boolean blur is
  // refused, not read as 0 or 1.
  for (const char* json : {R"({"type":"image"})", R"({"type":"svg","source":1})", R"({"type":"solid","color":"red"})",
                           R"({"type":"image","source":"a","scale":"big"})", R"({"type":"gradient","gradient":[]})",
                           R"({"type":"gradient","gradient":{"type":"conic"}})", R"({"type":"solid","blur":true})"})
    EXPECT_THROW(ElementPaint::fromJsonText(json), JsonReadError) << json;
}

TEST(ElementPaintTest, PreviewAndRealColours) {
  const auto gradient = [](List<ElementGradientStop> stops) {
    return ElementPaint(GradientElementPaint({.gradient = LinearElementGradient({.stops = std::move(stops)})}));
  };
  struct Case {
    const char* name;
    ElementPaint paint;
    std::uint32_t preview;
    // An empty value means that the paint has no real colour, although it still has a preview.
    std::optional<std::uint32_t> real;
  };
  // A solid paint gives its colour for both. Image and SVG paints preview their tint, white by
  // default, but have no real colour. A gradient uses its first stop whose alpha is not zero: with
  // 0x00FFFFFF before 0xFFF44336, both results are 0xFFF44336. Without such a stop the preview
  // falls back to opaque black and there is no real colour.
  const Case cases[] = {
      {"solid", SolidElementPaint({.color = SRGBColor(0x80123456)}), 0x80123456, 0x80123456},
      {"image", ImageElementPaint({.source = "a", .tint = SRGBColor(0x11223344)}), 0x11223344, std::nullopt},
      {"svg", SvgElementPaint({.source = "a"}), 0xFFFFFFFF, std::nullopt},
      {"no stops", gradient({}), 0xFF000000, std::nullopt},
      {"transparent stops",
       gradient({ElementGradientStop(0, SRGBColor(0x00FF0000)), ElementGradientStop(1, SRGBColor(0x0000FF00))}),
       0xFF000000, std::nullopt},
      {"first visible stop",
       gradient({ElementGradientStop(0, SRGBColor(0x00FFFFFF)), ElementGradientStop(1, SRGBColor(0xFFF44336))}),
       0xFFF44336, 0xFFF44336},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.paint.previewColor(), SRGBColor(c.preview)) << c.name;
    EXPECT_EQ(c.paint.realColor(), c.real ? std::optional(SRGBColor(*c.real)) : std::nullopt) << c.name;
  }
}

TEST(ElementPaintTest, WithAlphaReplacesTheAlphaByteOnly) {
  EXPECT_EQ(ElementPaint::opaqueBlack().withAlpha(0), ElementPaint(SolidElementPaint({.color = SRGBColor(0)})));

  // For an image the alpha goes into the tint: 0xFF336699 with 0x40 becomes 0x40336699. The
  // source, scale and blur are kept.
  const ElementPaint image =
      ImageElementPaint({.source = "t.png", .tint = SRGBColor(0xFF336699), .scale = 2, .blur = 1});
  EXPECT_EQ(image.withAlpha(0x40),
            ElementPaint(ImageElementPaint({.source = "t.png", .tint = SRGBColor(0x40336699), .scale = 2, .blur = 1})));

  // Every stop gets the new alpha, even a fully transparent one, whose colour bits survive:
  // 0x0000FF00 becomes 0xFF00FF00. The offsets descend so that a change of order would show.
  const ElementPaint radial = GradientElementPaint(
      {.gradient = RadialElementGradient({.focal = QPointF(0.2, 0.3),
                                          .stops = {ElementGradientStop(0.75, SRGBColor(0x80FF0000)),
                                                    ElementGradientStop(0.25, SRGBColor(0x0000FF00))}}),
       .blur = 3});
  const auto opaque = radial.withAlpha(255);
  const auto* paint = opaque.as<GradientElementPaint>();
  // These checks must stop the test, since the lines after them dereference the pointer.
  ASSERT_NE(paint, nullptr);
  const auto* gradient = paint->gradient().as<RadialElementGradient>();
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->stops().size(), 2u);
  EXPECT_EQ(gradient->stops()[0], ElementGradientStop(0.75, SRGBColor(0xFFFF0000)));
  EXPECT_EQ(gradient->stops()[1], ElementGradientStop(0.25, SRGBColor(0xFF00FF00)));
  EXPECT_EQ(gradient->focal(), QPointF(0.2, 0.3));
  EXPECT_EQ(paint->blur(), 3.0);
}

// An alpha outside 0..255 is clamped, never spilled into the bits above the
// colour, which reading masks away: a saved paint comes back the same.
TEST(ElementPaintTest, WithAlphaKeepsColoursWithinTheirBits) {
  // Shifted into the alpha byte, 256 would need a 33rd bit; clamped to 255 it gives 0xFF000000. In
  // the same way -1 becomes 0.
  EXPECT_EQ(ElementPaint::opaqueBlack().withAlpha(256).previewColor(), SRGBColor(0xFF000000));
  EXPECT_EQ(ElementPaint::opaqueBlack().withAlpha(-1).previewColor(), SRGBColor(0x00000000));
}

// Solid and gradient paints refer to no source. An SVG paint lists its source even when that is
// the empty string, so callers can receive an empty entry.
TEST(ElementPaintTest, Sources) {
  EXPECT_TRUE(ElementPaint::opaqueBlack().sources().empty());
  EXPECT_TRUE(ElementPaint(GradientElementPaint()).sources().empty());
  const auto svg = ElementPaint(SvgElementPaint({.source = ""})).sources();
  ASSERT_EQ(svg.size(), 1u);
  EXPECT_EQ(svg[0], "");
}

TEST(ElementPaintTest, StringForms) {
  // Colours print as decimal numbers, and a double given as 1 prints as 1.0.
  EXPECT_EQ(ElementPaint::opaqueBlack().toString(), "ElementPaint.solid(color: 4278190080, blur: 0.0)");
  EXPECT_EQ(ElementGradientStop(1, SRGBColor(5)).toString(), "ElementGradientStop(offset: 1.0, color: 5)");
}

TEST(ElementGradientTest, MinimalObjectsAndKeyOrder) {
  EXPECT_EQ(ElementGradient::fromJsonText(R"({"type":"linear"})").toJsonText(), kDefaultLinear);
  // The absent focal point and focal radius are written as null, and reading those nulls gives an
  // equal gradient.
  const auto radial = ElementGradient::fromJsonText(R"({"type":"radial"})");
  const std::string written =
      R"({"center":{"x":0.5,"y":0.5},"radius":0.5,"focal":null,"focalRadius":null,"stops":[{"offset":0.0,)"
      R"("color":4278190080},{"offset":1.0,"color":4294967295}],"type":"radial"})";
  EXPECT_EQ(radial.toJsonText(), written);
  EXPECT_EQ(ElementGradient::fromJsonText(written), radial);
}

TEST(ElementGradientTest, StopsAndNumbers) {
  // An empty list of stops is kept as it is, whereas null counts as missing and brings back the
  // two default stops.
  EXPECT_TRUE(ElementGradient::fromJsonText(R"({"type":"linear","stops":[]})").stops().empty());
  EXPECT_EQ(ElementGradient::fromJsonText(R"({"type":"linear","stops":null})").stops().size(), 2u);
  // An empty stop reads as offset 0 and opaque black. The fractional colour 4294901760.9 is cut to
  // 4294901760, which is 0xFFFF0000, and the whole number 1 is accepted as the radius.
  const auto g = ElementGradient::fromJsonText(
      R"({"type":"radial","radius":1,"stops":[{},{"offset":1,"color":4294901760.9},{"offset":0.5}]})");
  EXPECT_EQ(g.as<RadialElementGradient>()->radius(), 1.0);
  ASSERT_EQ(g.stops().size(), 3u);
  EXPECT_EQ(g.stops()[0], ElementGradientStop(0, SRGBColor(0xFF000000)));
  EXPECT_EQ(g.stops()[1], ElementGradientStop(1, SRGBColor(0xFFFF0000)));
  // Stops stay in the order given, descending offsets included.
  EXPECT_EQ(g.stops()[2].offset(), 0.5);
  EXPECT_EQ(ElementGradient::fromJsonText(g.toJsonText()), g);
}

TEST(ElementGradientTest, ErrorsAndEquality) {
  // Points must be objects with numeric members, so an array or a quoted number is refused. A
  // fault inside a single stop fails the whole gradient.
  for (const char* json : {R"({"type":"conic"})", R"({})", R"({"type":"linear","start":[0,0]})",
                           R"({"type":"linear","end":{"x":"1","y":0}})", R"({"type":"radial","radius":"1"})",
                           R"({"type":"radial","focalRadius":true})", R"({"type":"linear","stops":{}})",
                           R"({"type":"linear","stops":[1]})", R"({"type":"linear","stops":[{"color":"x"}]})"})
    EXPECT_THROW(ElementGradient::fromJsonText(json), JsonReadError) << json;
  // A focal point set to (0.5, 0.5) equals the default centre but still differs from having none.
  // Passing std::nullopt clears it and restores equality.
  const RadialElementGradient plain;
  EXPECT_NE(ElementGradient(plain), ElementGradient(plain.withFocal(QPointF(0.5, 0.5))));
  EXPECT_EQ(ElementGradient(plain.withFocal(QPointF(0.5, 0.5)).withFocal(std::nullopt)), ElementGradient(plain));
  EXPECT_NE(ElementGradient(LinearElementGradient()), ElementGradient(RadialElementGradient()));
}

}  // namespace
}  // namespace quillet
