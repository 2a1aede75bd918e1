/*
 * Turns small pen strokes into pixels, PDF pages, SVG paths and plain outline points, and checks
 * the results against a stored picture, against a second way of painting the same thing, or
 * against numbers worked out by hand. A stroke goes from points and a property into an element,
 * then into a renderer, whose setup is awaited before build where the test depends on what setup
 * prepares. Tests that paint make sure of the GUI application first. Random strokes come from
 * fixed seeds, so each run compares the same shapes. Two further subjects are the thinning out of
 * outline corners and the float storage of kept outlines.
 */
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/kept_outline.h>
#include <application/renderers/paint_layers.h>
#include <application/renderers/tests/media_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/page/document_page.h>

#include <application/helpers/xml_helper.h>
#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {
namespace {

// The zoom defaults to 1, so a test about a missing zoom has to pass std::nullopt itself. The
// points are taken by value and moved on, which lets a caller use the same vector for several
// strokes.
PenElement stroke(std::vector<PathPoint> points, PenProperty property = {}, std::optional<double> zoom = 1.0) {
  return PenElement({.zoom = zoom, .points = List<PathPoint>(std::move(points)), .property = property});
}

std::vector<PathPoint> wave(QPointF origin, double length, bool pressure) {
  std::vector<PathPoint> points;
  for (int i = 0; i <= 120; ++i) {
    const double t = i / 120.0;
    points.emplace_back(origin.x() + t * length, origin.y() + 18 * std::sin(t * 2 * M_PI),
                        pressure ? 0.1 + 0.9 * std::sin(t * M_PI) : 0.5);
  }
  return points;
}

// Setup is left to the caller: the test of invisible paints builds without it, the one of a stroke
// without points awaits it first. The ground is transparent, so any alpha found afterwards comes
// from the renderer.
QImage paint(PenRenderer& renderer, int w = 160, int h = 80) {
  QImage image = test_support::transparentImage(w, h);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.build(painter, QSizeF(w, h), CameraTransform(), nullptr);
  return image;
}

// Counts pixels more than half covered (alpha 129 and up), so the faint outer part of an
// antialiased edge adds nothing.
int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
  return count;
}

