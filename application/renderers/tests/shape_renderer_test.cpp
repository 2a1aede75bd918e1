/*
 * Checks how a shape element becomes pixels, dash patterns, bounds and SVG. The tests build
 * elements with shape(), then either paint them through paint() and probe single pixels with
 * drawn(), or export them through exported() and compare attributes. Canvas and export are also
 * compared with each other, because both have to place the stroke inside the element's rectangle
 * and use the same dash lengths. paint() awaits setup before it calls build, and exported() writes
 * into an "svg" element that it creates first. Elements are changed through with...() copies, so a
 * test can derive several variants from one base element.
 */
#include <application/renderers/elements/shape_renderer.h>

#include <application/helpers/xml_helper.h>
#include <application/renderers/svg_writer.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

// The top byte is alpha, so both colours are opaque; a translucent one would upset drawn(), which
// judges by alpha.
constexpr SRGBColor red(0xFFFF0000);
constexpr SRGBColor blue(0xFF0000FF);

// The two points are the ends of the drag and may come in either order; they are passed on
// unsorted because lines and triangles depend on which is first. The colour given here paints the
// stroke, while a fill belongs to the kind.
ShapeElement shape(QPointF first, QPointF second, PathShape kind, double width = 4, SRGBColor color = red) {
  return ShapeElement(
      {.firstPosition = first,
       .secondPosition = second,
       .property = ShapeProperty(
           {.strokeWidth = width, .shape = std::move(kind), .paint = SolidElementPaint({.color = color})})});
}

// Waits for setup before building, so the renderer is ready when it paints. The image starts
// transparent, so any alpha in the result comes from the shape. transformCanvas is not called
// here, so an element's rotation or shear needs the explicit calls used in the reference image
// test.
QImage paint(ShapeRenderer& renderer, int size = 64) {
  test_support::ensureGuiApplication();
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  QImage image = test_support::transparentImage(size, size);
  QPainter painter(&image);
  renderer.build(painter, QSizeF(size, size), CameraTransform(), nullptr);
  return image;
}

// A pixel counts when its alpha is above 128, so with an opaque colour it must be a little more
// than half covered. Pixel x spans x to x + 1, which matters when a probe sits next to an edge.
bool drawn(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 128; }

// shapes.png, looked at when it was made: a light blue rectangle with a thick
// red outline, its top-left corner much rounder than its bottom-right; a
// blue dotted ellipse filling its box; a light blue triangle pointing down
// (dragged upwards); a green line of long dashes with short gaps; a hairline
// for the line of width 0; a red dotted rectangle; and a small red outline
// turned by 20 degrees and sheared, over the dashed line.
TEST(ShapeRenderer, ShapesMatchTheReferenceImage) {
  test_support::ensureGuiApplication();
  // Gives a copy of the element a dotted stroke. The multipliers scale with the stroke width: a
  // dash is width * dash and a gap is 2 * width * gap, so the green line of width 5 with 3 and 0.5
  // gets dashes of 15 and gaps of 5.
  auto dotted = [](ShapeElement e, double dash = 1, double gap = 1) {
    return e.withProperty(
        e.property().withStrokeStyle(StrokeStyle::dotted).withDashMultiplier(dash).withGapMultiplier(gap));
  };
  const ElementPaint lightBlue = SolidElementPaint({.color = SRGBColor(0xFF90CAF9)});
  const std::vector<ShapeElement> shapes = {
      shape(QPointF(20, 20), QPointF(140, 100),
            RectangleShape({.fillPaint = lightBlue, .topLeftCornerRadius = 40, .bottomRightCornerRadius = 15}), 6),
      dotted(shape(QPointF(170, 20), QPointF(290, 100), CircleShape(), 4, SRGBColor(0xFF1565C0))),
      shape(QPointF(320, 100), QPointF(440, 20), TriangleShape({.fillPaint = lightBlue}), 3),
      dotted(shape(QPointF(20, 140), QPointF(200, 200), LineShape(), 5, SRGBColor(0xFF2E7D32)), 3, 0.5),
      shape(QPointF(220, 200), QPointF(300, 130), LineShape(), 0),
      dotted(shape(QPointF(320, 130), QPointF(440, 210), RectangleShape(), 3, SRGBColor(0xFFC62828))),
  };
  QImage image(460, 230, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const ShapeElement& element : shapes) {
    ShapeRenderer renderer(element);
    test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
    renderer.build(painter, QSizeF(460, 230), CameraTransform(), nullptr);
  }
  // Turned and sheared by the base about the rectangle's centre.
  ShapeRenderer turned(shape(QPointF(60, 170), QPointF(120, 210), RectangleShape(), 2).withRotation(20).withShear(0.3));
  // The result tells whether the painter's state was saved, so restore is called only in that
  // case; an unmatched restore would be an error in QPainter.
  const bool saved = turned.transformCanvas(painter);
  turned.build(painter, QSizeF(460, 230), CameraTransform(), nullptr);
  if (saved) painter.restore();
  // Ends painting before the image is read for the comparison.
  painter.end();
  EXPECT_LT(test_support::compareWithReference(image, "shapes.png"), 0.002);
}

