// Export options: the union reader, both writers and the raster view of SVG
// options.

#include <quillet_api/models/export/export_options.h>
#include <quillet_api/models/tests/union_error.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// Options are read from JSON into the SVG or the image kind, chosen by "type", and written back
// with defaults filled in. Both kinds share their fields except quality, which only the image kind
// writes. The raster view gives SVG options a quality of 1.0 and leaves image options equal to
// themselves. An unknown kind raises a union error, a bad field a type error.
TEST(ExportOptionsTest, SvgOptionsReadDefaultsAndWriteWithoutQuality) {
  const ExportOptions svg = ExportOptions::fromJsonText(R"({"type":"svg","width":100,"height":50})");
  ASSERT_TRUE(svg.is<SvgExportOptions>());
  EXPECT_EQ(svg.toJsonText(),
            R"({"width":100.0,"height":50.0,"x":0.0,"y":0.0,"scale":1.0,"rotation":0.0,)"
            R"("padding":{"top":0.0,"right":0.0,"bottom":0.0,"left":0.0},"renderBackground":true,"type":"svg"})");
  const ImageExportOptions image = svg.toImageOptions();
  EXPECT_EQ(ExportOptions(image).toJsonText(),
            R"({"width":100.0,"height":50.0,"x":0.0,"y":0.0,"scale":1.0,"rotation":0.0,)"
            R"("padding":{"top":0.0,"right":0.0,"bottom":0.0,"left":0.0},"quality":1.0,"renderBackground":true,)"
            R"("type":"image"})");
}

TEST(ExportOptionsTest, ImageOptionsRoundTripAndStayThemselvesAsRaster) {
  // The values are away from the defaults, so a field lost on the way would show. The quality of
  // 2.5 and the left padding of -4 come back unchanged: reading does not clamp.
  const std::string text =
      R"({"width":10.5,"height":20.0,"x":-1.0,"y":2.0,"scale":0.5,"rotation":3.14,)"
      R"("padding":{"top":1.0,"right":2.0,"bottom":3.0,"left":-4.0},"quality":2.5,"renderBackground":false,)"
      R"("type":"image"})";
  const ExportOptions options = ExportOptions::fromJsonText(text);
  EXPECT_EQ(options.toJsonText(), text);
  EXPECT_EQ(ExportOptions(options.toImageOptions()), options);
  EXPECT_TRUE(options.toString().startsWith("ExportOptions.image(width: 10.5"));
  // Missing sides of the padding are 0.
  EXPECT_EQ(ExportOptions::fromJsonText(R"({"type":"image","width":1,"height":1,"padding":{"left":5}})").padding(),
            ExportPadding(0, 0, 0, 5));
}

TEST(ExportOptionsTest, BadOptionsFail) {
  const auto unionMessage = [](const char* text) { return unionErrorMessage<ExportOptions>(text, "ExportOptions"); };
  EXPECT_EQ(unionMessage(R"({"type":"pdf","width":1,"height":1})"), R"(Invalid union type "pdf"!)");
  EXPECT_EQ(unionMessage(R"({"width":1,"height":1})"), R"(Invalid union type "null"!)");
  EXPECT_EQ(unionMessage(R"({"type":"Image","width":1,"height":1})"), R"(Invalid union type "Image"!)");
  // Width and height are required, and null does not count as given. Padding and quality have
  // defaults but fail when of the wrong kind, and the number 1 is not taken for true.
  for (const char* text : {R"({"type":"image","width":10})", R"({"type":"svg","height":10,"width":null})",
                           R"({"type":"image","width":1,"height":1,"padding":5})",
                           R"({"type":"image","width":1,"height":1,"quality":"high"})",
                           R"({"type":"svg","width":1,"height":1,"renderBackground":1})"}) {
    // Names the failing text, which the expectation alone would not show.
    SCOPED_TRACE(text);
    EXPECT_THROW(ExportOptions::fromJsonText(text), JsonTypeError);
  }
}

}  // namespace
}  // namespace quillet