// pen_strokes.png, looked at when it was made: two thick black waves, the
// left one thinning to points at its ends (pressure), the right one of even
// width with round ends; a blue wave with its light blue fill closed between
// its ends; a wave running from red to green; a blurred purple wave; and a
// single point drawn as a round dot.
TEST(PenRenderer, PressureStrokesMatchTheReferenceImage) {
  test_support::ensureGuiApplication();
  // Shared by the first two strokes, which therefore differ only in place and in their pressures.
  const PenProperty thick({.strokeWidth = 10, .thinning = 0.6});
  std::vector<std::shared_ptr<PenRenderer>> strokes = {
      std::make_shared<PenRenderer>(stroke(wave(QPointF(20, 40), 200, true), thick)),
      std::make_shared<PenRenderer>(stroke(wave(QPointF(260, 40), 200, false), thick)),
      std::make_shared<PenRenderer>(
          stroke(wave(QPointF(20, 120), 200, true),
                 PenProperty({.strokeWidth = 6,
                              .paint = SolidElementPaint({.color = SRGBColor(0xFF1565C0)}),
                              .fillPaint = SolidElementPaint({.color = SRGBColor(0x6642A5F5)})}))),
      std::make_shared<PenRenderer>(stroke(
          wave(QPointF(260, 120), 200, true),
          PenProperty(
              {.strokeWidth = 8,
               .paint = GradientElementPaint(
                   {.gradient = LinearElementGradient({.stops = {ElementGradientStop(0, SRGBColor(0xFFE53935)),
                                                                 ElementGradientStop(1, SRGBColor(0xFF43A047))}})})}))),
      std::make_shared<PenRenderer>(stroke(
          wave(QPointF(20, 200), 200, true),
          PenProperty({.strokeWidth = 8, .paint = SolidElementPaint({.color = SRGBColor(0xFF6A1B9A), .blur = 3})}))),
      std::make_shared<PenRenderer>(stroke({PathPoint(340, 200, 0.5)}, PenProperty({.strokeWidth = 16}))),
  };
  QImage image(480, 240, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (auto& renderer : strokes) {
    // Setup must have finished before build, as the strokes are to be painted in their prepared
    // state. All go onto one canvas, so the order in the vector is also the stacking order.
    test_support::await(renderer->setup(NoteData(), nullptr, DocumentPage()));
    renderer->build(painter, QSizeF(480, 240), CameraTransform(), nullptr);
  }
  // Painting is ended before the image is read, so that the comparison sees the finished pixels.
  painter.end();
  EXPECT_LT(test_support::compareWithReference(image, "pen_strokes.png"), 0.002);
}

// A PDF gets the outline polygon with its corners rounded to hundredths of
// a point: read back, it covers what the canvas paints, for a solid, a
// gradient and a blurred paint, under a rotation.
TEST(PenRenderer, APdfPageShowsTheStrokesWhereTheCanvasPaintsThem) {
  test_support::ensureGuiApplication();
  std::vector<std::shared_ptr<PenRenderer>> strokes = {
      std::make_shared<PenRenderer>(stroke(wave(QPointF(20, 40), 200, true), PenProperty({.strokeWidth = 6}))),
      std::make_shared<PenRenderer>(stroke(
          wave(QPointF(20, 100), 200, false),
          PenProperty(
              {.strokeWidth = 5,
               .paint = GradientElementPaint(
                   {.gradient = LinearElementGradient({.stops = {ElementGradientStop(0, SRGBColor(0xFFE53935)),
                                                                 ElementGradientStop(1, SRGBColor(0xFF43A047))}})})}))),
      std::make_shared<PenRenderer>(stroke(
          wave(QPointF(20, 160), 200, true),
          PenProperty({.strokeWidth = 6, .paint = SolidElementPaint({.color = SRGBColor(0xFF1565C0), .blur = 1})}))),
  };
  const QSize size(240, 200);
  // The same drawing serves the canvas and both PDF pages, so a difference between them comes from
  // the device. The turn of 4 degrees is about (120, 100), the middle of the 240 by 200 page,
  // which keeps the strokes on it.
  auto paintAll = [&](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(120, 100);
    painter.rotate(4);
    painter.translate(-120, -100);
    for (auto& renderer : strokes) renderer->build(painter, QSizeF(size), CameraTransform(), nullptr);
    // A layer whose two fills replace each other where they overlap, as a
    // group of strokes paints.
    OffscreenLayer layer(painter, QRectF(20, 176, 200, 18));
    if (QPainter* inner = layer.painter()) {
      // Source mode replaces what lies below. Where the two fills overlap, x 100 to 140, the alpha
      // stays 160, which gives grey 95 on white; blended over each other they would come to about
      // 35. It has to happen inside the layer, since on the page itself it would replace the
      // page's own pixels.
      inner->setCompositionMode(QPainter::CompositionMode_Source);
      inner->fillRect(QRectF(20, 178, 120, 14), QColor(0, 0, 0, 160));
      inner->fillRect(QRectF(100, 178, 120, 14), QColor(0, 0, 0, 160));
    }
    layer.end();
  };
  // One setup serves all three paintings; the renderers are then built again and again from the
  // same state.
  for (auto& renderer : strokes) test_support::await(renderer->setup(NoteData(), nullptr, DocumentPage()));
  QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    paintAll(painter);
  }
  // At points, and in hundredths of a point (the writer of pages of ink),
  // where every corner is a whole number.
  for (const int resolution : {72, 7200}) {
    SCOPED_TRACE(resolution);
    // Filled through the buffer while the inner block runs. The block's end destroys the painter,
    // then the writer, then the buffer, so the PDF is complete before anything reads the bytes.
    QByteArray bytes;
    {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QPdfWriter writer(&buffer);
      writer.setResolution(resolution);
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
      QPainter painter(&writer);
      // Keeps the drawing code in points at either resolution: the factor is 1 at 72 and 100 at
      // 7200, where a corner at 12.34 points falls on device unit 1234.
      painter.scale(resolution / 72.0, resolution / 72.0);
      paintAll(painter);
    }
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    ASSERT_EQ(document.pageCount(), 1);
    QImage page(size, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
      // A rendered page can be transparent where nothing was drawn. Laid over white, it has the
      // same ground as the canvas it is compared with.
      QPainter onWhite(&page);
      onWhite.drawImage(0, 0, document.render(0, size));
    }
    int inked = 0, apart = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = canvas.pixel(x, y), b = page.pixel(x, y);
        // Counts the canvas's pixels darker than grey 200 as the measure of how much was drawn.
        // The next count takes only differences above 64 levels, so that two rasterizers may
        // disagree about edge pixels.
        inked += qGray(a) < 200;
        apart += std::abs(qGray(a) - qGray(b)) > 64;
      }
    // Guards the check after it: two blank pages would agree perfectly. The bound on differences
    // is relative, so 5000 inked pixels allow fewer than 100 that stand apart.
    EXPECT_GT(inked, 2000);
    EXPECT_LT(apart, inked / 50) << apart << " of " << inked;
    // The blur and the layer are rasters: at the page's own resolution they
    // would take gigabytes at 7200 dpi; they stay within 300 pixels per inch.
    if (!test_support::haveProgram("pdfimages")) continue;
    QTemporaryDir dir;
    QFile file(dir.filePath("page.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QProcess list;
    list.start("pdfimages", {"-list", file.fileName()});
    ASSERT_TRUE(list.waitForFinished(60000));
    // The listing starts with two heading lines, which are dropped; each remaining row is one
    // image in the file. Counted from 0, columns 12 and 13 hold its horizontal and vertical pixels
    // per inch.
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_GE(rows.size(), 2);
    for (const QString& row : rows) {
      const QStringList columns = row.split(' ', Qt::SkipEmptyParts);
      ASSERT_GT(columns.size(), 13) << row.toStdString();
      // One above 300, which leaves room for the rounding of raster sizes to whole pixels.
      EXPECT_LE(columns[12].toInt(), 301) << row.toStdString();
      EXPECT_LE(columns[13].toInt(), 301) << row.toStdString();
    }
  }
}

// Corners left out of an outline lie within the tolerance of what is left;
// the ends stay, a straight run becomes its ends, a bend past the tolerance
// stays.
TEST(PenRenderer, ASimplifiedOutlineStaysWithinItsTolerance) {
  test_support::ensureGuiApplication();
  PenRenderer renderer(stroke(wave(QPointF(20, 40), 200, true), PenProperty({.strokeWidth = 6})));
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  const std::vector<QPointF> outline = renderer.outlinePoints();
  ASSERT_GT(outline.size(), 100u);
  // Distance from p to the piece between a and b, not to the endless line through them: t is held
  // to 0..1, so a point past an end is measured to that end. Here length is the squared length;
  // when a and b coincide it is 0, and t = 0 gives the distance to a instead of a division by
  // zero.
  auto toSegment = [](QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double length = QPointF::dotProduct(d, d);
    const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length, 0.0, 1.0) : 0.0;
    const QPointF off = p - a - t * d;
    return std::sqrt(QPointF::dotProduct(off, off));
  };
  for (const double tolerance : {0.01, 0.5}) {
    SCOPED_TRACE(tolerance);
    const std::vector<QPointF> kept = simplifiedPolyline(outline, tolerance);
    EXPECT_LT(kept.size(), outline.size());
    EXPECT_EQ(kept.front(), outline.front());
    EXPECT_EQ(kept.back(), outline.back());
    double worst = 0;
    // Takes each original corner, kept or not, to its nearest kept piece and remembers the
    // farthest. The 1e-12 added to the bound below is for rounding in this measurement, not a
    // looser tolerance.
    for (const QPointF& p : outline) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i + 1 < kept.size(); ++i) nearest = std::min(nearest, toSegment(p, kept[i], kept[i + 1]));
      worst = std::max(worst, nearest);
    }
    EXPECT_LE(worst, tolerance + 1e-12);
  }
  // The middle corners lie at most 0.001 from the chord, within 0.01, so just the ends remain. In
  // the next case the bend is 0.011 away, barely past the tolerance, and all three corners stay.
  EXPECT_EQ(simplifiedPolyline({{0, 0}, {1, 0.001}, {2, 0}, {3, -0.001}, {4, 0}}, 0.01).size(), 2u);
  EXPECT_EQ(simplifiedPolyline({{0, 0}, {1, 0.011}, {2, 0}}, 0.01).size(), 3u);
  // A corner past an end of the chord is far from it, though near its line.
  EXPECT_EQ(simplifiedPolyline({{0, 0}, {3, 0}, {2, 0}}, 0.01).size(), 3u);
}