TEST(ShapeRenderer, StrokeLiesInsideTheRectangleAndWidthZeroShowsOnlyTheFill) {
  // With width 6 the stroke covers x from 10 to 16 on the left side. Pixels 11 and 14 are
  // therefore red, 9 and 17 are not. A stroke centred on the edge would cover 7 to 13 instead,
  // colouring 9 and missing 14, so these probes tell the two apart.
  ShapeRenderer outlined(shape(QPointF(50, 50), QPointF(10, 10), RectangleShape(), 6));
  EXPECT_EQ(outlined.rect(), QRectF(10, 10, 40, 40)) << "the corners in either order";
  const QImage frame = paint(outlined);
  EXPECT_FALSE(drawn(frame, 9, 30));
  EXPECT_TRUE(drawn(frame, 11, 30));
  EXPECT_TRUE(drawn(frame, 14, 30));
  EXPECT_FALSE(drawn(frame, 17, 30));
  EXPECT_FALSE(drawn(frame, 30, 30)) << "no fill";
  EXPECT_FALSE(drawn(frame, 51, 30));

  // The circle has radius 20 about (30, 30). Pixel (30, 11) lies just inside its top at y = 10 and
  // must be pure blue, while (12, 12) is about 25 from the centre and stays empty.
  ShapeRenderer filled(
      shape(QPointF(10, 10), QPointF(50, 50), CircleShape({.fillPaint = SolidElementPaint({.color = blue})}), 0));
  const QImage disc = paint(filled);
  EXPECT_EQ(disc.pixel(30, 30), QColor(Qt::blue).rgba());
  EXPECT_EQ(disc.pixel(30, 11), QColor(Qt::blue).rgba()) << "no stroke at the edge either";
  EXPECT_FALSE(drawn(disc, 12, 12)) << "an ellipse, not its box";

  // A line of width 0 is still drawn, as a hairline between the raw points.
  ShapeRenderer hairline(shape(QPointF(5, 40), QPointF(60, 40), LineShape(), 0));
  const QImage line = paint(hairline);
  // The line at y = 40 runs along the border of rows 39 and 40, so the ink may fall in either row
  // or be shared; the sum accepts both.
  EXPECT_GT(qAlpha(line.pixel(30, 40)) + qAlpha(line.pixel(30, 39)), 128);
  EXPECT_FALSE(drawn(line, 30, 30));
}

TEST(ShapeRenderer, TrianglePointsTheWayItWasDrawn) {
  // One triangle kind serves both drags, so the direction can come only from the order of the
  // points. Width 0 leaves just the fill to probe.
  const PathShape triangle = TriangleShape({.fillPaint = SolidElementPaint({.color = blue})});
  // Dragged downwards: apex on top, base at the bottom.
  ShapeRenderer down(shape(QPointF(10, 10), QPointF(50, 50), triangle, 0));
  // The apex is at (30, 10) and the base at y = 50. In row 14 the triangle is about 4.5 pixels
  // wide around x = 30, so (30, 14) is filled and (14, 14) is not; in row 48 it spans roughly 11
  // to 49 and takes in x = 14.
  const QImage pointingUp = paint(down);
  EXPECT_TRUE(drawn(pointingUp, 30, 14));
  EXPECT_FALSE(drawn(pointingUp, 14, 14));
  EXPECT_TRUE(drawn(pointingUp, 14, 48));
  // Dragged upwards: the apex at the bottom.
  ShapeRenderer up(shape(QPointF(10, 50), QPointF(50, 10), triangle, 0));
  const QImage pointingDown = paint(up);
  EXPECT_TRUE(drawn(pointingDown, 14, 12));
  EXPECT_FALSE(drawn(pointingDown, 14, 46));
  EXPECT_TRUE(drawn(pointingDown, 30, 46));
}

