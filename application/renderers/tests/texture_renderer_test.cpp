/*
 * Checks pattern textures and tiled page backgrounds, on a canvas and as SVG, together with the
 * filtering of references inside SVG pictures. Pattern tests build a PatternTexture and read line
 * positions from the SVG or pixels from an image. Background tests wait for setup where a picture
 * has to be loaded, then paint through a camera with backgroundPixelAt. Bounded work is a rule
 * shared by patterns and tiles: steps or tiles that are zero, negative or too small must end in
 * little or no drawing and never in an endless loop. The last test compares the canvas with
 * rsvg-convert.
 */
#include <application/helpers/svg_references.h>
#include <application/renderers/backgrounds/image_background_renderer.h>
#include <application/renderers/backgrounds/svg_background_renderer.h>
#include <application/renderers/backgrounds/texture_background_renderer.h>
#include <application/renderers/backgrounds/tiled_background.h>
#include <application/renderers/elements/texture_renderer.h>
#include <application/renderers/tests/render_test_support.h>
#include <application/renderers/textures/pattern_template_preview.h>
#include <application/renderers/textures/texture.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/page/document_page.h>

#include <QBuffer>
#include <application/helpers/xml_helper.h>
#include <QPainter>
#include <QTemporaryDir>
#include <QFile>

#include <cstdlib>

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

// The x of every vertical line the SVG drawing has.
std::vector<double> svgVerticalLines(const PatternTexture& texture, double width, bool extend = false) {
  XmlDocument xml;
  drawPatternTextureOnSvg(texture, xml, QSizeF(width, 10), QPointF(0, 0), extend);
  std::vector<double> xs;
  for (const XmlElement* line : xml.firstChild("svg")->firstChild("g")->childrenNamed("line"))
    if (line->attribute("x1") == line->attribute("x2")) xs.push_back(line->attribute("x1").chopped(2).toDouble());
  return xs;
}

// Varies only the three values that decide where vertical lines fall; the count of 0 for the other
// direction keeps horizontal lines out of the drawing.
PatternTexture columns(double width, int count, double space) {
  return PatternTexture({.boxWidth = width, .boxXCount = count, .boxYCount = 0, .boxXSpace = space});
}

TEST(PatternTexture, GroupsOfLinesWithGaps) {
  EXPECT_EQ(svgVerticalLines(columns(10, 4, 5), 100), (std::vector<double>{0, 10, 20, 30, 45, 55, 65, 75, 90}));
  EXPECT_EQ(svgVerticalLines(columns(10, 1, 0), 30), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(svgVerticalLines(columns(20, 1, 0), 30, true), (std::vector<double>{-20, 0, 20, 40}));
}

// With width 10, count 2 and space -10, the next group would start at 10 + 10 - 10 = 10, on top of
// the last line. With a space of -30 each step would lead back by 20.
TEST(PatternTexture, StepsThatNeverAdvanceDrawNoLines) {
  // Zero or negative steps, and a gap that cancels the step, would never end.
  for (const PatternTexture& texture :
       {columns(0, 1, 0), columns(-5, 1, 0), columns(10, 0, 0), columns(10, 2, -10), columns(10, 1, -30)})
    EXPECT_TRUE(svgVerticalLines(texture, 100).empty());
  XmlDocument xml;
  drawPatternTextureOnSvg(columns(0, 1, 0), xml, QSizeF(5, 5), QPointF(1, 2));
  // Only the lines are dropped: the fill is still written, at the given position and size.
  const XmlElement* rect = xml.firstChild("svg")->firstChild("g")->firstChild("rect");
  const XmlAttributes expected = {{"x", "1.0px"},      {"y", "2.0px"},      {"width", "5.0px"},
                                  {"height", "5.0px"}, {"fill", "#ffffff"}, {"fill-opacity", "1.0"}};
  EXPECT_EQ(rect->attributes(), expected);
}

// Uncapped, a width of 1e6 with a spacing of 0.001 would come to a thousand million lines.
TEST(PatternTexture, WorkPerPaintIsCapped) {
  // A huge export with tiny spacing stops at the cap instead of writing millions of lines.
  EXPECT_EQ(svgVerticalLines(columns(0.001, 1, 0), 1e6).size(), std::size_t(kMaxPatternLines));
  // On a canvas, lines closer than a device pixel are not drawn at all.
  QImage image = test_support::transparentImage(50, 50);
  QPainter painter(&image);
  // Black lines every half pixel would cover the whole area, so the white pixel read below shows
  // that they were left out and the fill was not.
  drawPatternTextureOnCanvas(PatternTexture({.boxWidth = 0.5,
                                             .boxHeight = 0.5,
                                             .boxXColor = SRGBColor(0xFF000000),
                                             .boxYColor = SRGBColor(0xFF000000),
                                             .boxColor = SRGBColor(0xFFFFFFFF)}),
                             painter, QPointF(0, 0), QSizeF(50, 50), QPointF(0, 0));
  painter.end();
  EXPECT_EQ(image.pixel(25, 25), 0xFFFFFFFFu);
}

TEST(PatternTexture, EachSvgDrawingHasItsOwnGroup) {
  XmlDocument xml;
  // Both calls draw into the same document: the second adds its group to the svg element the first
  // one made. Ids must be unique within a document, so each group needs its own.
  drawPatternTextureOnSvg(columns(10, 1, 0), xml, QSizeF(10, 10), QPointF());
  drawPatternTextureOnSvg(columns(10, 1, 0), xml, QSizeF(10, 10), QPointF());
  const auto groups = xml.firstChild("svg")->childrenNamed("g");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0]->attribute("id").startsWith("pattern-texture-"));
  EXPECT_NE(groups[0]->attribute("id"), groups[1]->attribute("id"));
}

