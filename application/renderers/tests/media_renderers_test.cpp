#include <application/bloc/document_state.h>
#include <application/bloc/element_arrangement.h>
#include <application/helpers/element_data.h>
#include <application/helpers/xml_helper.h>
#include <application/renderers/asset_service.h>
#include <application/renderers/elements/image_operations.h>
#include <application/renderers/elements/image_renderer.h>
#include <application/renderers/elements/pdf_renderer.h>
#include <application/renderers/pdf/checked_pdf.h>
#include <application/renderers/pdf/pdf_check.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/elements/sized_element.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/elements/svg_renderer.h>
#include <application/renderers/tests/media_test_support.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/models/page/document_page.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <pdf_inspector/tests/hostile_pdf.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::await;
using test_support::ensureGuiApplication;

// Stands in for the canvas. The painter is scaled by the zoom and the renderer is told the view
// size in document units, so an 80x40 image at zoom 2 shows 40x20 units. The painter is never
// translated, so document point (0, 0) is the top left pixel. The default fill is opaque white,
// and translucent colours are therefore read back blended over white.
QImage paint(RendererBase& renderer, QSize size, double zoom = 1, QRgb fill = 0xFFFFFFFF) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(fill);
  QPainter painter(&image);
  painter.scale(zoom, zoom);
  CameraTransform camera;
  camera.size = zoom;
  renderer.build(painter, QSizeF(size) / zoom, camera, nullptr);
  // The painter has to let go of the image before the image is handed out.
  painter.end();
  return image;
}

// The bytes as a file in the directory, for the peers that read files.
QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  // A failed open or a short write gives an empty path. Otherwise the QFile closes as the function
  // ends, which flushes its buffer before the caller can start a program that reads the file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return file.fileName();
}

// The "image" element the renderer exports, kept until the next call.
const XmlElement* exportedImage(const RendererBase& renderer, const NoteData& document) {
  // The result points into this document, so it must live longer than the call. A pointer from an
  // earlier call dangles after the next one, so read its attributes first.
  static std::unique_ptr<XmlDocument> xml;
  xml = std::make_unique<XmlDocument>();
  XmlHelper::createElement(*xml, "svg");
  // The region runs from -1000 to 2000 on both axes, so the small elements near the origin lie
  // well inside it.
  renderer.buildSvg(*xml, document, QRectF(-1000, -1000, 3000, 3000));
  return xml->firstChild("svg")->firstChild("image");
}

// Left half red, right half blue.
QImage halves(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::red);
  // With an odd width the blue half gets the spare column: a width of 5 gives 2 red and 3 blue.
  // The unnamed painter ends with this statement, so the image is free to be returned.
  QPainter(&image).fillRect(QRect(w / 2, 0, w - w / 2, h), Qt::blue);
  return image;
}

