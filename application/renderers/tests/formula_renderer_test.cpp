/*
 * Typesets TeX formulas and follows them from the engine's SVG into a text label's layout, its
 * painted pixels and its SVG export. A label goes through setup first, which lays out its text
 * with empty formula placeholders, and then through onVisible, which typesets the formulas and
 * gives the placeholders their size. Most label tests therefore start from a helper that awaits
 * both steps in that order. The formula boxes share the label's coordinates, so at zoom 1 they
 * also serve as pixel areas in which to look for ink. The engine is one shared instance, so its
 * typeset count is compared before and after a step.
 */
#include <application/models/label/label_text_painter.h>
#include <application/renderers/elements/text_renderer.h>
#include <application/renderers/formulas/formula_engine.h>
#include <application/renderers/formulas/formula_picture.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Blocks until the engine has answered. The lambda captures nothing and takes its inputs as
// parameters, because a coroutine keeps its parameters in its own frame but not the captures of
// its lambda. The result is written through a pointer to a local, which is still alive because
// await returns only once the task is done.
FormulaResult typesetNow(const QString& tex, bool display = false) {
  test_support::ensureGuiApplication();
  std::optional<FormulaResult> result;
  auto run = [](QString source, bool block, std::optional<FormulaResult>* out) -> QCoro::Task<> {
    auto typesetting = FormulaEngine::instance().typeset(source, block);
    *out = co_await typesetting;
  };
  test_support::await(run(tex, display, &result));
  return *result;
}

// The label starts at (10, 20), so painted ink is looked for from there and not from the image's
// corner. The spans' order gives each formula the index under which the renderer reports it.
TextElement formulaLabel(std::vector<InlineSpan> spans, double scale = 1) {
  return TextElement({.position = QPointF(10, 20),
                      .scale = scale,
                      .area = TextArea({.paragraph = TextParagraph({.textSpans = List<InlineSpan>(std::move(spans))})})});
}

CameraTransform cameraAtZoom(double zoom, double pixelRatio = 1) {
  CameraTransform camera;
  camera.size = zoom;
  camera.pixelRatio = pixelRatio;
  return camera;
}

// Both steps are awaited in this order: after setup alone the formulas are still empty
// placeholders, and onVisible needs the zoom to choose the resolution of their rasters.
std::shared_ptr<TextRenderer> shownFormulaLabel(const TextElement& element, double zoom = 1) {
  test_support::ensureGuiApplication();
  auto renderer = std::make_shared<TextRenderer>(element);
  test_support::await(renderer->setup(NoteData(), nullptr, DocumentPage()));
  test_support::await(renderer->onVisible(NoteData(), nullptr, cameraAtZoom(zoom)));
  return renderer;
}

// The painter is scaled by the same zoom that the camera states, so the resolution chosen for the
// formulas matches the one they are painted at. The painter ends before the image is returned, so
// nobody receives an image that is still being painted on.
QImage paintFormulaLabel(TextRenderer& renderer, QSize size, double zoom = 1) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(zoom, zoom);
  renderer.build(painter, QSizeF(size), cameraAtZoom(zoom), nullptr);
  painter.end();
  return image;
}

// Counts the pixels with an alpha above 64 of 255, so the faintest antialiased edges do not count
// as ink. The area is clipped to the image first, as pixel() may only be asked for points inside
// it; an area wholly outside leaves an empty rectangle, and the count is 0.
int formulaInkIn(const QImage& image, const QRect& area) {
  int ink = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ink += qAlpha(image.pixel(x, y)) > 64;
  return ink;
}