TEST(ShapeRenderer, CornerRadiiOfFiftyMakeACircle) {
  const ElementPaint fill = SolidElementPaint({.color = blue});
  // A radius is a percentage of the shorter side: 50 of a side of 40 gives 20, so the four quarter
  // circles meet and no straight edge is left.
  ShapeRenderer rounded(shape(QPointF(10, 10), QPointF(50, 50),
                              RectangleShape({.fillPaint = fill,
                                              .topLeftCornerRadius = 50,
                                              .topRightCornerRadius = 50,
                                              .bottomLeftCornerRadius = 50,
                                              .bottomRightCornerRadius = 50}),
                              0));
  ShapeRenderer circle(shape(QPointF(10, 10), QPointF(50, 50), CircleShape({.fillPaint = fill}), 0));
  const QImage a = paint(rounded), b = paint(circle);
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += drawn(a, x, y) != drawn(b, x, y);
  // The two outlines are built differently, so a few edge pixels may fall on either side of the
  // threshold.
  EXPECT_LT(differing, 12);
  EXPECT_FALSE(drawn(a, 12, 12));

  // Broken radii round nothing and break nothing.
  ShapeRenderer broken(shape(QPointF(10, 10), QPointF(50, 50),
                             RectangleShape({.fillPaint = fill,
                                             .topLeftCornerRadius = std::numeric_limits<double>::quiet_NaN(),
                                             .topRightCornerRadius = -30}),
                             0));
  // Both probes lie close to a corner, where a real rounding would leave them empty. NaN and -30
  // must act as radius 0.
  const QImage square = paint(broken);
  EXPECT_TRUE(drawn(square, 11, 11));
  EXPECT_TRUE(drawn(square, 48, 11));
}