// A raster fill gets the outline's curves flattened once at the device's
// scale, not a path of curves: strokes dense as on a full page, small and at
// a large zoom where each piece spans many pixels, straight and under a
// rotation and shear, paint what the exact curves paint, within a few
// levels at antialiased edges. (Looked at side by side when made: the
// same page, curves smooth at the large zoom.)
TEST(PenRenderer, ARasterFillPaintsWhatTheExactCurvesPaint) {
  test_support::ensureGuiApplication();
  const QSize size(320, 240);
  struct Case {
    const char* name;
    QTransform transform;
    int strokes;
    double width;
  };
  // QTransform applies the last call first. At the large zoom a point p lands on 14 * p - (900,
  // 500), so the image shows about x 64 to 87 and y 36 to 53 of the page, and a stroke of width 2
  // can be 28 pixels wide.
  const Case cases[] = {
      {"a dense page", QTransform(), 600, 2},
      {"half size", QTransform::fromScale(0.5, 0.5), 600, 3},
      {"a large zoom", QTransform::fromTranslate(-900, -500).scale(14, 14), 40, 2},
      {"rotated and sheared", QTransform().translate(160, 0).rotate(17).shear(0.3, 0), 300, 4},
  };
  for (const Case& c : cases) {
    // Seeded anew for each case, so a case's strokes don't depend on which cases ran before it.
    QRandomGenerator random(11);
    std::vector<std::shared_ptr<PenRenderer>> strokes;
    for (int k = 0; k < c.strokes; ++k) {
      const QPointF origin(random.bounded(300), random.bounded(230));
      const double phase = random.generateDouble() * 6.28;
      std::vector<PathPoint> points;
      for (int i = 0; i < 12; ++i) {
        const double t = i / 11.0;
        points.emplace_back(origin.x() + 40 * t, origin.y() + 8 * std::sin(phase + 9 * t),
                            0.2 + 0.7 * std::sin(3.14 * t));
      }
      strokes.push_back(std::make_shared<PenRenderer>(stroke(points, PenProperty({.strokeWidth = c.width}))));
      test_support::await(strokes.back()->setup(NoteData(), nullptr, DocumentPage()));
    }
    // Paints the same renderers either through build or, when exact, as a path of true curves made
    // here from their outline points. All else, from ground to transform, is shared, so only the
    // way of filling differs.
    auto painted = [&](bool exact) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setTransform(c.transform);
      for (auto& renderer : strokes) {
        if (!exact) {
          renderer->build(painter, QSizeF(size), CameraTransform(), nullptr);
          continue;
        }
        const std::vector<QPointF> outline = renderer->outlinePoints();
        QPainterPath path;
        // With the winding rule a stroke that crosses itself stays filled where it overlaps; the
        // odd-even rule would leave holes there.
        path.setFillRule(Qt::WindingFill);
        path.moveTo(outline[0]);
        // Each inner corner is a control point and each curve ends halfway to the next corner, so
        // neighbouring curves join smoothly. For corners A, B, C, D the path starts at A, bends by
        // B to the middle of BC, then by C to the middle of CD; filling closes it back to A.
        for (std::size_t i = 1; i + 1 < outline.size(); ++i)
          path.quadTo(outline[i], (outline[i] + outline[i + 1]) / 2);
        // Black has to match what build uses, as the strokes' property names no paint of its own.
        fillPathWithPaint(painter, path, Paint{.brush = QBrush(Qt::black)});
      }
      return image;
    };
    const QImage flattened = painted(false), exact = painted(true);
    int inked = 0, worst = 0, apart = 0;
    long total = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int a = qGray(flattened.pixel(x, y)), b = qGray(exact.pixel(x, y));
        inked += b < 250;
        worst = std::max(worst, std::abs(a - b));
        apart += std::abs(a - b) > 16;
        // Summed over the whole image but divided by the inked pixels below, so a large white
        // ground can't dilute the average.
        total += std::abs(a - b);
      }
    // Both are flattenings within about a tenth of a pixel: an edge can move
    // by the sum, never by a whole pixel.
    EXPECT_GT(inked, 500) << c.name;
    // An edge moved by a fifth of a pixel changes a pixel's grey by about 0.2 * 255 = 51 levels,
    // just under this bound.
    EXPECT_LE(worst, 56) << c.name;
    EXPECT_LT(apart, inked / 20) << c.name << ": " << apart << " of " << inked;
    EXPECT_LT(double(total) / inked, 4.0) << c.name;
  }
}