TEST(FormulaEngine, TypesetsTexIntoSvgAndRefusesWhatItCannotRead) {
  for (const QString& tex : {QStringLiteral("\\frac{a}{b}"), QStringLiteral("\\int_0^1 x^2\\,dx")}) {
    const FormulaResult result = typesetNow(tex);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(QSvgRenderer(result.svg->markup).isValid()) << tex.toStdString();
    EXPECT_GT(result.svg->width, 0.5);
    EXPECT_GT(result.svg->height, 1);
    // Sizes in px, which QtSvg reads; no style or link of the formula's own.
    EXPECT_TRUE(result.svg->markup.contains("px\"")) << result.svg->markup.left(200).toStdString();
    EXPECT_FALSE(result.svg->markup.contains("href"));
  }
  // Display style sets limits above and below: taller than inline.
  EXPECT_GT(typesetNow("\\sum_{i=1}^n i", true).svg->height, typesetNow("\\sum_{i=1}^n i", false).svg->height);

  // An unclosed group, an unknown command and a superscript with nothing after it: each has to
  // come back as an error with a text, not as an empty drawing.
  for (const QString& broken : {QStringLiteral("\\frac{"), QStringLiteral("\\nosuchmacro"), QStringLiteral("x^")}) {
    const FormulaResult result = typesetNow(broken);
    EXPECT_FALSE(result.ok()) << broken.toStdString();
    EXPECT_FALSE(result.error.isEmpty());
  }
  // Whatever was typeset, failures too, comes from the cache the next time.
  const int typeset = FormulaEngine::instance().typesetCount();
  typesetNow("\\frac{a}{b}");
  typesetNow("\\frac{");
  // Both sources were typeset above in the same inline style, one with success and one without, so
  // neither may raise the count.
  EXPECT_EQ(FormulaEngine::instance().typesetCount(), typeset);
  EXPECT_TRUE(FormulaEngine::instance().startUpMilliseconds().has_value());
}

TEST(LabelTextPainterPlaceholders, ReserveTheirRoomCentredOnTheText) {
  test_support::ensureGuiApplication();
  auto layOut = [](std::vector<LabelTextPainter::Placeholder> placeholders, const QString& text) {
    auto painter = std::make_shared<LabelTextPainter>();
    LabelTextPainter::Content content;
    content.text = text;
    content.font.setPointSizeF(12);
    content.placeholders = std::move(placeholders);
    painter->setContent(content);
    // Without a width limit only a newline in the text starts another line, so the widths and
    // carets below do not depend on wrapping.
    painter->layout(std::numeric_limits<double>::infinity());
    return painter;
  };
  const QString obj(QChar::ObjectReplacementCharacter);
  const auto plain = layOut({}, "ab");
  // The 1 is the text position of the replacement character that the room is kept for. In this
  // text a is at 0, the placeholder at 1 and b at 2, so the carets at 1 and 2 lie on either side
  // of the box.
  const auto tall = layOut({{1, QSizeF(30, 60)}}, "a" + obj + "b");
  const auto boxes = tall->placeholderBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].size(), QSizeF(30, 60));
  // The text after it moves over by its width; the line grows to hold it.
  EXPECT_NEAR(tall->caretRect(2).left() - tall->caretRect(1).left(), 30, 0.5);
  EXPECT_NEAR(tall->width(), plain->width() + 30, 0.5);
  EXPECT_GE(tall->height(), 60);
  EXPECT_GE(boxes[0].top(), -0.5);
  EXPECT_LE(boxes[0].bottom(), tall->height() + 0.5);
  // A line of its own below keeps its place after the tall one.
  const auto twoLines = layOut({{1, QSizeF(10, 60)}}, "a" + obj + "\nb");
  // Position 3 is b, after a, the placeholder and the newline. Its top must lie below the whole
  // first line, which the box makes at least 60 high.
  EXPECT_GE(twoLines->caretRect(3).top(), 60 - 0.5);
}

TEST(TextRendererFormulas, AppearWhenShownAndTakeTheirRoom) {
  const TextElement element = formulaLabel({TextSpan({.text = "x = "}), MathTextSpan({.text = "\\frac{a}{b}"})});
  test_support::ensureGuiApplication();
  TextRenderer hidden(element);
  test_support::await(hidden.setup(NoteData(), nullptr, DocumentPage()));
  // Before it shows, the formula is an empty placeholder.
  ASSERT_EQ(hidden.formulaBoxes().size(), 1u);
  EXPECT_EQ(hidden.formulaBoxes()[0].second.size(), QSizeF(0, 0));
  // The placeholder has no width yet, so this is the width of the text alone, and the shown label
  // must be wider by just the formula's box.
  const double textOnly = hidden.rect()->width();

  const auto shown = shownFormulaLabel(element);
  ASSERT_EQ(shown->latexImages().size(), 1u);
  const QRectF box = shown->formulaBoxes()[0].second;
  EXPECT_GT(box.width(), 5);
  EXPECT_GT(box.height(), 12);
  EXPECT_NEAR(shown->rect()->width(), textOnly + box.width(), 0.5);
  const QImage image = paintFormulaLabel(*shown, QSize(200, 100));
  EXPECT_GT(formulaInkIn(image, box.toAlignedRect()), 10);
  // Hiding gives the pictures up, so a label that is shown again has to go through onVisible
  // again.
  shown->onHidden();
  EXPECT_TRUE(shown->latexImages().empty());
}