TEST(ShapeRenderer, ExpandedRectangleGrowsOnlyStraightLines) {
  struct Case {
    QPointF first, second;
    double width;
    QRectF expected;
  };
  // A line without height or without width grows on every side by half its stroke width, but by no
  // less than 1. Width 6 gives 3, so y = 10 becomes 7 to 13; width 1 would give 0.5 and is raised
  // to 1. A width that is not a number also ends at the minimum of 1.
  const std::vector<Case> cases = {
      {QPointF(0, 10), QPointF(40, 10), 6, QRectF(-3, 7, 46, 6)},  // horizontal: half the width
      {QPointF(5, 0), QPointF(5, 20), 1, QRectF(4, -1, 2, 22)},    // vertical: at least 1
      {QPointF(0, 0), QPointF(40, 20), 10, QRectF(0, 0, 40, 20)},  // an area: no margin
      {QPointF(0, 0), QPointF(0, 0), std::numeric_limits<double>::quiet_NaN(), QRectF(-1, -1, 2, 2)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShapeRenderer(shape(c.first, c.second, LineShape(), c.width)).expandedRect(), c.expected)
        << c.expected.x() << "," << c.expected.y();

  // A box of 40 by 20 turned by 90 degrees about its centre (20, 10) becomes 20 by 40, so it
  // starts at (10, -10). The tolerance absorbs rounding in the rotation.
  const ShapeRenderer turned(shape(QPointF(0, 0), QPointF(40, 20), RectangleShape()).withRotation(90));
  const QRectF bounds = *turned.expandedRect();
  EXPECT_NEAR(bounds.left(), 10, 1e-9);
  EXPECT_NEAR(bounds.top(), -10, 1e-9);
  EXPECT_NEAR(bounds.width(), 20, 1e-9);
  EXPECT_NEAR(bounds.height(), 40, 1e-9);
}

// Every dash begins with a move, so the moves mark the starts. Only x is kept, which is enough
// because the paths passed in are horizontal.
std::vector<double> dashStarts(const QPainterPath& path) {
  std::vector<double> starts;
  for (int i = 0; i < path.elementCount(); ++i)
    if (path.elementAt(i).isMoveTo()) starts.push_back(path.elementAt(i).x);
  return starts;
}

TEST(ShapeRenderer, DottedPatternAlongEveryContour) {
  ShapeElement dotted = shape(QPointF(0, 0), QPointF(30, 0), LineShape(), 2);
  dotted = dotted.withProperty(dotted.property().withStrokeStyle(StrokeStyle::dotted));
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(30, 0);
  // A dash of 1 w (2) and a gap of 2 w (4), from the start of each contour.
  EXPECT_EQ(dashStarts(ShapeRenderer(dotted).createDashedPath(line)), (std::vector<double>{0, 6, 12, 18, 24}));
  const QPainterPath pieces = ShapeRenderer(dotted).createDashedPath(line);
  EXPECT_NEAR(pieces.boundingRect().right(), 26, 1e-9) << "the last dash ends at 26, a gap fills the rest";

  // The pattern is measured from 100 on the second contour: a dash at 100, a gap from 102, and
  // another dash at 106, one unit before the end.
  QPainterPath two = line;
  two.moveTo(100, 0);
  two.lineTo(107, 0);
  EXPECT_EQ(dashStarts(ShapeRenderer(dotted).createDashedPath(two)), (std::vector<double>{0, 6, 12, 18, 24, 100, 106}));

  // The dash becomes 2 * 2 = 4 and the gap 2 * 2 * 0.5 = 2. The period is still 6, so the starts
  // do not change and the dash array is what shows the new lengths.
  const ShapeElement longer = dotted.withProperty(dotted.property().withDashMultiplier(2).withGapMultiplier(0.5));
  EXPECT_EQ(dashStarts(ShapeRenderer(longer).createDashedPath(line)), (std::vector<double>{0, 6, 12, 18, 24}));
  EXPECT_EQ(ShapeRenderer(longer).svgDashArray(), "4.0,2.0");

  // A hairline has no pattern to walk; a solid style is the path itself.
  EXPECT_EQ(ShapeRenderer(dotted.withProperty(dotted.property().withStrokeWidth(0))).createDashedPath(line), line);
  EXPECT_EQ(ShapeRenderer(shape(QPointF(0, 0), QPointF(30, 0), LineShape(), 2)).createDashedPath(line), line);

  // A tiny width along a huge line stays bounded work.
  QPainterPath huge;
  huge.moveTo(0, 0);
  huge.lineTo(1e7, 0);
  // One period is 0.001 + 0.002 = 0.003, which would make over three billion dashes along this
  // line. The path must stay within 60003 elements instead.
  const ShapeElement fine = dotted.withProperty(dotted.property().withStrokeWidth(1e-3));
  EXPECT_LE(ShapeRenderer(fine).createDashedPath(huge).elementCount(), 3 * 20001);
}

// Stored values that would stop the pattern from moving along the path, or
// that are not numbers, still give a bounded pattern, the same on the
// canvas and in the export.
TEST(ShapeRenderer, HostileDashValuesDrawInBoundedTime) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double width, dash, gap;
    std::vector<double> starts;  // of the dashes along a line of 3
    QString dashArray;
  };
  // Finite multipliers below 0.1 are raised to 0.1: width 2 gives a dash of 0.2 and a gap of 0.4,
  // hence a start every 0.6. Multipliers that are NaN or infinite, even negative infinity, count
  // as 1: width 0.5 gives 0.5 and 1, hence starts at 0 and 1.5. A width that is zero, negative or
  // not finite has no pattern, so the single start is that of the undashed line.
  const std::vector<Case> cases = {
      {2, 0, -1, {0, 0.6, 1.2, 1.8, 2.4}, svgNumber(0.1 * 2) + "," + svgNumber(2 * 2 * 0.1)},
      {2, -5, 0, {0, 0.6, 1.2, 1.8, 2.4}, svgNumber(0.1 * 2) + "," + svgNumber(2 * 2 * 0.1)},
      {0.5, nan, inf, {0, 1.5}, "0.5,1.0"},
      {0.5, -inf, nan, {0, 1.5}, "0.5,1.0"},
      {0, 0, 0, {0}, "0.0,0.0"},
      {nan, 1, 1, {0}, "0.0,0.0"},
      {inf, 1, 1, {0}, "0.0,0.0"},
      {-3, 1, 1, {0}, "0.0,0.0"},
  };
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(3, 0);
  for (const Case& c : cases) {
    // The rectangle matters only for painting below; the dash pattern is taken along the separate
    // line and depends on the width and multipliers.
    ShapeElement element = shape(QPointF(0, 0), QPointF(30, 20), RectangleShape(), c.width);
    element = element.withProperty(element.property()
                                       .withStrokeStyle(StrokeStyle::dotted)
                                       .withDashMultiplier(c.dash)
                                       .withGapMultiplier(c.gap));
    ShapeRenderer renderer(element);
    const std::vector<double> starts = dashStarts(renderer.createDashedPath(line));
    // Stops the test on a mismatch, since the loop below indexes the expected starts by the actual
    // count.
    ASSERT_EQ(starts.size(), c.starts.size()) << c.width << " " << c.dash << " " << c.gap;
    for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 1e-9);
    EXPECT_EQ(renderer.svgDashArray(), c.dashArray);
    // The picture is not examined; what counts is that painting returns.
    paint(renderer);
  }

  // A tiny width along a huge outline, and positions far out or not numbers.
  ShapeElement huge = shape(QPointF(-1e300, -1e300), QPointF(1e300, 1e300), CircleShape(), 1e-300);
  huge = huge.withProperty(huge.property().withStrokeStyle(StrokeStyle::dotted).withDashMultiplier(1e-300));
  ShapeRenderer far(huge);
  paint(far);
  // One coordinate that is NaN or infinite is enough to drop the whole shape, both on the canvas
  // and in the export.
  for (const QPointF broken : {QPointF(nan, 0), QPointF(0, inf)}) {
    ShapeRenderer renderer(huge.withSecondPosition(broken));
    EXPECT_EQ(paint(renderer), test_support::transparentImage(64, 64));
    XmlDocument xml;
    XmlHelper::createElement(xml, "svg");
    // The viewport is vast enough to hold even the corner at -1e300, so an empty result cannot be
    // put down to the shape lying outside it.
    renderer.buildSvg(xml, NoteData(), QRectF(-1e307, -1e307, 1e308, 1e308));
    EXPECT_TRUE(xml.firstChild("svg")->children().empty());
  }
}