// A kept outline holds floats relative to its own origin: anywhere on the
// unbounded canvas each corner comes back within 2^-24 of half its extent.
TEST(KeptOutline, CornersComeBackWithinAFloatOfHalfTheExtent) {
  struct Case {
    const char* name;
    QPointF at;
    double extent;
  };
  // Far off is where plain floats would fail: near 1e9 neighbouring floats are 64 apart, more than
  // the whole extent of 40.
  const Case cases[] = {
      {"near the origin", QPointF(3, -7), 40},
      {"far off", QPointF(1e9, -3e8), 40},
      {"a long stroke far off", QPointF(-5e7, 2e7), 20000},
      {"tiny", QPointF(0.001, 0.002), 1e-4},
  };
  for (const Case& c : cases) {
    QRandomGenerator random(5);
    std::vector<QPointF> points;
    for (int i = 0; i < 66; ++i)
      points.emplace_back(c.at.x() + random.generateDouble() * c.extent, c.at.y() + random.generateDouble() * c.extent);
    const KeptOutline kept(points);
    ASSERT_EQ(kept.size(), points.size()) << c.name;
    // Measured from the middle of its extent, a coordinate is at most half the extent, and
    // rounding to float costs at most 2^-24 of it. For an extent of 40 that is 20 * 2^-24, about
    // 0.0000012, wherever the stroke lies.
    const double bound = c.extent / 2 * std::ldexp(1.0, -24) * 1.0001;
    double worst = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The axes are checked apart, because the bound holds for each coordinate and not for the
      // distance between the points.
      worst = std::max({worst, std::abs(kept[i].x() - points[i].x()), std::abs(kept[i].y() - points[i].y())});
    }
    EXPECT_LE(worst, bound) << c.name;
    EXPECT_EQ(kept.points().size(), points.size()) << c.name;
  }
  EXPECT_TRUE(KeptOutline().empty());
  EXPECT_TRUE(KeptOutline(std::vector<QPointF>{}).empty());
  // A corner that is not finite stays so and moves no other.
  const KeptOutline odd({QPointF(1, 2), QPointF(qQNaN(), 0), QPointF(3, 4)});
  // If the NaN were counted into the extent, the shared origin would become NaN too, and with it
  // the two good corners.
  EXPECT_EQ(odd[0], QPointF(1, 2));
  EXPECT_TRUE(std::isnan(odd[1].x()));
  EXPECT_EQ(odd[2], QPointF(3, 4));
}