TEST(TextRendererFormulas, SitWithTheirTextInABottomAlignedBox) {
  TextElement element = formulaLabel({TextSpan({.text = "x = "}), MathTextSpan({.text = "\\frac{a}{b}"})});
  // The minimum length of 150 is much more than one line needs, which leaves the free space above
  // the text that bottom alignment is about.
  element = element.withArea(element.area().withAreaProperty(AreaProperty({.alignment = VerticalAlignment::bottom})))
                .withConstraint(ElementConstraint({.size = 1000, .length = 150}));
  const auto renderer = shownFormulaLabel(element);
  const QRectF box = renderer->formulaBoxes()[0].second;
  // The text sits at the bottom of the 150 high box, and so does its formula.
  EXPECT_GT(box.top(), renderer->rect()->top() + 100);
  const QImage image = paintFormulaLabel(*renderer, QSize(200, 200));
  EXPECT_GT(formulaInkIn(image, box.toAlignedRect()), 10);
  // This area is the first 60 units below the label's position, where the formula would be painted
  // if it ignored the alignment. The box starts more than 100 below the top, so nothing may be
  // painted here.
  EXPECT_EQ(formulaInkIn(image, QRect(QPoint(10, 20), QSize(100, 60))), 0);
}

TEST(TextRendererFormulas, AFailedFormulaShowsItsSourceAndTheNextKeepsItsOwnBox) {
  const auto renderer = shownFormulaLabel(formulaLabel({MathTextSpan({.text = "\\frac{"}), TextSpan({.text = " and "}),
                                                 MathTextSpan({.text = "y^2"})}));
  EXPECT_EQ(renderer->failedFormulas(), std::set<int>({0}));
  EXPECT_TRUE(renderer->painter()->text().startsWith("\\frac{ and "));
  const auto boxes = renderer->formulaBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The index counts spans, not formulas: the failed formula is 0, the text between is 1 and y^2
  // is 2. Counting only formulas would give 1, and counting only those that succeeded would give
  // 0.
  EXPECT_EQ(boxes[0].first, 2);
  const QImage image = paintFormulaLabel(*renderer, QSize(300, 100));
  // The image of y^2 is in y^2's box, right of the failed one's source.
  EXPECT_GT(formulaInkIn(image, boxes[0].second.toAlignedRect()), 10);
  EXPECT_GT(boxes[0].second.left(), 40);
}