// The element one shape writes into an "svg" element, or null.
struct Exported {
  // Held by pointer so the document keeps its address when the struct is moved. The element
  // pointer below points into it and is valid only while this struct lives.
  std::unique_ptr<XmlDocument> xml = std::make_unique<XmlDocument>();
  XmlElement* element = nullptr;
};
// The default viewport reaches from -100 to 300 both ways and so encloses the shapes tested here.
// The last child is taken as the written element; if nothing was written, the pointer stays null.
Exported exported(const ShapeElement& element, const QRectF& viewport = QRectF(-100, -100, 400, 400)) {
  Exported result;
  XmlElement* svg = XmlHelper::createElement(*result.xml, "svg");
  ShapeRenderer(element).buildSvg(*result.xml, NoteData(), viewport);
  if (!svg->children().empty()) result.element = svg->children().back().get();
  return result;
}

TEST(ShapeRenderer, SvgOfEachKind) {
  // Half-transparent on purpose: rectangles and ellipses write colour and opacity as separate
  // attributes, whereas triangles put the alpha into an eight-digit colour.
  const ElementPaint halfBlue = SolidElementPaint({.color = SRGBColor(0x800000FF)});
  struct Case {
    ShapeElement element;
    QString name;
    XmlAttributes attributes;
  };
  // Closed shapes are inset by half the stroke width. For the rectangle, width 2 leaves 1 to 39 by
  // 1 to 19; the shorter side is 18, so radius 50 becomes 9 and 25 becomes 4.5, and unrounded
  // corners still write an arc of radius 0. The ellipse has rx = (40 - 5) / 2 = 17.5 and ry = (20
  // - 5) / 2 = 7.5. The line keeps its raw points in drawn order, without an inset.
  const std::vector<Case> cases = {
      {shape(QPointF(0, 0), QPointF(40, 20),
             RectangleShape({.fillPaint = halfBlue, .topLeftCornerRadius = 50, .bottomRightCornerRadius = 25}), 2),
       "path",
       {{"d",
         "M10.0 1.0 L39.0 1.0 A0.0 0.0 0 0 1 39.0 1.0 L39.0 14.5 A4.5 4.5 0 0 1 34.5 19.0 L1.0 19.0 "
         "A0.0 0.0 0 0 1 1.0 19.0 L1.0 10.0 A9.0 9.0 0 0 1 10.0 1.0 Z"},
        {"fill", "#0000ff"},
        {"fill-opacity", svgOpacity(SRGBColor(0x80000000))},
        {"stroke", "#ff0000"},
        {"stroke-opacity", "1.0"},
        {"stroke-width", "2.0px"},
        {"stroke-linecap", "round"},
        {"stroke-linejoin", "round"}}},
      {shape(QPointF(0, 0), QPointF(40, 20), CircleShape(), 5),
       "ellipse",
       {{"cx", "20.0"},
        {"cy", "10.0"},
        {"rx", "17.5"},
        {"ry", "7.5"},
        {"fill", "#000000"},
        {"fill-opacity", "0.0"},
        {"stroke", "#ff0000"},
        {"stroke-opacity", "1.0"},
        {"stroke-width", "5.0px"},
        {"stroke-linecap", "round"},
        {"stroke-linejoin", "round"}}},
      {shape(QPointF(40, 20), QPointF(0, 0), LineShape(), 3),
       "line",
       {{"x1", "40.0px"},
        {"y1", "20.0px"},
        {"x2", "0.0px"},
        {"y2", "0.0px"},
        {"stroke-width", "3.0px"},
        {"stroke", "#ff0000"},
        {"stroke-opacity", "1.0"},
        {"fill", "none"},
        {"stroke-linecap", "round"},
        {"stroke-linejoin", "round"}}},
      {shape(QPointF(0, 0), QPointF(40, 20), TriangleShape({.fillPaint = halfBlue}), 2),
       "path",
       {{"d", "M20.0 1.0 L39.0 19.0 L1.0 19.0 Z"},
        {"fill", "#0000ff80"},
        {"stroke", "#ff0000ff"},
        {"stroke-width", "2.0px"},
        {"stroke-linecap", "round"},
        {"stroke-linejoin", "round"}}},
  };
  for (const Case& c : cases) {
    const Exported out = exported(c.element);
    const XmlElement* written = out.element;
    ASSERT_TRUE(written) << c.name.toStdString();
    EXPECT_EQ(written->name(), c.name);
    EXPECT_EQ(written->attributes(), c.attributes) << c.name.toStdString();
  }

  ShapeElement dotted = shape(QPointF(0, 0), QPointF(40, 20), CircleShape(), 5);
  dotted = dotted.withProperty(dotted.property().withStrokeStyle(StrokeStyle::dotted));
  // Width 5 with both multipliers at 1 gives a dash of 5 and a gap of 10. The temporary result
  // lives until the end of the statement, so its element pointer is still valid here.
  EXPECT_EQ(exported(dotted).element->attribute("stroke-dasharray"), "5.0,10.0");

  // Only touching the viewport writes nothing; no "svg" element, nothing either.
  EXPECT_FALSE(exported(dotted, QRectF(40, 0, 10, 10)).element);
  XmlDocument bare;
  ShapeRenderer(dotted).buildSvg(bare, NoteData(), QRectF(0, 0, 100, 100));
  EXPECT_TRUE(bare.children().empty());
}

