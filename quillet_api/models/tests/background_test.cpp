// Page backgrounds: the union reader, the exact JSON of each kind, the
// sources they name, identity equality and the refusal of non-finite sizes.

#include <quillet_api/models/background/background.h>
#include <quillet_api/models/tests/union_error.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillet {
namespace {

// Byte equality fixes the member order, with "type" last, and the number format. The extra object
// has "b" before "a", so its members must keep the order they were read in. The first texture has
// no "type" of its own, and none may be added.
TEST(BackgroundTest, EachKindRoundTripsByteForByte) {
  for (const std::string text : {
           R"({"texture":{"boxWidth":0.0,"boxHeight":40.0,"boxXCount":1,"boxYCount":5,"boxXSpace":0.0,)"
           R"("boxYSpace":80.0,"boxXColor":4280391411,"boxYColor":4278190080,"boxColor":4294967295,)"
           R"("boxXStroke":0.5,"boxYStroke":0.5},"extra":{"b":[1,{"c":null}],"a":"x"},"type":"texture"})",
           R"({"source":"file:QLET/images/a.png","width":100.0,"height":50.0,"scaleX":0.5,"scaleY":2.0,)"
           R"("extra":{"onenote:filename":"a.png"},"type":"image"})",
           R"({"source":"data:image/svg+xml;base64,PHN2Zy8+","width":-1.0,"height":0.0,"scaleX":1.0,)"
           R"("scaleY":1.0,"extra":{},"type":"svg"})",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Background::fromJsonText(text).toJsonText(), text);
  }
}

// Defaults are seen in two ways: the texture is compared with one built from no arguments, the
// image by the text it writes.
TEST(BackgroundTest, MissingKeysTakeTheirDefaults) {
  const Background texture = Background::fromJsonText(R"({"type":"texture","texture":{"type":"pattern"}})");
  // Stops the test on another kind, because the pointer from as is used right after.
  ASSERT_TRUE(texture.is<TextureBackground>());
  EXPECT_EQ(texture.as<TextureBackground>()->texture(), SurfaceTexture(PatternTexture()));
  EXPECT_TRUE(texture.extra().empty());

  const Background image =
      Background::fromJsonText(R"({"type":"image","source":"a","width":100,"height":50,"scaleY":null,"extra":null})");
  // A null scaleY and a null extra count as missing and become 1.0 and an empty object, like the
  // absent scaleX.
  EXPECT_EQ(image.toJsonText(),
            R"({"source":"a","width":100.0,"height":50.0,"scaleX":1.0,"scaleY":1.0,"extra":{},"type":"image"})");
}

TEST(BackgroundTest, BadObjectsFail) {
  // Fixes the union name, so each case below needs only its JSON text and the expected message.
  const auto unionMessage = [](const char* text) { return unionErrorMessage<Background>(text, "Background"); };
  EXPECT_EQ(unionMessage(R"({"type":"pattern"})"), R"(Invalid union type "pattern"!)");
  // Without a "type" the message says "null", just as if that were the name of a kind.
  EXPECT_EQ(unionMessage(R"({"texture":{}})"), R"(Invalid union type "null"!)");
  // Kinds are matched with their case, so "Image" is unknown.
  EXPECT_EQ(unionMessage(R"({"type":"Image","source":"a","width":1,"height":1})"), R"(Invalid union type "Image"!)");

  for (const char* text : {
           R"({"type":"texture"})",
           R"({"type":"texture","texture":null})",
           R"({"type":"texture","texture":"plain"})",
           R"({"type":"svg","source":"a","width":"100","height":1})",
           R"({"type":"image","width":1,"height":1})",
           R"({"type":"image","source":"a","width":1})",
           R"({"type":"image","source":"a","width":1,"height":1,"extra":[]})",
       }) {
    // Here the kind is known and its members are at fault, which gives a type error and not the
    // union message.
    SCOPED_TRACE(text);
    EXPECT_THROW(Background::fromJsonText(text), JsonTypeError);
  }
  // A tile that no number can hold would make the tiling endless: the
  // largest numbers read as they are, larger ones are no JSON the reader
  // accepts, and a background made in code with one cannot be written.
  const Background huge = Background::fromJsonText(
      R"({"type":"svg","source":"a","width":1.7976931348623157e308,"height":-1.7976931348623157e308,"scaleX":5e-324})");
  // The extremes must arrive exactly, neither clamped nor rounded; for scaleX that is the smallest
  // positive double, which must not become 0.
  EXPECT_EQ(huge.as<SvgBackground>()->width(), std::numeric_limits<double>::max());
  EXPECT_EQ(huge.as<SvgBackground>()->height(), -std::numeric_limits<double>::max());
  EXPECT_EQ(huge.as<SvgBackground>()->scaleX(), std::numeric_limits<double>::denorm_min());
  // EXPECT_THROW would check only the exception type. Catching it by hand allows the message to be
  // compared, and ADD_FAILURE reports the case where nothing is thrown.
  try {
    Background::fromJsonText(R"({"type":"image","source":"a","width":1e400,"height":1})");
    ADD_FAILURE() << "read";
  } catch (const JsonSyntaxError& error) {
    EXPECT_STREQ(error.what(), "Invalid JSON: Problem while parsing a number");
  }
  const double infinity = std::numeric_limits<double>::infinity();
  // Building such a background does not fail; the error comes from writing it. A negative infinity
  // in a scale and a positive one in a width are both refused.
  EXPECT_THROW(Background(ImageBackground({.source = "a", .width = 1, .height = 1, .scaleY = -infinity})).toJsonText(),
               JsonWriteError);
  EXPECT_THROW(Background(SvgBackground({.source = "a", .width = infinity, .height = 1})).toJsonText(), JsonWriteError);
}

// An empty source is still listed as one entry, so users of the list have to expect empty names. A
// pattern texture names no source at all.
TEST(BackgroundTest, SourcesNameTheAssetOfImageAndSvgBackgrounds) {
  EXPECT_TRUE(Background(TextureBackground({.texture = PatternTexture()})).sources().empty());
  EXPECT_EQ(Background(ImageBackground({.source = "a.png", .width = 1, .height = 1})).sources(),
            List<QString>({"a.png"}));
  EXPECT_EQ(Background(SvgBackground({.source = "", .width = 1, .height = 1})).sources(), List<QString>({""}));
  // Checked at compile time: a texture background that began to satisfy the concept would stop the
  // build.
  static_assert(SourcedElement<ImageBackground> && SourcedElement<SvgBackground>);
  static_assert(!SourcedElement<TextureBackground>);
}

// Equality asks whether two values come from the same object, so a copy is equal and a twin with
// the same contents is not. sameFields compares the contents, including the kind and the extra
// data.
TEST(BackgroundTest, BackgroundsCompareByIdentity) {
  const Background a = ImageBackground({.source = "a", .width = 1, .height = 2});
  const Background twin = ImageBackground({.source = "a", .width = 1, .height = 2});
  const Background copy = a;
  EXPECT_EQ(a, copy);
  EXPECT_NE(a, twin);
  EXPECT_TRUE(a.sameFields(twin));
  EXPECT_FALSE(a.sameFields(SvgBackground({.source = "a", .width = 1, .height = 2})));
  EXPECT_FALSE(a.sameFields(a.withExtra(JsonObject({{"k", JsonValue(QStringLiteral("v"))}}))));
  // A copy keeps the kind and its own "type".
  const Background read = Background::fromJsonText(R"({"type":"svg","source":"a","width":1,"height":1})");
  // The change is made on the concrete kind, which must still know its "type" afterwards.
  const Background scaled = read.as<SvgBackground>()->withScaleX(3);
  EXPECT_EQ(scaled.typeValue(), "svg");
  EXPECT_TRUE(scaled.toString().startsWith("Background.svg(source: a, width: 1.0, height: 1.0, scaleX: 3.0"));
  EXPECT_TRUE(Background(TextureBackground({.texture = PatternTexture()}))
                  .toString()
                  .startsWith("Background.texture(texture: SurfaceTexture.pattern("));
}

}  // namespace
}  // namespace quillet