// The natural size is 100x60 with the element at (10, 10). The sign of a result carries the
// mirroring, so a negative width is a valid answer here and not an error.
TEST(MediaSizes, ImageAndPdfConstraints) {
  struct Case {
    const char* what;
    std::optional<ElementConstraints> constraints;
    std::optional<Area> area;
    QSizeF expected;
  };
  // Spans x from 0 to 60. An element that starts at 10 has 50 left, so its width of 100 becomes
  // 50, while its height of 60 fits within the remaining 490 and stays.
  const Area narrow({.width = 60, .height = 500, .position = QPointF(0, 0)});
  // Zero means "not set" and falls back to the natural side: a fixed width of 0 gives 100. With an
  // aspect ratio the missing side comes from the other one, so height 50 at ratio 2 gives width
  // 100. Asking for the area changes nothing when there is none.
  const Case cases[] = {
      {"no constraints", std::nullopt, std::nullopt, {100, 60}},
      {"mirrored", ScaledElementConstraints({.scaleX = -1, .scaleY = 1}), std::nullopt, {-100, 60}},
      {"zero scale is one", ScaledElementConstraints({.scaleX = 0, .scaleY = 2}), std::nullopt, {100, 120}},
      {"fixed zero width", FixedElementConstraints({.height = 50, .width = 0}), std::nullopt, {100, 50}},
      {"fixed negative stays", FixedElementConstraints({.height = 0, .width = -30}), std::nullopt, {-30, 60}},
      {"aspect ratio", DynamicElementConstraints({.height = 50, .width = 0, .aspectRatio = 2, .includeArea = false}),
       std::nullopt, {100, 50}},
      {"area but none there", DynamicElementConstraints({.includeArea = true}), std::nullopt, {100, 60}},
      {"ends at the area", DynamicElementConstraints({.includeArea = true}), narrow, {50, 60}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(signedConstrainedSize(c.constraints, QSizeF(100, 60), QPointF(10, 10), c.area), c.expected) << c.what;
}

// Differs from the image and PDF rule above, where a scale of -1 gives a width of -100. For an
// SVG, a zero or negative scale or side counts as not set, so the size is never negative in these
// cases.
TEST(MediaSizes, SvgCountsNonPositiveAsNatural) {
  struct Case {
    const char* what;
    std::optional<ElementConstraints> constraints;
    QSizeF expected;
  };
  const Case cases[] = {
      {"zero scale", ScaledElementConstraints({.scaleX = 0, .scaleY = 1}), {100, 60}},
      {"negative scale", ScaledElementConstraints({.scaleX = -2, .scaleY = 1}), {100, 60}},
      {"fixed negative width", FixedElementConstraints({.height = 40, .width = -10}), {100, 40}},
      {"aspect ratio", DynamicElementConstraints({.height = 50, .width = 0, .aspectRatio = 2, .includeArea = false}),
       {100, 50}},
      {"area but none there", DynamicElementConstraints({.includeArea = true}), {100, 60}},
  };
  for (const Case& c : cases) {
    const SvgRenderer renderer(SvgElement({.constraints = c.constraints, .source = "a.svg", .width = 100, .height = 60}));
    EXPECT_EQ(renderer.signedSize(), c.expected) << c.what;
  }
}

TEST(MediaSizes, ConstraintsScaleWithTheElement) {
  // Width goes 20 * 3 = 60 and height 10 * 1.5 = 15. The ratio is width over height, so it grows
  // by 3 / 1.5 and goes from 2 to 4.
  EXPECT_EQ(scaleConstraints(DynamicElementConstraints({.height = 10, .width = 20, .aspectRatio = 2}), 3, 1.5),
            ElementConstraints(DynamicElementConstraints({.height = 15, .width = 60, .aspectRatio = 4})));
  // A ratio of 0 must stay 0, or an element without a ratio would gain one by being scaled.
  EXPECT_EQ(scaleConstraints(DynamicElementConstraints({.aspectRatio = 0}), 3, 1.5),
            ElementConstraints(DynamicElementConstraints({.aspectRatio = 0})));
  // An element without constraints gets a scale, since there is nothing else that could hold the
  // mirroring.
  EXPECT_EQ(scaleConstraints(std::nullopt, -1, 1),
            ElementConstraints(ScaledElementConstraints({.scaleX = -1, .scaleY = 1})));
  // Fixed sides are multiplied each by its own factor: 20 * 2 = 40 wide and 10 * 3 = 30 high.
  EXPECT_EQ(scaleConstraints(FixedElementConstraints({.height = 10, .width = 20}), 2, 3),
            ElementConstraints(FixedElementConstraints({.height = 30, .width = 40})));
}

TEST(ImageRenderer, MirroredImagePaintsFlippedAndFlipsBack) {
  ensureGuiApplication();
  AssetService assets;
  const NoteData document = NoteData().setAsset("QLET/images/a.png", test_support::encodedImage(halves(20, 10), "PNG"));
  // The width is drawn leftwards from the position: it starts at x 20 and runs -20, so the image
  // covers x 0 to 20.
  const ImageElement element({.id = QString("i"),
                              .position = QPointF(20, 0),
                              .constraints = ScaledElementConstraints({.scaleX = -1, .scaleY = 1}),
                              .source = "QLET/images/a.png",
                              .width = 20,
                              .height = 10});
  ImageRenderer renderer(element);
  // The rectangle is normalised. Its width is positive although the signed size is -20.
  EXPECT_EQ(renderer.rect(), QRectF(0, 0, 20, 10));
  // Grey until the image loads.
  EXPECT_EQ(paint(renderer, QSize(20, 10)).pixel(10, 5), kPictureMissingGrey);
  await(renderer.onVisible(document, &assets, CameraTransform()));
  ASSERT_TRUE(renderer.image());
  const QImage painted = paint(renderer, QSize(20, 10));
  // The stored picture is red on the left. Mirrored, x 3 shows source column 16, which is blue.
  EXPECT_EQ(painted.pixel(3, 5), QColor(Qt::blue).rgba());
  EXPECT_EQ(painted.pixel(16, 5), QColor(Qt::red).rgba());

  const XmlElement* image = exportedImage(renderer, document);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->attribute("x"), "0.0px");
  EXPECT_EQ(image->attribute("width"), "20.0px");
  // This maps x to 20 - x, so the picture is flipped within its own rectangle. Without the
  // translation it would land on x -20 to 0.
  EXPECT_EQ(image->attribute("transform"), "translate(20.0 0) scale(-1 1)");

  // A copy shares the picture and paints at once; two flips come back home.
  const auto once = renderer.flip(Qt::Horizontal, *renderer.rect());
  ASSERT_TRUE(once);
  EXPECT_EQ(once->rect(), QRectF(0, 0, 20, 10));
  // The copy is painted without an onVisible of its own, so its pixels can only come from the
  // picture it took over.
  EXPECT_EQ(paint(*once, QSize(20, 10)).pixel(3, 5), QColor(Qt::red).rgba());
  const auto twice = once->flip(Qt::Horizontal, *once->rect());
  // Equality covers the whole element. The second flip must bring back the position of 20 and the
  // scale of -1, not just a rectangle that looks the same.
  EXPECT_EQ(elementOf(*twice), PadElement(element));
  // Moving a mirrored image moves its rectangle by exactly that offset.
  RendererBase::TransformOptions move;
  // The element's own position is 20, yet the result starts at 5: the position given here is where
  // the normalised rectangle's corner goes, not the element's anchor.
  move.position = QPointF(5, 7);
  EXPECT_EQ(renderer.transform(move)->rect(), QRectF(5, 7, 20, 10));
  once->dispose();
  renderer.dispose();
  EXPECT_FALSE(renderer.image());
}

TEST(ImageRenderer, ExportAndCopiesLabelBytesByTheirFormat) {
  ensureGuiApplication();
  struct Case {
    const char* format;
    const char* mediaType;
  };
  // The asset path has no extension, so the media type has to be told from the bytes.
  for (const Case c : {Case{"PNG", "image/png"}, Case{"JPEG", "image/jpeg"}, Case{"WEBP", "image/webp"},
                       Case{"BMP", "image/bmp"}}) {
    const QByteArray bytes = test_support::filledImage(Qt::green, 4, 4, c.format);
    const NoteData document = NoteData().setAsset("QLET/images/a", bytes);
    const ImageElement element({.source = "QLET/images/a", .width = 4, .height = 4});
    // Built from the very bytes that were stored, so a picture decoded and encoded again on its
    // way out would fail the comparison.
    const QString expected = makeBase64DataUri(bytes, c.mediaType);
    // This renderer was never shown, so the export has to take the bytes from the document and not
    // from a loaded picture. The temporary may go at once, since the returned element lives in the
    // helper's static document.
    const XmlElement* image = exportedImage(ImageRenderer(element), document);
    ASSERT_TRUE(image) << c.format;
    EXPECT_EQ(image->attribute("xlink:href"), expected) << c.format;
    EXPECT_EQ(elementDataJson(element, document).toObject().find("source")->toQString(), expected) << c.format;
  }
}

TEST(ImageRenderer, OperationsChangeTheStoredAssetOnly) {
  ensureGuiApplication();
  AssetService assets;
  // One opaque red pixel and one fully transparent blue one, so that each operation shows what it
  // does to colour and to alpha.
  QImage source(2, 1, QImage::Format_ARGB32);
  source.setPixel(0, 0, qRgba(255, 0, 0, 255));
  source.setPixel(1, 0, qRgba(0, 0, 255, 0));
  const NoteData document = NoteData().setAsset("QLET/images/a.png", test_support::encodedImage(source, "PNG"));
  ImageRenderer stored(ImageElement({.source = "QLET/images/a.png", .width = 2, .height = 1}));
  EXPECT_EQ(stored.operations(), (std::vector<RendererOperation>{RendererOperation::invert, RendererOperation::background,
                                                                  RendererOperation::grayscale}));
  // Nothing loaded yet: nothing to change.
  EXPECT_FALSE(QCoro::waitFor(stored.runOperation(RendererOperation::invert)));
  await(stored.onVisible(document, &assets, CameraTransform()));

  struct Case {
    RendererOperation operation;
    QRgb first, second;
    bool alpha;
  };
  // Invert turns red into cyan and keeps alpha. Grayscale weighs the channels: 0.299 * 255 gives
  // 76 for red and 0.114 * 255 gives 29 for blue. Background lays the picture on white, so the
  // transparent pixel turns white and the alpha channel goes.
  for (const Case c : {Case{RendererOperation::invert, qRgba(0, 255, 255, 255), qRgba(255, 255, 0, 0), true},
                       Case{RendererOperation::grayscale, qRgba(76, 76, 76, 255), qRgba(29, 29, 29, 0), true},
                       Case{RendererOperation::background, qRgb(255, 0, 0), qRgb(255, 255, 255), false}}) {
    // Each operation starts from the picture loaded above, not from the previous result. The new
    // bytes come back to the caller, and the renderer's own image stays as it was until
    // onAssetUpdate.
    const auto changed = QCoro::waitFor(stored.runOperation(c.operation));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->path, "QLET/images/a.png");
    const QImage result = QImage::fromData(changed->bytes, "PNG");
    EXPECT_EQ(result.hasAlphaChannel(), c.alpha);
    const QImage straight = result.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(straight.pixel(0, 0), c.first);
    // Colour under zero alpha cannot be seen, so only the alpha is compared. The second colour of
    // a case counts for the background operation alone.
    if (c.alpha)
      EXPECT_EQ(qAlpha(straight.pixel(1, 0)), 0);
    else
      EXPECT_EQ(straight.pixel(1, 0), c.second);
  }
  // The asset changes in place: the renderer forgets its image and answers
  // that it shows that asset.
  EXPECT_TRUE(stored.onAssetUpdate("QLET/images/a.png"));
  EXPECT_FALSE(stored.image());

  // An image held in its element has no asset to change.
  ImageRenderer inline_(ImageElement({.source = makeBase64DataUri(test_support::encodedImage(source, "PNG"), "image/png"),
                                      .width = 2,
                                      .height = 1}));
  // The document is empty, so the picture can only come from the data URI in the element.
  await(inline_.onVisible(NoteData(), &assets, CameraTransform()));
  ASSERT_TRUE(inline_.image());
  EXPECT_FALSE(QCoro::waitFor(inline_.runOperation(RendererOperation::invert)));
  EXPECT_FALSE(inline_.onAssetUpdate("QLET/images/a.png"));
}