// The outline a renderer keeps paints the same far from the canvas's
// origin as near it, at the editor's largest zoom too: its floats are
// relative to the stroke.
TEST(PenRenderer, AKeptOutlinePaintsTheSameFarOff) {
  test_support::ensureGuiApplication();
  const QSize size(320, 240);
  for (const double zoom : {1.0, 10.0}) {
    // Draws the same 80 strokes around the given place and moves that place to the image's corner.
    // The random numbers start afresh in each call, so both images hold the same strokes relative
    // to it.
    auto painted = [&](QPointF at) {
      QImage image(size, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      // The shift applies before the scale, so the large coordinates cancel while still in page
      // units. At zoom 10 the image shows 32 by 24 units, and strokes that start below x 28 and y
      // 20 and run 4 units to the right fit in it.
      painter.setTransform(QTransform::fromScale(zoom, zoom).translate(-at.x(), -at.y()));
      QRandomGenerator random(3);
      for (int k = 0; k < 80; ++k) {
        const QPointF origin = at + QPointF(random.bounded(28), random.bounded(20));
        std::vector<PathPoint> points;
        for (int i = 0; i < 12; ++i)
          points.emplace_back(origin.x() + 4 * i / 11.0, origin.y() + std::sin(k + i), 0.2 + 0.07 * i);
        PenRenderer renderer(stroke(points, PenProperty({.strokeWidth = 0.4})));
        test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
        renderer.build(painter, QSizeF(size), CameraTransform(), nullptr);
        // Makes sure build left an outline in the cache, since the kept outline is the subject
        // here.
        EXPECT_TRUE(renderer.hasCachedPaths());
      }
      return image;
    };
    // At 3e6 floats are 0.25 apart and at 7e6 they are 0.5 apart, so outlines kept in absolute
    // floats would shift by up to 0.25 units, 2.5 pixels at zoom 10, on strokes only 0.4 wide.
    const QImage near = painted(QPointF(0, 0)), far = painted(QPointF(3e6, -7e6));
    int worst = 0, apart = 0, inked = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int a = qGray(near.pixel(x, y)), b = qGray(far.pixel(x, y));
        inked += a < 250;
        worst = std::max(worst, std::abs(a - b));
        apart += a != b;
      }
    EXPECT_GT(inked, 200) << zoom;
    // Tiny rounding differences may change an edge pixel by 2 levels at most, and fewer than about
    // one in a hundred inked pixels may differ at all.
    EXPECT_LE(worst, 2) << zoom;
    EXPECT_LT(apart, inked / 100 + 1) << zoom << ": " << apart << " of " << inked;
  }
}