// rsvg-convert is the oracle: the exported shape covers the pixels the
// canvas paints, the stroke inside the rectangle in both.
TEST(ShapeRenderer, SvgRendersLikeTheCanvasInRsvg) {
  test_support::ensureGuiApplication();
  if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
  const ElementPaint fill = SolidElementPaint({.color = blue});
  const std::vector<std::pair<const char*, ShapeElement>> cases = {
      {"rectangle", shape(QPointF(10, 10), QPointF(90, 70), RectangleShape({.topLeftCornerRadius = 30}), 10)},
      {"filled rectangle", shape(QPointF(10, 10), QPointF(90, 70), RectangleShape({.fillPaint = fill}), 8)},
      {"ellipse", shape(QPointF(10, 10), QPointF(90, 70), CircleShape({.fillPaint = fill}), 12)},
      {"triangle", shape(QPointF(10, 70), QPointF(90, 10), TriangleShape(), 6)},
      {"line", shape(QPointF(10, 20), QPointF(90, 60), LineShape(), 9)},
  };
  for (const auto& [name, element] : cases) {
    XmlDocument xml;
    // Width and height without a viewBox make one unit one pixel, so the rendering lines up with
    // the canvas image of 100 by 80.
    XmlHelper::createElement(xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "100"}, {"height", "80"}});
    ShapeRenderer renderer(element);
    renderer.buildSvg(xml, NoteData(), QRectF(0, 0, 100, 80));
    const QImage theirs = test_support::renderWithRsvg(xml);
    ASSERT_FALSE(theirs.isNull());

    const QImage ours = test_support::paintOnCanvas(renderer, QSize(100, 80));
    // Both images are read at the same coordinates below, so their sizes have to match first.
    ASSERT_EQ(theirs.size(), ours.size());
    int painted = 0, differing = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        painted += drawn(ours, x, y);
        differing += drawn(ours, x, y) != drawn(theirs, x, y);
      }
    EXPECT_GT(painted, 200) << name;
    // Only the antialiased edge may fall either way.
    EXPECT_LT(differing, painted / 20) << name << ": " << differing << " of " << painted;
  }
}