// Red on the left and blue on the right, 40x20, the same size as the elements that use it, so
// document units match the drawing's own units.
constexpr char kSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
    R"(<rect width="20" height="20" fill="#ff0000"/><rect x="20" width="20" height="20" fill="#0000ff"/></svg>)";

TEST(SvgRenderer, PaintsScaledAndMirroredOrGreyWithoutBytes) {
  ensureGuiApplication();
  const NoteData document = NoteData().setAsset("QLET/images/a.svg", kSvg);
  SvgRenderer renderer(SvgElement({.source = "QLET/images/a.svg", .width = 40, .height = 20}));
  await(renderer.setup(document, nullptr, DocumentPage()));
  ASSERT_TRUE(renderer.picture());
  // At zoom 2 the pixels 10 and 70 are document x 5 and 35, one in each half.
  const QImage painted = paint(renderer, QSize(80, 40), 2);
  EXPECT_EQ(painted.pixel(10, 20), QColor(Qt::red).rgba());
  EXPECT_EQ(painted.pixel(70, 20), QColor(Qt::blue).rgba());

  const auto flipped = renderer.flip(Qt::Horizontal, *renderer.rect());
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->rect(), QRectF(0, 0, 40, 20));
  // The flipped copy paints without a setup of its own, so it must carry the picture over.
  const QImage mirrored = paint(*flipped, QSize(40, 20));
  EXPECT_EQ(mirrored.pixel(5, 10), QColor(Qt::blue).rgba());
  EXPECT_EQ(mirrored.pixel(35, 10), QColor(Qt::red).rgba());
  // Exported with a positive size and a flip, which SVG readers accept.
  const XmlElement* image = exportedImage(*flipped, document);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->attribute("width"), "40.0px");
  EXPECT_EQ(image->attribute("transform"), "translate(40.0 0) scale(-1 1)");
  EXPECT_TRUE(image->attribute("xlink:href").startsWith("data:image/svg+xml;base64,"));

  // A path the document does not hold leaves the renderer without a picture, but setup still
  // finishes and painting still works.
  SvgRenderer missing(SvgElement({.source = "QLET/images/none.svg", .width = 10, .height = 10}));
  await(missing.setup(document, nullptr, DocumentPage()));
  EXPECT_FALSE(missing.picture());
  EXPECT_EQ(paint(missing, QSize(10, 10)).pixel(5, 5), kPictureMissingGrey);
}