TEST(TextRendererFormulas, RastersFollowTheZoomWithinBoundsAndStaySharp) {
  const TextElement element = formulaLabel({MathTextSpan({.text = "\\int_0^1 x^2\\,dx"})});
  const auto renderer = shownFormulaLabel(element, 1);
  // A copy, not a reference, because the zoom below replaces the renderer's pictures and this one
  // is still needed for the comparison of sharpness.
  const FormulaPicture at1 = renderer->latexImages().begin()->second;
  EXPECT_NEAR(at1.image().width(), at1.size().width(), 1.5);

  // Zooming in draws again at the new resolution without typesetting again.
  const int typeset = FormulaEngine::instance().typesetCount();
  test_support::await(renderer->updateView(NoteData(), nullptr, cameraAtZoom(8)));
  EXPECT_EQ(FormulaEngine::instance().typesetCount(), typeset);
  const FormulaPicture& at8 = renderer->latexImages().begin()->second;
  // The size is in label units and stays as it was while the raster grows eightfold; the tolerance
  // of 8 pixels is one such unit.
  EXPECT_NEAR(at8.image().width(), 8 * at8.size().width(), 8);
  EXPECT_EQ(at8.resolution(), 8);

  // Sharp: at 8x its edges have a fraction of the soft pixels that the 1x
  // raster blown up to 8x has.
  const QRectF box = renderer->formulaBoxes()[0].second;
  // Paints the picture at 8 times its size and returns the soft pixels per solid one. An alpha
  // above 230 is solid and one from 26 to 230 is soft, so 300 soft and 1,000 solid pixels give
  // 0.3. The divisor is at least 1, so a picture without solid pixels does not divide by zero.
  auto softShare = [&](const FormulaPicture& picture) {
    QImage image(int(box.right() * 8) + 8, int(box.bottom() * 8) + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(8, 8);
    picture.draw(painter, box);
    painter.end();
    int solid = 0, soft = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int a = qAlpha(image.pixel(x, y));
        solid += a > 230;
        soft += a > 25 && a <= 230;
      }
    return double(soft) / std::max(solid, 1);
  };
  EXPECT_LT(softShare(at8), softShare(at1) / 2);

  // A raster larger than the cap is never made: the formula is drawn as vectors.
  const auto huge = shownFormulaLabel(formulaLabel({MathTextSpan({.text = "\\int_0^1 x^2\\,dx"})}, 40), 10);
  const FormulaPicture& vectors = huge->latexImages().begin()->second;
  // The size already includes the label's scale of 40; times the zoom of 10 it is the width in
  // pixels that a raster would need. A null image is how a picture drawn as vectors shows itself.
  EXPECT_GT(vectors.size().width() * 10, FormulaPicture::kMaxPixels);
  EXPECT_TRUE(vectors.image().isNull());
  const QRectF hugeBox = huge->formulaBoxes()[0].second;
  QImage part(400, 400, QImage::Format_ARGB32_Premultiplied);
  part.fill(Qt::transparent);
  QPainter painter(&part);
  painter.scale(10, 10);
  // The translation is in units of the scaled painter. It moves the formula's centre to (20, 20),
  // which the scale of 10 puts at pixel (200, 200), the middle of the 400 by 400 image, so only
  // the central part of the formula is painted.
  painter.translate(-hugeBox.topLeft() - QPointF(hugeBox.width() / 2, hugeBox.height() / 2) + QPointF(20, 20));
  huge->build(painter, QSizeF(400, 400), cameraAtZoom(10), nullptr);
  painter.end();
  EXPECT_GT(formulaInkIn(part, part.rect()), 100);
}

TEST(TextRendererFormulas, ManyFormulasShareOnePixelBudget) {
  std::vector<InlineSpan> spans;
  // The upper limit runs from 0 to 39, so the label holds forty different formulas, each with a
  // picture of its own.
  for (int i = 0; i < 40; ++i) spans.push_back(MathTextSpan({.text = QStringLiteral("\\sum_{k=0}^{%1} k^2").arg(i)}));
  const auto renderer = shownFormulaLabel(formulaLabel(spans, 6), 10);
  qint64 pixels = 0;
  int vectors = 0;
  for (const auto& [index, picture] : renderer->latexImages()) {
    // A null image is 0 by 0 and adds nothing to the sum, so only rasters use up the budget. The
    // product is taken in 64 bits.
    pixels += qint64(picture.image().width()) * picture.image().height();
    vectors += picture.image().isNull();
    EXPECT_LE(picture.image().width(), FormulaPicture::kMaxPixels);
  }
  EXPECT_EQ(renderer->latexImages().size(), 40u);
  EXPECT_LE(pixels, TextRenderer::kMaxFormulaPixels);
  // Some formulas must have gone over to vectors; if all forty had kept a raster, the limits above
  // would not have been put to use.
  EXPECT_GT(vectors, 0);
}

TEST(TextRendererFormulas, AFormulaAloneOnItsLineIsSetAsABlock) {
  const QString sum = QStringLiteral("\\sum_{i=1}^n i");
  const auto inLine = shownFormulaLabel(formulaLabel({TextSpan({.text = "so "}), MathTextSpan({.text = sum})}));
  // The newline that ends the first span and the one that begins the last leave the formula alone
  // on its line. The sum then gets its limits above and below, which makes its box taller than the
  // same source within a line.
  const auto ownLine = shownFormulaLabel(
      formulaLabel({TextSpan({.text = "so\n"}), MathTextSpan({.text = sum}), TextSpan({.text = "\nend"})}));
  EXPECT_GT(ownLine->formulaBoxes()[0].second.height(), inLine->formulaBoxes()[0].second.height() + 2);
}