// The plain rectangle spans the points alone and is there before setup; the expanded one makes
// room for the ink and follows each point's pressure. The point at (10, 10) with pressure 1
// reaches 2.5 units out, to 7.5, while the one at (30, 20) with pressure 0 reaches 2, to (32, 22).
TEST(PenRenderer, RectanglesFromPointsAndWidth) {
  test_support::ensureGuiApplication();
  PenRenderer renderer(
      stroke({PathPoint(10, 10, 1), PathPoint(30, 20, 0)}, PenProperty({.strokeWidth = 2, .thinning = 0.5})));
  EXPECT_EQ(renderer.rect(), QRectF(QPointF(10, 10), QPointF(30, 20)));
  EXPECT_EQ(renderer.expandedRect(), QRectF());  // until set up
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  EXPECT_EQ(renderer.expandedRect(), QRectF(QPointF(7.5, 7.5), QPointF(32, 22)));
}

TEST(PenRenderer, StrokeWithoutPointsDoesNothing) {
  test_support::ensureGuiApplication();
  PenRenderer renderer(stroke({}));
  // An area from (-50, -50) to (50, 50) is on the page, so the missing area below can't be put
  // down to a page without any.
  const Area area({.width = 100, .height = 100, .position = QPointF(-50, -50)});
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage({.areas = List<Area>({area})})));
  EXPECT_FALSE(renderer.area());  // not even the base setup ran
  EXPECT_EQ(opaquePixels(paint(renderer)), 0);
  XmlDocument xml;
  XmlHelper::createElement(xml, "svg");
  renderer.buildSvg(xml, NoteData(), QRectF());
  EXPECT_TRUE(xml.firstChild("svg")->children().empty());
}