// One picture that cannot be read stands as a placeholder, and the rest of
// the page still draws.
TEST(MediaRenderers, ABrokenPictureBecomesAPlaceholder) {
  ensureGuiApplication();
  // The broken file is cut off inside a tag, so it is present but cannot be parsed. That differs
  // from an asset that is not there at all.
  const NoteData document = NoteData()
                                .setAsset("QLET/images/broken.svg", "<svg><rect")
                                .setAsset("QLET/images/a.svg", kSvg)
                                .setAsset("QLET/images/a.png", test_support::filledImage(Qt::green, 4, 4));
  const DocumentPage page({.layers = {DocumentLayer(
                               {.id = QString("l"),
                                .content = List<PadElement>({
                                    SvgElement({.id = QString("broken"), .source = "QLET/images/broken.svg", .width = 10, .height = 10}),
                                    SvgElement({.id = QString("fine"), .source = "QLET/images/a.svg", .width = 40, .height = 20}),
                                    ImageElement({.id = QString("png"), .source = "QLET/images/a.png", .width = 4, .height = 4}),
                                })})}});
  const auto state = DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                                 {document, page, QStringLiteral("0.Page")});
  RendererList renderers;
  // The page and the output pointer are passed as arguments, not captured. A coroutine copies its
  // parameters into its frame, while captures stay in the lambda object and are gone if that
  // object dies first.
  await([](DocumentLoadedPtr page, RendererList* out) -> QCoro::Task<> {
    auto setup = setUpPageRenderers(page, page->assetService().get());
    *out = co_await setup;
  }(state, &renderers));
  // The checks below go by index, so a failed element must keep its slot and not be dropped. The
  // placeholder also keeps the element's 10x10 rectangle, so the layout of the page does not
  // shift.
  ASSERT_EQ(renderers.size(), 3u);
  EXPECT_TRUE(dynamic_cast<PlaceholderRenderer*>(renderers[0].get()));
  EXPECT_EQ(renderers[0]->rect(), QRectF(0, 0, 10, 10));
  ASSERT_TRUE(dynamic_cast<SvgRenderer*>(renderers[1].get()));
  EXPECT_TRUE(dynamic_cast<SvgRenderer*>(renderers[1].get())->picture());
  EXPECT_TRUE(dynamic_cast<ImageRenderer*>(renderers[2].get()));
  disposeRenderers(renderers);
}

