/*
 * Checks what the renderer runtime exports: raster images, SVG, cropped PNG data and the rectangle
 * a page covers. The fixture loads layers of simple coloured boxes, and the tests then read single
 * pixels, sizes or XML attributes at places worked out from the export options. Raster exports go
 * through a helper that runs the asynchronous call to its end. Probe renderers count how often
 * they are made visible and hidden, which shows that an export leaves the live view as it found
 * it.
 */
#include <application/cubits/tests/renderer_runtime_fixture.h>
#include <application/helpers/xml_helper.h>
#include <async_state/core/log_sink.h>

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace quillet {
namespace {

using test_support::boxElement;
using test_support::layer;
using test_support::ProbeRenderer;

class PageRenderingTest : public test_support::RendererRuntimeTest {
 protected:
  std::optional<QImage> renderImage(ImageExportOptions options, QSet<QString> hidden = {}) {
    std::optional<QImage> result;
    // The coroutine takes everything as parameters, which are kept in its own frame, whereas
    // captures would stay in the lambda object. The image comes back through the pointer.
    auto body = [](RendererCubit* r, RuntimeDocument d, ImageExportOptions o, QSet<QString> h,
                   std::optional<QImage>* out) -> QCoro::Task<> {
      auto pending = r->renderImage(d, o, nullptr, h);
      *out = co_await pending;
    };
    run(body(&runtime, *host.document, options, hidden, &result));
    return result;
  }
};

TEST_F(PageRenderingTest, RasterExportsWithPaddingAndWithoutToolStates) {
  load({layer("l", {boxElement("a", QRectF(0, 0, 20, 20), 0xFFFF0000)})}, "l");
  // A tool hides the element while it edits it; the export shows it anyway.
  runtime.setRendererStates(RendererStates{{"a", RendererState::hidden}});
  // A side of zero length gives no image at all.
  EXPECT_FALSE(renderImage(ImageExportOptions({.width = 0, .height = 50})));

  const auto image = renderImage(ImageExportOptions(
      {.width = 40, .height = 30, .padding = ExportPadding(5, 0, 0, 10), .quality = 2, .renderBackground = false}));
  ASSERT_TRUE(image);
  // The padding is 5 at the top and 10 at the left, and quality multiplies the whole: (40 + 10) *
  // 2 = 100 wide and (30 + 5) * 2 = 70 high. The 20 by 20 element therefore covers the pixels from
  // (20, 10) up to (60, 50).
  EXPECT_EQ(image->size(), QSize(100, 70));
  EXPECT_EQ(qAlpha(image->pixel(18, 8)), 0);     // inside the padding
  EXPECT_EQ(image->pixel(22, 12), 0xFFFF0000u);  // content from (10, 5) on, at quality 2
  EXPECT_EQ(qAlpha(image->pixel(62, 52)), 0);    // past the element

  const auto hidden = renderImage(ImageExportOptions({.width = 40, .height = 30, .renderBackground = false}), {"l"});
  ASSERT_TRUE(hidden);
  EXPECT_EQ(qAlpha(hidden->pixel(5, 5)), 0);
}

TEST_F(PageRenderingTest, BorrowedRenderersAreHiddenAgainAndShownOnesGetTheLiveCamera) {
  auto shown = std::make_shared<ProbeRenderer>("shown", QRectF(0, 0, 10, 10), 0xFFFF0000);
  auto away = std::make_shared<ProbeRenderer>("away", QRectF(500, 0, 10, 10), 0xFF00FF00);
  auto broken = std::make_shared<ProbeRenderer>("broken", QRectF(300, 0, 10, 10), 0xFF0000FF);
  // Makes the first attempt to get this renderer ready fail. That attempt has to come from the
  // export, as the renderer lies outside the live view.
  broken->failVisible = 1;
  QStringList errors;
  ScopedLogSink sink([&](LogLevel level, const QString& message, const QString&) {
    if (level == LogLevel::Error) errors << message;
  });
  host.document = RuntimeDocument{};
  run(runtime.replaceUnbaked(*host.document, {shown, away, broken}));
  // Only the box at the origin is in the live view, so the one at x = 500 has not been made
  // visible yet.
  ASSERT_EQ(shown->visibleCalls, 1);
  ASSERT_EQ(away->visibleCalls, 0);
  // At 600 wide the export takes in all three boxes and has to borrow the two that are not shown.
  const auto image = renderImage(ImageExportOptions({.width = 600, .height = 20, .scale = 1}));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixel(505, 5), 0xFF00FF00u);
  EXPECT_EQ(away->visibleCalls, 1);
  EXPECT_EQ(away->hiddenCalls, 1);
  // The export uses a camera of its own, so a renderer that stays on screen must end up with the
  // live one again.
  EXPECT_EQ(shown->lastCamera, host.camera.state());
  // One renderer that fails to get ready is logged and does not fail the export.
  EXPECT_EQ(errors, QStringList({"Failed to initialize renderer broken for rendering"}));
  // It never became visible, so there is nothing to undo.
  EXPECT_EQ(broken->hiddenCalls, 0);
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(PageRendering, OversizedPngsAreCroppedToTheirImage) {
  test_support::ensureGuiApplication();
  QImage large(1000, 500, QImage::Format_ARGB32);
  large.fill(Qt::red);
  const QImage source(999, 500, QImage::Format_ARGB32);
  QImage cropped;
  // The data is 1000 pixels wide and the source 999, so one column is cut off.
  ASSERT_TRUE(cropped.loadFromData(RendererCubit::cropOversizedPng(png(large), source), "PNG"));
  EXPECT_EQ(cropped.size(), QSize(999, 500));
  // With equal sizes the bytes come back unchanged.
  EXPECT_EQ(RendererCubit::cropOversizedPng(png(large), large), png(large));
  // Data that is not a PNG is returned as it came, both when it is too short for a header and when
  // it is long enough but lacks the signature.
  for (const QByteArray& bad : {QByteArray("short"), QByteArray(40, 'x')})
    EXPECT_EQ(RendererCubit::cropOversizedPng(bad, source), bad);
}

TEST_F(PageRenderingTest, SvgExportGroupsTurnedElementsAndMapsDocumentCoordinates) {
  const PadElement turned = PadElement(
      TextureElement({.rotation = 30,
                      .id = "turned",
                      .texture = PatternTexture({.boxWidth = 0, .boxHeight = 0, .boxColor = SRGBColor(0xFFFF0000)}),
                      .firstPosition = QPointF(50, 25),
                      .secondPosition = QPointF(150, 75)}));
  load({layer("l", {turned, boxElement("plain", QRectF(0, 0, 10, 10), 0xFF00FF00)})}, "l");
  const auto xml = runtime.renderSVG(
      *host.document, SvgExportOptions({.width = 1920, .height = 200, .x = -10, .scale = 2, .renderBackground = false}),
      {});
  XmlElement* svg = xml->firstChild("svg");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->attribute("width"), "1920.0px");
  EXPECT_EQ(svg->attribute("viewBox"), "0 0 1920.0 200.0");
  EXPECT_EQ(svg->attributes()[0].first, "xmlns");
  ASSERT_EQ(svg->children().size(), 1u);
  XmlElement* all = svg->children()[0].get();
  // The scale of 2 also applies to the offset: x = -10 moves the content right by 10 * 2 = 20.
  EXPECT_EQ(all->attribute("transform"), "matrix(2.0 0.0 0.0 2.0 20.0 0.0)");
  ASSERT_EQ(all->children().size(), 2u);
  EXPECT_EQ(all->children()[0]->name(), "g");
  // The corners (50, 25) and (150, 75) have their centre at (100, 50). Moving there, turning and
  // moving back rotates the element around its own centre.
  EXPECT_EQ(all->children()[0]->attribute("transform"), "translate(100.0 50.0) rotate(30.0) translate(-100.0 -50.0)");
  EXPECT_FALSE(all->children()[1]->attribute("transform").startsWith("translate"));  // plain: not wrapped

  const QString converter = QStandardPaths::findExecutable("rsvg-convert");
  // The checks on the XML have already run here, so a machine without the converter skips only the
  // conversion.
  if (converter.isEmpty()) GTEST_SKIP() << "rsvg-convert is not installed";
  QTemporaryDir dir;
  QFile file(dir.filePath("page.svg"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(xml->toByteArray());
  file.close();
  QProcess process;
  process.start(converter, {file.fileName(), "-o", dir.filePath("page.png")});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  QImage converted(dir.filePath("page.png"));
  // The scale enlarges the content but not the page, which stays at the requested width and
  // height.
  EXPECT_EQ(converted.size(), QSize(1920, 200));
}

TEST_F(PageRenderingTest, PageRectCountsElementsOfShownLayersOnly) {
  load({layer("a", {boxElement("x", QRectF(0, 0, 10, 10), 0xFFFF0000)}),
        layer("b", {boxElement("y", QRectF(100, 100, 10, 10), 0xFFFF0000)})});
  // The argument names the hidden layers. With none hidden, the two boxes join into one rectangle
  // from (0, 0) to (110, 110), and hiding b leaves only the box of a.
  EXPECT_EQ(runtime.getPageRect({}), QRectF(0, 0, 110, 110));
  EXPECT_EQ(runtime.getPageRect({"b"}), QRectF(0, 0, 10, 10));
  // A page without elements gives an empty rectangle and keeps nothing of the page loaded before.
  load({});
  EXPECT_EQ(runtime.getPageRect({}), QRectF());
}

}  // namespace
}  // namespace quillet