// A colour with alpha 0 counts as nothing to paint, and no path is cached for it. Outline and fill
// are judged separately, so a stroke of width 0 still shows its fill.
TEST(PenRenderer, InvisiblePaintsAreSkipped) {
  test_support::ensureGuiApplication();
  const auto line = std::vector<PathPoint>{PathPoint(20, 20), PathPoint(140, 20), PathPoint(80, 70)};
  PenRenderer none(stroke(line, PenProperty({.paint = SolidElementPaint({.color = SRGBColor(0x00FF0000)})})));
  EXPECT_EQ(opaquePixels(paint(none)), 0);
  EXPECT_FALSE(none.hasCachedPaths());

  // No width: no outline, the fill still shows.
  PenRenderer fillOnly(
      stroke(line, PenProperty({.strokeWidth = 0, .fillPaint = SolidElementPaint({.color = SRGBColor(0xFF00FF00)})})));
  const QImage filled = paint(fillOnly);
  // The points span a triangle of 120 * 50 / 2 = 3000 pixels, so more than 1000 shows a filled
  // area and not just a thin line. At y 35 it reaches from x 38 to 122, which puts (80, 35) well
  // inside.
  EXPECT_GT(opaquePixels(filled), 1000);
  EXPECT_EQ(filled.pixel(80, 35) & 0xFFFFFF, 0x00FF00u);
  // Hiding drops the cached paths.
  fillOnly.onHidden();
  EXPECT_FALSE(fillOnly.hasCachedPaths());
}

// Zero, negative, NaN and infinite zooms all fall back to the factor of an element without a zoom,
// 10, and give the same outline; a usable one such as 2.5 is taken as it is.
TEST(PenRenderer, UnusableZoomCountsAsAbsent) {
  const std::vector<PathPoint> points{PathPoint(0, 0), PathPoint(50, 0), PathPoint(100, 10)};
  const auto reference = PenRenderer(stroke(points, {}, std::nullopt)).outlinePoints();
  ASSERT_FALSE(reference.empty());
  for (double zoom : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    PenRenderer renderer(stroke(points, {}, zoom));
    EXPECT_EQ(renderer.outlineFactor(), 10) << zoom;
    EXPECT_EQ(renderer.outlinePoints(), reference) << zoom;
  }
  EXPECT_EQ(PenRenderer(stroke(points, {}, 2.5)).outlineFactor(), 2.5);
}

// Values past a limit give the same outline as the limit itself: thinning 1.5 acts as 1, smoothing
// -1 as 0 and streamline 0 as 0.1, which is its lowest value and not 0.
TEST(PenRenderer, OptionsOutOfRangeAreClamped) {
  const std::vector<PathPoint> points{PathPoint(0, 0, 0.2), PathPoint(40, 5, 0.9), PathPoint(80, 0, 0.4)};
  auto outline = [&](double thinning, double smoothing, double streamline) {
    return PenRenderer(
               stroke(points, PenProperty({.thinning = thinning, .smoothing = smoothing, .streamline = streamline})))
        .outlinePoints();
  };
  EXPECT_EQ(outline(1.5, -1, 0), outline(1, 0, 0.1));
}

