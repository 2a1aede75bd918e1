/*
 * Checks the queries over a page, which cover area bounds, the initial area and the order of
 * renderers, and the two functions that draw thumbnails. The query tests need only plain values or
 * a state from editingOf, while ThumbnailTest also loads layers into the fixture's renderer
 * runtime and passes both to the drawing function. A thumbnail is an optional PNG, and no value
 * means that none could be made.
 */
#include <application/bloc/document_queries.h>
#include <application/cubits/document_thumbnails.h>
#include <application/cubits/tests/renderer_runtime_fixture.h>
#include <application/renderers/renderer.h>

#include <QImage>

namespace quillet {
namespace {

using test_support::boxElement;
using test_support::layer;

DocumentLoadSuccessPtr editingOf(DocumentPage page, QString areaName = {}, QSet<QString> hidden = {}) {
  return DocumentLoadSuccess::create(nullptr, nullptr, nullptr, {.page = std::move(page), .pageName = "1.Page"},
                                     {.currentAreaName = std::move(areaName), .invisibleLayers = std::move(hidden)});
}

Area area(QString name, QRectF rect, bool initial = false) {
  return Area({.name = std::move(name),
               .width = rect.width(),
               .height = rect.height(),
               .position = rect.topLeft(),
               .isInitial = initial});
}

TEST(DocumentQueriesTest, BoundsFollowTheCurrentAreaOfThePage) {
  const DocumentPage page({.areas = {area("free", QRectF(0, 0, 10, 10)), area("start", QRectF(100, 100, 50, 50), true),
                                     area("left", QRectF(0, 0, -20, 10))}});
  struct Case {
    QString area;
    QPointF point;
    bool inside;
  };
  // An empty or unknown area name sets no bounds, so even (1e6, 1e6) is inside. "left" has a width
  // of -20 and so covers x from -20 to 0, which puts (-10, 5) inside it.
  for (const auto& c : std::vector<Case>{{"", QPointF(1e6, 1e6), true},
                                         {"gone", QPointF(-5, -5), true},
                                         {"start", QPointF(120, 120), true},
                                         {"start", QPointF(5, 5), false},
                                         {"left", QPointF(-10, 5), true}})
    EXPECT_EQ(isInBounds(editingOf(page, c.area), c.point), c.inside) << c.area.toStdString();
  // Without a state no point is in bounds, the opposite of a state without an area.
  EXPECT_FALSE(isInBounds(nullptr, QPointF()));
  // "start" comes second in the list, so the initial flag decides and not the position.
  EXPECT_EQ(getInitialArea(page), "start");
  EXPECT_EQ(getInitialArea(DocumentPage()), "");
  EXPECT_EQ(getInitialArea(std::nullopt), "");
}

TEST(DocumentQueriesTest, RenderersFollowPagePaintOrderAndUnknownOnesDrop) {
  const auto a = boxElement("a", QRectF(0, 0, 1, 1), 0xFF000000);
  const auto b = boxElement("b", QRectF(0, 0, 1, 1), 0xFF000000);
  const DocumentPage page({.layers = {layer("l", {a, b}), layer("m", {a})}});
  const RendererList given = {RendererBase::fromInstance(b, QString("l")), RendererBase::fromInstance(a, QString("m")),
                              RendererBase::fromInstance(a, QString("other")),
                              RendererBase::fromInstance(a, QString("l"))};
  // The page paints "a" and "b" in "l", then "a" in "m", which gives given[3], given[0], given[1].
  // Three renderers share the id "a", so the layer has to match as well, and the one in "other"
  // drops out because the page has no such layer.
  const RendererList ordered = orderRenderersByPage(page, given);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0], given[3]);
  EXPECT_EQ(ordered[1], given[0]);
  EXPECT_EQ(ordered[2], given[1]);
}

class ThumbnailTest : public test_support::RendererRuntimeTest {
 protected:
  std::optional<QImage> thumbnail(DocumentStatePtr state) {
    std::optional<QByteArray> png;
    // Captures nothing and takes all it needs as parameters, since a coroutine keeps its
    // parameters in its own frame but not a lambda's captures.
    auto body = [](RendererCubit* r, DocumentStatePtr s, std::optional<QByteArray>* out) -> QCoro::Task<> {
      *out = co_await renderAutomaticThumbnail(*r, std::move(s));
    };
    run(body(&runtime, std::move(state), &png));
    if (!png) return std::nullopt;
    return QImage::fromData(*png, "PNG");
  }
};

TEST_F(ThumbnailTest, TheWholePageThumbnailFramesTheVisibleContent) {
  const QRectF box(100, 100, 200, 100);
  std::vector<DocumentLayer> layers = {layer("l", {boxElement("a", box, 0xFFFF0000)}),
                                       layer("hidden", {boxElement("far", QRectF(5000, 5000, 10, 10), 0xFF0000FF)})};
  load(layers, "l", {"hidden"});
  const auto state = editingOf(DocumentPage({.layers = List<DocumentLayer>(layers)}), {}, {"hidden"});
  // The frame adds 8 on each side, which is 4 % of the box's longer side of 200.
  EXPECT_EQ(automaticThumbnailFrame({RendererBase::fromInstance(boxElement("a", box, 0))}, {}),
            box.adjusted(-8, -8, 8, 8));

  const auto image = thumbnail(state);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(kThumbnailWidth, kThumbnailHeight));
  EXPECT_EQ(QColor(image->pixel(320, 180)), QColor(Qt::red));
  // The 4 % margin stays clear of the content.
  EXPECT_NE(QColor(image->pixel(3, 180)), QColor(Qt::red));

  EXPECT_FALSE(thumbnail(nullptr));
}

TEST_F(ThumbnailTest, ACurrentViewWithoutSizeGivesNoThumbnail) {
  load({layer("l", {})}, "l");
  // Starts with a value, so the empty result below must have been written by the call and cannot
  // be left over.
  std::optional<QByteArray> png = QByteArray("unset");
  auto body = [](RendererCubit* r, DocumentStatePtr s, std::optional<QByteArray>* out) -> QCoro::Task<> {
    *out = co_await renderCurrentViewThumbnail(*r, std::move(s));
  };
  run(body(&runtime, editingOf(DocumentPage()), &png));
  EXPECT_FALSE(png);
}

}  // namespace
}  // namespace quillet