// Paints a background at a camera position and reads the pixel at a document point.
QRgb backgroundPixelAt(RendererBase& background, QPointF cameraPosition, QPointF documentPoint) {
  // Starts from opaque white, so a place the background leaves unpainted reads as white and not as
  // transparent.
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  CameraTransform camera;
  camera.position = cameraPosition;
  // The camera has to be applied to the painter before build, which receives the same camera
  // again. The point must map into the 100 by 100 image, because it is converted with
  // globalToLocal and used as a pixel index.
  camera.applyToCanvas(painter);
  background.build(painter, QSizeF(100, 100), camera, nullptr);
  painter.end();
  const QPointF local = camera.globalToLocal(documentPoint);
  return image.pixel(int(local.x()), int(local.y()));
}

TEST(TextureBackgroundRenderer, PaperStaysFixedToThePage) {
  test_support::ensureGuiApplication();
  TextureBackgroundRenderer paper(TextureBackground(
      {.texture =
           PatternTexture({.boxWidth = 20, .boxHeight = 0, .boxXColor = SRGBColor(0xFF000000), .boxXStroke = 2})}));
  for (QPointF camera : {QPointF(0, 0), QPointF(-37, 11), QPointF(1013, -250)}) {
    // Lines lie at multiples of 20 of the document, wherever the view is.
    const double line = std::ceil((camera.x() + 40) / 20) * 20;
    // A stroke of 2 reaches 1 to each side, so 0.2 beside the line is inside it, and 10 beside it
    // is midway between two lines.
    EXPECT_EQ(backgroundPixelAt(paper, camera, QPointF(line + 0.2, camera.y() + 50)), 0xFF000000u);
    EXPECT_EQ(backgroundPixelAt(paper, camera, QPointF(line + 10, camera.y() + 50)), 0xFFFFFFFFu);
  }
}

TEST(TextureRenderer, CornersInEitherOrder) {
  const TextureElement swapped({.firstPosition = QPointF(30, 40), .secondPosition = QPointF(10, 0)});
  TextureRenderer renderer(swapped);
  // The corners arrive bottom right first, yet the rectangle has a positive size.
  EXPECT_EQ(renderer.rect(), QRectF(10, 0, 20, 40));
  const auto moved = std::dynamic_pointer_cast<TextureRenderer>(renderer.transform({.position = QPointF(5, 5)}));
  ASSERT_TRUE(moved);
  // Here the position acts as an offset: 10 + 5 and 0 + 5. The new element also has its corners in
  // order, top left first.
  EXPECT_EQ(moved->element().firstPosition(), QPointF(15, 5));
  EXPECT_EQ(moved->element().secondPosition(), QPointF(35, 45));
}