TEST(PdfRenderer, PixelSizeIsCappedOnTheLongerSide) {
  struct Case {
    QSizeF rect;
    double scale;
    QSize expected;
  };
  // 1000x500 at scale 4 would be 4000x2000. The longer side is cut to 2048 and the other follows
  // in proportion, 2000 * 2048 / 4000 = 1024. 300x200 at 1.5 stays under the cap. Fractions are
  // dropped, so 10.7 gives 10, and an empty side stays 0.
  for (const Case c : {Case{{1000, 500}, 4, {2048, 1024}}, Case{{500, 1000}, 4, {1024, 2048}},
                       Case{{300, 200}, 1.5, {450, 300}}, Case{{0, 200}, 1, {0, 200}}, Case{{10.7, 3.3}, 1, {10, 3}}})
    EXPECT_EQ(PdfRenderer::pixelSize(c.rect, c.scale), c.expected) << c.rect.width() << "x" << c.rect.height();
}

// The page number counts from zero. The size of 400 by 266.67 is not whole on purpose of the
// checks below: at scale 2 it gives 800x533 and at 2.5 it gives 1000x666. The default background
// is fully transparent.
PdfElement pdfPage(int page, bool invert = false, SRGBColor background = SRGBColor(0)) {
  return PdfElement({.id = QString("p"),
                     .source = "QLET/pdf/a.pdf",
                     .page = page,
                     .width = 400,
                     .height = 800.0 / 3,
                     .invert = invert,
                     .background = background});
}