// Up to two points always count as having no real pressure. With more, a first value that differs
// is not enough (0.1, then 0.5 throughout), but a change after it is (0.5, 0.5, 0.6).
TEST(PenRenderer, PressureIsSimulatedWithoutRealPressure) {
  const std::vector<std::pair<std::vector<double>, bool>> cases = {
      {{}, true}, {{0.3}, true}, {{0.3, 0.7}, true}, {{0.1, 0.5, 0.5, 0.5}, true}, {{0.5, 0.5, 0.6}, false}};
  for (const auto& [pressures, expected] : cases) {
    std::vector<PathPoint> points;
    for (double p : pressures) points.emplace_back(points.size(), 0, p);
    EXPECT_EQ(PenRenderer(stroke(points)).shouldSimulatePressure(), expected) << pressures.size();
  }
}

// With no position given, scaling is about the top left of the stroke's rectangle, here (10, 10),
// so that point stays. The other goes from (20, 30) to 10 + 2 * 10 and 10 + 2 * 20, (30, 50).
// Pressures are unchanged, and the width doubles because scaleStrokeWidth is set.
TEST(PenRenderer, TransformMovesPointsAndScalesWidth) {
  PenRenderer renderer(stroke({PathPoint(10, 10, 0.3), PathPoint(20, 30, 0.8)}, PenProperty({.strokeWidth = 3})));
  const auto moved =
      std::dynamic_pointer_cast<PenRenderer>(renderer.transform({.scaleStrokeWidth = true, .scaleX = 2, .scaleY = 2}));
  ASSERT_TRUE(moved);
  const auto& points = moved->element().points();
  EXPECT_EQ(points[0], PathPoint(10, 10, 0.3));
  EXPECT_EQ(points[1], PathPoint(30, 50, 0.8));
  EXPECT_EQ(moved->element().property().strokeWidth(), 6);
  EXPECT_EQ(moved->rect(), QRectF(10, 10, 20, 40));
}

// The fill comes first so that the outline lies on top of it. It runs through the stroke's own
// points, while the second path is the closed shape of the ink and is filled too, not stroked.
// Neither needs setup.
TEST(PenRenderer, SvgHasFillThenOutline) {
  PenRenderer renderer(stroke({PathPoint(12.5, 3), PathPoint(20, 4)},
                              PenProperty({.paint = SolidElementPaint({.color = SRGBColor(0x80FF0000)}),
                                           .fillPaint = SolidElementPaint({.color = SRGBColor(0xFF00FF00)})})));
  XmlDocument xml;
  XmlHelper::createElement(xml, "svg");
  renderer.buildSvg(xml, NoteData(), QRectF());
  const auto paths = xml.firstChild("svg")->childrenNamed("path");
  ASSERT_EQ(paths.size(), 2u);
  const XmlElement& fill = *paths[0];
  EXPECT_EQ(fill.attribute("d"), "M 12.5 3.0 L 20.0 4.0");
  const XmlAttributes expected = {{"d", "M 12.5 3.0 L 20.0 4.0"}, {"fill", "#00ff00"},
                                  {"fill-opacity", "1.0"},        {"stroke", "none"},
                                  {"stroke-linecap", "round"},    {"stroke-linejoin", "round"}};
  EXPECT_EQ(fill.attributes(), expected);  // in this order
  const XmlElement& outline = *paths[1];
  EXPECT_TRUE(outline.attribute("d").startsWith("M "));
  EXPECT_TRUE(outline.attribute("d").endsWith(" Z"));
  EXPECT_EQ(outline.attribute("fill"), "#ff0000");
  // The colour's alpha goes into an attribute of its own, as the hex colour holds only red, green
  // and blue: 0x80 is 128, and 128 / 255 = 0.50196.
  EXPECT_EQ(outline.attribute("fill-opacity"), "0.5019607843137255");
}

}  // namespace
}  // namespace quillet