TEST(BackgroundTiles, LaidFromTheDocumentOrigin) {
  std::vector<QPointF> tiles;
  // Tile columns start at multiples of 100 counted from the origin. The view begins at -150, so
  // the first is -200, followed by -100, 0 and 100; a height of 40 needs a single row of 50.
  forEachBackgroundTile(QRectF(-150, 0, 300, 40), 100, 50, 1, [&](double x, double y) { tiles.emplace_back(x, y); });
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles.front(), QPointF(-200, 0));
  EXPECT_EQ(tiles.back(), QPointF(100, 0));

  auto count = [](double tileW, double tileH, double scale, QRectF visible = QRectF(0, 0, 1000, 1000)) {
    int n = 0;
    forEachBackgroundTile(visible, tileW, tileH, scale, [&](double, double) { ++n; });
    return n;
  };
  EXPECT_EQ(count(0, 50, 1), 0);
  EXPECT_EQ(count(100, -1, 1), 0);
  EXPECT_EQ(count(0.5, 0.5, 1), 0);                      // below a device pixel
  EXPECT_EQ(count(1, 1, 1, QRectF(0, 0, 1e6, 1e6)), 0);  // far more tiles than one paint draws
  // The tile counts fit no integer here, and their product of 1e600 does not even fit a double,
  // yet the result must still be no tiles.
  EXPECT_EQ(count(1, 1, 1, QRectF(0, 0, 1e300, 1e300)), 0);
  // Ten by ten: a tile that would start exactly at the view's end, 1000, is not counted.
  EXPECT_EQ(count(100, 100, 1), 100);
}

// PNG is lossless, so the colour read back after decoding can be compared exactly. The buffer
// writes into the byte array, which is declared first and so outlives it.
QString pngSource(QColor color, int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  image.save(&buffer, "PNG");
  return makeBase64DataUri(png, "image/png");
}

TEST(ImageBackgroundRenderer, TilesCoverTheViewAndExport) {
  test_support::ensureGuiApplication();
  AssetService assets;
  // A 4 by 4 picture scaled by 10 and 5 gives tiles of 40 by 20.
  ImageBackgroundRenderer background(
      ImageBackground({.source = pngSource(Qt::red, 4, 4), .width = 4, .height = 4, .scaleX = 10, .scaleY = 5}));
  test_support::await(background.setup(NoteData(), &assets, DocumentPage()));
  ASSERT_TRUE(background.image());
  EXPECT_EQ(backgroundPixelAt(background, QPointF(-33, 7), QPointF(0, 30)), 0xFFFF0000u);

  XmlDocument xml;
  background.buildSvg(xml, NoteData(), QRectF(0, 0, 100, 50));
  const XmlElement* svg = xml.firstChild("svg");
  const XmlElement* pattern = svg->firstChild("defs")->firstChild("pattern");
  EXPECT_TRUE(pattern->attribute("id").startsWith("image-background-"));
  EXPECT_EQ(pattern->attribute("width"), "40.0");
  // The pattern's width is in page units, 4 times 10, while the viewBox keeps the picture's own 4
  // by 4; the scaling comes from the difference.
  EXPECT_EQ(pattern->attribute("viewBox"), "0,0,4.0,4.0");
  EXPECT_EQ(pattern->attributes().back().first, "patternUnits");
  EXPECT_TRUE(pattern->firstChild("image")->attribute("xlink:href").startsWith("data:image/png;base64,"));
  // The fill finds the pattern by its generated id, so both places must use the same one.
  EXPECT_EQ(svg->firstChild("rect")->attribute("fill"), "url(#" + pattern->attribute("id") + ")");

  ImageBackgroundRenderer flat(
      ImageBackground({.source = pngSource(Qt::red, 4, 4), .width = 4, .height = 4, .scaleX = 0}));
  XmlDocument none;
  flat.buildSvg(none, NoteData(), QRectF(0, 0, 10, 10));
  // A scaleX of 0 makes the tile 0 wide. The export must then leave the document untouched,
  // without even a root element.
  EXPECT_TRUE(none.children().empty());

  ImageBackgroundRenderer missing(ImageBackground({.source = "images/none.png", .width = 4, .height = 4}));
  test_support::await(missing.setup(NoteData(), &assets, DocumentPage()));  // no error leaves setup
  EXPECT_FALSE(missing.image());
}