TEST(ShapeRenderer, TransformMovesScalesAndMirrorsThePoints) {
  ShapeElement element = shape(QPointF(10, 10), QPointF(30, 50), TriangleShape(), 4);
  element = element.withId("t").withCollection("c");
  const ShapeRenderer renderer(element, "layer");
  RendererBase::TransformOptions options;
  // The shape is scaled about its top-left corner and moved by the position. The first point goes
  // from (10, 10) to (15, 5); the second lies (20, 40) away, which becomes (40, 40) and puts it at
  // (55, 45).
  options.position = QPointF(5, -5);
  options.scaleX = 2;
  options.scaleStrokeWidth = true;
  const auto moved = std::dynamic_pointer_cast<ShapeRenderer>(renderer.transform(options));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->element().firstPosition(), QPointF(15, 5));
  EXPECT_EQ(moved->element().secondPosition(), QPointF(55, 45));
  // The stroke grows by the square root of the product of both scales: 2 across and 1 down turn 4
  // into about 5.66.
  EXPECT_NEAR(moved->element().property().strokeWidth(), 4 * std::sqrt(2.0), 1e-9);
  EXPECT_EQ(moved->element().id(), "t");
  EXPECT_EQ(moved->element().collection(), "c");
  EXPECT_EQ(moved->layer(), "layer");
  EXPECT_EQ(renderer.element(), element) << "the old renderer keeps its element";

  // A vertical flip swaps which point is higher, so the triangle turns over.
  const auto flipped = std::dynamic_pointer_cast<ShapeRenderer>(renderer.flip(Qt::Vertical, *renderer.rect()));
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->rect(), renderer.rect());
  EXPECT_LT(flipped->element().secondPosition().y(), flipped->element().firstPosition().y());
}

TEST(ShapeRenderer, DependsOnTheAssetsOfBothPaints) {
  test_support::ensureGuiApplication();
  ShapeElement element =
      shape(QPointF(0, 0), QPointF(10, 10), RectangleShape({.fillPaint = ImageElementPaint({.source = "fill.png"})}));
  // The stroke paint is replaced as well, so fill and stroke name different sources and each has
  // to be recognised by itself.
  element = element.withProperty(element.property().withPaint(SvgElementPaint({.source = "stroke.svg"})));
  ShapeRenderer renderer(element);
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  EXPECT_TRUE(renderer.onAssetUpdate("fill.png"));
  EXPECT_TRUE(renderer.onAssetUpdate("stroke.svg"));
  // A source that neither paint uses must not be reported as relevant to this renderer.
  EXPECT_FALSE(renderer.onAssetUpdate("other.png"));
}

}  // namespace
}  // namespace quillet