TEST(PdfRenderer, RendersWhenShownAgainOnZoomAndReleasesWhenHidden) {
  ensureGuiApplication();
  AssetService assets;
  const NoteData document = NoteData().setAsset("QLET/pdf/a.pdf", test_support::makePdf(3));
  PdfRenderer renderer(pdfPage(1));
  EXPECT_EQ(paint(renderer, QSize(4, 4)).pixel(2, 2), kPictureMissingGrey);
  CameraTransform camera;
  camera.size = 2;
  await(renderer.onVisible(document, &assets, camera));
  ASSERT_TRUE(renderer.image());
  EXPECT_EQ(renderer.image()->size(), QSize(800, 533));
  EXPECT_EQ(renderer.renderedScale(), 2.0);
  const QImage* first = renderer.image();
  // A change this small is not worth a new rendering. The check compares pointers, so even an
  // equal picture drawn again would fail it.
  camera.size = 2.0005;
  await(renderer.updateView(document, &assets, camera));
  EXPECT_EQ(renderer.image(), first);
  camera.size = 2.5;
  await(renderer.updateView(document, &assets, camera));
  EXPECT_EQ(renderer.image()->size(), QSize(1000, 666));
  // A copy shows the page at once.
  RendererBase::TransformOptions move;
  move.position = QPointF(50, 0);
  const auto moved = renderer.transform(move);
  EXPECT_EQ(static_cast<PdfRenderer&>(*moved).image(), renderer.image());
  // Hiding releases this renderer's picture only. The copy made above holds on to it and can still
  // paint.
  renderer.onHidden();
  EXPECT_FALSE(renderer.image());
  EXPECT_EQ(static_cast<PdfRenderer&>(*moved).image() != nullptr, true);
  moved->dispose();

  // No such page: the background stands for it, grey when transparent.
  PdfRenderer beyond(pdfPage(5, false, SRGBColor(0x80FF0000)));
  await(beyond.onVisible(document, &assets, camera));
  EXPECT_FALSE(beyond.image());
  // Alpha 0x80 is 128 of 255. Red over the white fill leaves green at 255 * 127 / 255 = 127, and
  // the tolerance allows for rounding in the blend.
  const QRgb halfRed = paint(beyond, QSize(4, 4)).pixel(2, 2);
  EXPECT_NEAR(qRed(halfRed), 255, 1);
  EXPECT_NEAR(qGreen(halfRed), 127, 2);

  // Inverted: the white paper turns black.
  PdfRenderer inverted(pdfPage(0, true));
  // Set back from 2.5, so the inverted page is 400 pixels wide and the pixel read below is inside
  // it.
  camera.size = 1;
  await(inverted.onVisible(document, &assets, camera));
  ASSERT_TRUE(inverted.image());
  EXPECT_EQ(inverted.image()->pixel(100, 3), qRgb(0, 0, 0));
}

// A white page on a white canvas shows its edge, a hairline at any zoom,
// and nothing of it reaches into the page.
TEST(PdfRenderer, AWhitePageOnAWhiteCanvasShowsItsEdge) {
  ensureGuiApplication();
  AssetService assets;
  const NoteData document = NoteData().setAsset("QLET/pdf/a.pdf", test_support::makePdf(1));
  for (const double zoom : {1.0, 3.0}) {
    SCOPED_TRACE(zoom);
    PdfRenderer renderer(PdfElement({.position = QPointF(10, 10), .source = "QLET/pdf/a.pdf", .width = 300,
                                     .height = 200}));
    CameraTransform camera;
    camera.size = zoom;
    await(renderer.onVisible(document, &assets, camera));
    ASSERT_TRUE(renderer.image());
    // The page covers 10 to 310 across and 10 to 210 down, so a view of 330x230 leaves canvas
    // visible on every side.
    const QImage shown = paint(renderer, QSize(int(330 * zoom), int(230 * zoom)), zoom);
    // At zoom 3 the edge is at pixel 30. The second value, 110 units, is a point along both the
    // left and the top edge, away from the corners.
    const int edge = int(10 * zoom), middle = int(110 * zoom);
    EXPECT_LT(qGray(shown.pixel(edge, middle)), 230) << "the left edge";
    EXPECT_LT(qGray(shown.pixel(middle, edge)), 230) << "the top edge";
    // The distance is two device pixels at both zooms, so an edge that grew with the camera would
    // be caught at zoom 3.
    EXPECT_EQ(qGray(shown.pixel(edge - 2, middle)), 255) << "the canvas beside it";
    EXPECT_EQ(qGray(shown.pixel(edge + 2, middle)), 255) << "the paper within";
    renderer.dispose();
  }
}