TEST(SvgBackgroundRenderer, DrawsTilesAndRejectsBrokenSvg) {
  test_support::ensureGuiApplication();
  const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
    <rect width="10" height="10" fill="#0000ff"/></svg>)";
  SvgBackgroundRenderer background(
      SvgBackground({.source = makeBase64DataUri(svg, "image/svg+xml"), .width = 10, .height = 10}));
  test_support::await(background.setup(NoteData(), nullptr, DocumentPage()));
  ASSERT_TRUE(background.hasPicture());
  // With the camera at (3, 3) this is pixel (52, 52), well inside the tile that starts at 50, so
  // it shows that the square is repeated beyond its first tile.
  EXPECT_EQ(backgroundPixelAt(background, QPointF(3, 3), QPointF(55, 55)), 0xFF0000FFu);

  SvgBackgroundRenderer broken(
      SvgBackground({.source = makeBase64DataUri("<svg><rect", "image/svg+xml"), .width = 10, .height = 10}));
  // A source that is present but cannot be parsed is an error and leaves setup as an exception.
  // The absent file below is not: setup finishes and there is simply no picture, so callers have
  // to ask hasPicture().
  EXPECT_THROW(test_support::await(broken.setup(NoteData(), nullptr, DocumentPage())), std::invalid_argument);

  SvgBackgroundRenderer absent(SvgBackground({.source = "images/none.svg", .width = 10, .height = 10}));
  test_support::await(absent.setup(NoteData(), nullptr, DocumentPage()));
  EXPECT_FALSE(absent.hasPicture());
}