// The SVG export writes each formula as the engine's own drawing at its
// box, so a reader of the file sees what the canvas shows; the text after
// it starts where the layout put it. A label that never showed gets its
// formulas typeset for the export.
TEST(TextRendererFormulas, TheSvgExportDrawsThemAsTheCanvasDoes) {
  const TextElement element =
      formulaLabel({MathTextSpan({.text = "x^2"}), TextSpan({.text = " done"})}, 4);
  const auto shown = shownFormulaLabel(element);
  test_support::ensureGuiApplication();
  auto hidden = std::make_shared<TextRenderer>(element);
  test_support::await(hidden->setup(NoteData(), nullptr, DocumentPage()));
  // For a label that is never shown, this takes the place of onVisible: it has to finish before
  // buildSvg, which writes the drawings synchronously.
  test_support::await(hidden->prepareSvg());
  for (const auto& renderer : {shown, hidden}) {
    XmlDocument xml;
    XmlHelper::createElement(xml, "svg", {{"xmlns", "http://www.w3.org/2000/svg"}, {"width", "300px"},
                                          {"height", "200px"}, {"viewBox", "0 0 300 200"}});
    renderer->buildSvg(xml, NoteData(), QRectF(0, 0, 300, 200));
    const QByteArray svg = xml.toByteArray();
    EXPECT_FALSE(svg.contains("x^2")) << svg.toStdString();
    const XmlElement* formula = xml.firstChild("svg")->firstChild("svg");
    ASSERT_TRUE(formula) << svg.toStdString();
    const QRectF box = renderer->formulaBoxes().at(0).second;
    // The box includes a padding around the drawing, in units before scaling, so the nested svg
    // starts 4 times that padding inside the box of this label of scale 4.
    EXPECT_NEAR(formula->attribute("x").toDouble(), box.left() + 4 * FormulaPicture::kPadding, 1e-6);
    EXPECT_GT(formula->attribute("width").toDouble(), 10);
    EXPECT_TRUE(svg.contains("<path")) << "the formula's own drawing";
    // " done" is placed after the formula's box.
    const QRegularExpressionMatch after =
        QRegularExpression(QStringLiteral("<tspan x=\"([0-9.]+)\"[^>]*>\\s*done")).match(QString::fromUtf8(svg));
    ASSERT_TRUE(after.hasMatch()) << svg.toStdString();
    EXPECT_GE(after.captured(1).toDouble(), box.right() - 0.5);

    if (!test_support::hasRsvgConvert()) GTEST_SKIP() << "rsvg-convert is not installed";
    const QImage canvas = paintFormulaLabel(*renderer, QSize(300, 200));
    const QImage read = test_support::renderWithRsvg(xml);
    ASSERT_EQ(read.size(), canvas.size());
    // The formula's pixels, ink in either, against those that differ.
    const QRect area = box.toAlignedRect();
    // Only alpha is compared, so colour plays no part. A pixel is ink when either picture has more
    // than 64 there, and it differs when the two are more than 96 apart, which lets two renderers
    // smooth edges in their own way. With 500 ink pixels, at most 49 may differ.
    int ink = 0, differ = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const int a = qAlpha(canvas.pixel(x, y)), b = qAlpha(read.pixel(x, y));
        ink += a > 64 || b > 64;
        differ += std::abs(a - b) > 96;
      }
    EXPECT_GT(ink, 50);
    EXPECT_LT(differ, ink / 10) << ink;
  }
}

TEST(TextRendererFormulas, WhileEditingFormulasAreTheirFramedSource) {
  test_support::ensureGuiApplication();
  const TextElement element = formulaLabel({TextSpan({.text = "x "}), MathTextSpan({.text = "a^2"})});
  // Handing the renderer a context puts it into editing. The formula's source then joins the
  // label's text, so even onVisible makes no picture, and one special placeholder stands for the
  // one formula.
  TextContext context{.tool = LabelTool(), .textPainter = std::make_shared<LabelTextPainter>(), .element = element};
  TextRenderer renderer(element, std::nullopt, context);
  test_support::await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  test_support::await(renderer.onVisible(NoteData(), nullptr, cameraAtZoom(1)));
  EXPECT_EQ(renderer.painter()->text(), "x a^2");
  EXPECT_TRUE(renderer.latexImages().empty());
  EXPECT_EQ(renderer.specialPlaceholders().size(), 1u);
}

}  // namespace
}  // namespace quillet