// A document its check refuses (here its page tree loops, which held Qt
// Pdf forever) is never opened: the page's place says why, and the check
// is not run again as the camera moves or zooms.
TEST(PdfRenderer, ADocumentItsCheckRefusesStandsAsAPlaceholderThatSaysSo) {
  ensureGuiApplication();
  AssetService assets;
  const NoteData document =
      NoteData().setAsset("QLET/pdf/a.pdf", QByteArray::fromStdString(test_support::loopingKidsPdf()));
  PdfRenderer renderer(pdfPage(0));
  CameraTransform camera;
  await(renderer.onVisible(document, &assets, camera));
  EXPECT_FALSE(renderer.image());
  EXPECT_EQ(renderer.unreadable(), QString::fromLatin1(CheckedPdf::kDamaged));
  // At zoom 1 the page is 400 by 266.67, so this view just covers it.
  const QImage shown = paint(renderer, QSize(400, 267));
  EXPECT_EQ(shown.pixel(20, 20), qRgb(0xEE, 0xEE, 0xEE));
  // Counts dark pixels in the middle rows, 100 to 166. The placeholder's ground is 0xEE, or 238,
  // well above the limit of 128, so only the lettering counts. The name hides the file helper
  // above within this test.
  int written = 0;
  for (int y = 100; y < 167; ++y)
    for (int x = 0; x < 400; ++x) written += qGray(shown.pixel(x, y)) < 128;
  EXPECT_GT(written, 50) << "the reason is written across it";

  // Taken after the first load. The counters may already have moved, so the test looks for no
  // further change and not for a fixed number.
  const int loads = assets.loadsStarted(), checks = PdfCheck::checksRun();
  await(renderer.updateView(document, &assets, camera));
  EXPECT_EQ(assets.loadsStarted(), loads) << "not asked again at the same scale";
  // A readable page would be rendered again on a step from 1 to 2. Here neither counter may move
  // and the reason must stay.
  camera.size = 2;
  await(renderer.updateView(document, &assets, camera));
  EXPECT_EQ(renderer.unreadable(), QString::fromLatin1(CheckedPdf::kDamaged));
  EXPECT_EQ(PdfCheck::checksRun(), checks) << "the verdict on these bytes is known";
  EXPECT_EQ(assets.loadsStarted(), loads) << "nor opened again on a zoom step";
}

// The same page drawn by another PDF engine: the same picture within a
// small mean difference (edges are anti-aliased differently).
TEST(PdfRenderer, MatchesPdftoppmAtTwoZooms) {
  ensureGuiApplication();
  if (!test_support::haveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  QTemporaryDir dir;
  const QByteArray pdf = test_support::makePdf(2);
  const QString path = written(dir, "a.pdf", pdf);
  AssetService assets;
  const NoteData document = NoteData().setAsset("QLET/pdf/a.pdf", pdf);
  for (const double zoom : {1.0, 3.0}) {
    // Index 1 here is page 2 for pdftoppm, which counts from one.
    PdfRenderer renderer(pdfPage(1));
    CameraTransform camera;
    camera.size = zoom;
    await(renderer.onVisible(document, &assets, camera));
    ASSERT_TRUE(renderer.image());
    const QSize size = renderer.image()->size();
    const QString out = dir.filePath(QStringLiteral("page%1").arg(zoom));
    // Asks for exactly the renderer's pixel size, so the pictures can be compared pixel by pixel.
    // With -singlefile the output name gets no page number, just the .png ending.
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-png", "-singlefile", "-f", "2", "-l", "2", "-scale-to-x",
                                             QString::number(size.width()), "-scale-to-y",
                                             QString::number(size.height()), path, out}),
              0);
    const QImage expected(out + ".png");
    // This also catches an output file that could not be read, since a null QImage has size 0x0.
    ASSERT_EQ(expected.size(), size) << zoom;
    EXPECT_LT(test_support::meanDifference(*renderer.image(), expected), 3.0) << zoom;
  }
}