TEST(SvgReferences, LocalFilesAndTheNetworkAreNeverRead) {
  test_support::ensureGuiApplication();
  QTemporaryDir dir;
  const QString secret = dir.filePath("secret.png");
  QImage red(10, 10, QImage::Format_ARGB32);
  // Opaque red makes any use of the file visible in the pixel checks at the end.
  red.fill(Qt::red);
  red.save(secret);
  const QString image = pngSource(Qt::green, 10, 10);
  // Covers five kinds of reference: the local path as a file URL and as a bare path, a data URI,
  // an archive path, and a fragment within the document. Passing both values to one arg call fills
  // them in a single pass, so a percent sign in the path is not taken for a placeholder.
  const QByteArray svg =
      QStringLiteral(
          R"(<!DOCTYPE svg [<!ENTITY e "x">]><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="30" height="10">)"
          R"(<image x="0" width="10" height="10" xlink:href="file://%1"/>)"
          R"(<image x="10" width="10" height="10" href="%1"/>)"
          R"(<image x="20" width="10" height="10" xlink:href="%2"/>)"
          R"(<image x="0" width="1" height="1" xlink:href="images/a.png"/><use href="#x"/></svg>)")
          .arg(secret, image)
          .toUtf8();
  // The archive's picture is inlined; bytes that are no picture are not.
  const QByteArray archived = parseDataUri(pngSource(Qt::blue, 1, 1))->data;
  // The callback is the only way to bytes outside the SVG; an empty optional means the archive has
  // no such entry.
  const QByteArray safe = stripSvgReferences(svg, [&archived](const QString& path) -> std::optional<QByteArray> {
    return path == "images/a.png" ? std::optional<QByteArray>(archived) : std::nullopt;
  });
  EXPECT_FALSE(safe.contains(secret.toUtf8()));
  EXPECT_FALSE(safe.contains("ENTITY"));
  EXPECT_TRUE(safe.contains(image.toUtf8()));
  EXPECT_TRUE(safe.contains(";base64," + archived.toBase64()));  // the archive bytes, inlined
  EXPECT_FALSE(stripSvgReferences(svg, [](const QString&) { return std::optional<QByteArray>("bytes"); })
                   .contains(";base64,Ynl0ZXM="));
  // A fragment points into the same document and loads nothing, so it has to survive or use
  // elements would lose their target.
  EXPECT_TRUE(safe.contains("href=\"#x\""));
  EXPECT_THROW(stripSvgReferences("\xff\xfe<svg/>"), std::invalid_argument);

  // Through the asset service the local file stays unread: only the data URI image shows.
  const QImage decoded = AssetService::decodeImage(svg, NoteData()).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(decoded.isNull());
  // The three pictures sit side by side, 10 wide each. Red at x = 5 or 15 would mean the file was
  // read through one of its two spellings; both stay transparent, while the embedded green one
  // shows at 25.
  EXPECT_EQ(qAlpha(decoded.pixel(5, 5)), 0);
  EXPECT_EQ(qAlpha(decoded.pixel(15, 5)), 0);
  EXPECT_EQ(decoded.pixel(25, 5), 0xFF00FF00u);
}

TEST(PatternTemplatePreview, DrawnByThePatternPainter) {
  test_support::ensureGuiApplication();
  const QImage ruled = patternTemplatePreview(PatternTemplate::ruled);
  EXPECT_EQ(ruled.size(), QSize(128, 128));
  EXPECT_NE(ruled, patternTemplatePreview(PatternTemplate::quad));
  EXPECT_NE(ruled, patternTemplatePreview(PatternTemplate::ruledDark));
  // A second call must give the identical picture, so a preview may depend on nothing but its
  // template.
  EXPECT_EQ(ruled, patternTemplatePreview(PatternTemplate::ruled));
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// rsvg-convert is the oracle: our SVG of a pattern renders like our canvas.
TEST(PatternTextureSvg, RendersLikeTheCanvasInRsvg) {
  test_support::ensureGuiApplication();
  if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
  // Strokes are 3 wide, so the line at 20 covers 18.5 to 21.5 and pixel 20 is completely inside
  // it. Sampling only fully covered pixels is what allows exact equality below, where antialiased
  // edges could differ between the two rasterisers.
  const PatternTexture texture({.boxWidth = 20,
                                .boxHeight = 25,
                                .boxXCount = 2,
                                .boxYCount = 1,
                                .boxXSpace = 10,
                                .boxXColor = SRGBColor(0xFF0000FF),
                                .boxYColor = SRGBColor(0xFFFF0000),
                                .boxColor = SRGBColor(0xFFFFFFCC),
                                .boxXStroke = 3,
                                .boxYStroke = 3});
  XmlDocument xml;
  // rsvg-convert takes the picture's size from this root, so it is made first, with the same 100
  // by 100 as the canvas image.
  XmlHelper::createElement(xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "100"}, {"height", "100"}});
  drawPatternTextureOnSvg(texture, xml, QSizeF(100, 100), QPointF(0, 0));
  const QImage theirs = test_support::renderWithRsvg(xml.toByteArray());
  ASSERT_FALSE(theirs.isNull());

  QImage ours(100, 100, QImage::Format_ARGB32);
  ours.fill(Qt::transparent);
  QPainter painter(&ours);
  painter.setRenderHint(QPainter::Antialiasing);
  drawPatternTextureOnCanvas(texture, painter, QPointF(0, 0), QSizeF(100, 100), QPointF(0, 0));
  painter.end();
  // The sizes must match before pixels are compared by position. Of the points below, (35, 10) and
  // (10, 40) lie between lines and compare the fill; none is on a crossing, so which colour lies
  // on top there is not covered.
  ASSERT_EQ(theirs.size(), ours.size());
  // Vertical lines at 20, 50, 70 (groups of two with a gap), horizontal at 25, 50, 75.
  for (QPoint p : {QPoint(20, 10), QPoint(50, 10), QPoint(70, 10), QPoint(10, 25), QPoint(35, 10), QPoint(10, 40)})
    EXPECT_EQ(theirs.pixel(p), ours.pixel(p)) << p.x() << "," << p.y();
}

}  // namespace
}  // namespace quillet