// The canvas at six times, the page's 6-point text against pdftoppm's
// picture of the same place at the same scale: as sharp, the same within
// anti-aliasing; a pan draws only the tiles that come into view.
TEST(PdfRenderer, ZoomedFarInTheViewIsAsSharpAsPdftoppmAndAPanDrawsOnlyWhatComesIntoView) {
  ensureGuiApplication();
  if (!test_support::haveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  QTemporaryDir dir;
  const QByteArray pdf = test_support::makeSmallTextPdf();
  const QString path = written(dir, "text.pdf", pdf);
  AssetService assets;
  const NoteData document = NoteData().setAsset("QLET/pdf/a.pdf", pdf);
  PdfRenderer renderer(PdfElement({.source = "QLET/pdf/a.pdf", .page = 0, .width = 595, .height = 842}));
  const QSize view(600, 400);
  CameraTransform camera;
  // The whole page would be 3570x5052 pixels at this zoom. The cap of 2048 on the longer side
  // allows about 2.4 pixels per unit, too few for sharp text, so the visible part has to come from
  // tiles.
  camera.size = 6;
  camera.position = QPointF(30, 100);
  // Unlike the paint helper, this places the page through the camera's own transform, and the size
  // it passes to build is in device pixels, not divided by the zoom.
  const auto shown = [&] {
    QImage image(view, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    camera.applyToCanvas(painter);
    renderer.build(painter, QSizeF(view), camera, nullptr);
    painter.end();
    return image;
  };
  // The view's size comes with its first paint, as on the canvas.
  shown();
  await(renderer.onVisible(document, &assets, camera));
  const QString out = dir.filePath("expected");
  // 432 dpi is 6 pixels per point, the same as the zoom. The crop starts at 30 * 6 = 180 and 100 *
  // 6 = 600, where the camera's position puts the view's corner.
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-png", "-singlefile", "-r", "432", "-x", "180", "-y", "600", "-W", "600",
                                           "-H", "400", path, out}),
            0);
  const QImage expected(out + ".png");
  ASSERT_EQ(expected.size(), view);
  const QImage canvas = shown();
  EXPECT_GT(test_support::edgeSharpness(canvas), 0.9 * test_support::edgeSharpness(expected))
      << test_support::edgeSharpness(canvas) << " against " << test_support::edgeSharpness(expected);
  // The two engines place glyphs up to a pixel apart.
  double closest = 255;
  // The margin of 2 keeps the shifted rectangle inside the expected picture for every offset of
  // one pixel.
  const QRect inner(2, 2, view.width() - 4, view.height() - 4);
  // Tries the nine offsets and keeps the best match, so a shift of the whole text by one pixel
  // does not count as a difference.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      closest = std::min(closest, test_support::meanDifference(canvas.copy(inner),
                                                               expected.copy(inner.translated(dx, dy))));
  EXPECT_LT(closest, 14.0) << "blurred, it differs by 21";

  // Held across the pan, so that the old tiles can be compared with the new ones.
  const PdfRenderer::TilesHandle before = renderer.tiles();
  ASSERT_TRUE(before);
  // 50 units at zoom 6 move the view 300 pixels to the right.
  camera.position += QPointF(50, 0);
  await(renderer.updateView(document, &assets, camera));
  const PdfRenderer::TilesHandle after = renderer.tiles();
  ASSERT_TRUE(after);
  int kept = 0, drawn = 0;
  // An equal cacheKey means that both pictures share the same pixel data, so the tile was carried
  // over. A tile drawn again gets a new key even if it looks the same.
  for (const auto& [tile, part] : after->parts) {
    const auto old = before->parts.find(tile);
    (old != before->parts.end() && old->second.cacheKey() == part.cacheKey() ? kept : drawn)++;
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(drawn, 0) << "the column that came into view";
  // One column at most: a height of 400 pixels can touch 400 / kTileSide whole rows and a partly
  // visible one at either end.
  EXPECT_LE(drawn, 1 + view.height() / PdfRenderer::kTileSide + 1);
  renderer.dispose();
}

TEST(SvgRenderer, MatchesRsvgConvertAtTwoZooms) {
  ensureGuiApplication();
  if (!test_support::haveProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  QTemporaryDir dir;
  const QByteArray svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40" viewBox="0 0 60 40">)"
      R"(<rect x="2" y="2" width="56" height="36" fill="#f0e68c" stroke="#000080" stroke-width="3"/>)"
      R"(<circle cx="20" cy="20" r="12" fill="#2e8b57"/><path d="M36 30 L54 30 L45 8 Z" fill="#b22222"/></svg>)";
  QFile file(dir.filePath("a.svg"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(svg);
  // Closing flushes the bytes to disk before rsvg-convert opens the file.
  file.close();
  const NoteData document = NoteData().setAsset("QLET/images/a.svg", svg);
  SvgRenderer renderer(SvgElement({.source = "QLET/images/a.svg", .width = 60, .height = 40}));
  await(renderer.setup(document, nullptr, DocumentPage()));
  for (const int zoom : {1, 4}) {
    const QString out = dir.filePath(QStringLiteral("svg%1.png").arg(zoom));
    // The white background matches the fill of the paint helper. The drawing does not cover its
    // outermost edge, which would otherwise stay transparent in one picture and white in the
    // other.
    ASSERT_EQ(QProcess::execute("rsvg-convert", {"-w", QString::number(60 * zoom), "-h", QString::number(40 * zoom),
                                                 "-b", "white", "-o", out, file.fileName()}),
              0);
    const QImage expected(out);
    EXPECT_LT(test_support::meanDifference(paint(renderer, QSize(60 * zoom, 40 * zoom), zoom), expected), 3.0)
        << zoom;
  }
}

}  // namespace
}  // namespace quillet
