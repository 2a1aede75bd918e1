/*
 * Follows a page's preview from its bounds through rendering and the cache to the widget in a
 * scrolled list. The bounds are checked as plain values and the rendering by counting dark pixels
 * of real images. For the cache, the test completes the renders by hand, so it decides what is
 * running whenever a new request comes in. The cache is one instance shared by the whole process,
 * so the tests work under a session of their own, clear it, and compare render counts by
 * difference.
 */
#include <application/bloc/tests/bloc_test_support.h>
#include <async_state/async/completer.h>
#include <application/services/page_preview_cache.h>
#include <application/services/page_preview_render.h>
#include <application/views/navigator/page_preview_view.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/protocol/page_events.h>

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::stroke;

TEST(PagePreviewBounds, TheAreaThenTheInitialAreaThenTheGrownContentAtThreeByTwo) {
  // The initial area serves when no area is given; the flat one has no width and so counts as
  // empty.
  const Area initial({.name = "I", .width = 30, .height = 10, .position = QPointF(5, 5), .isInitial = true});
  const Area flat({.name = "F", .width = 0, .height = 10, .position = QPointF()});
  // The missing and the zero-width rectangle add nothing. The other two join to (0, 0, 100, 75),
  // and 4 % of 100 is a margin of 4 on each side, giving (-4, -4, 108, 83).
  const std::vector<std::optional<QRectF>> rects{QRectF(0, 0, 100, 50), std::nullopt, QRectF(100, 0, 0, 10),
                                                 QRectF(50, 25, 50, 50)};
  struct Case {
    const char* name;
    DocumentPage page;
    std::vector<std::optional<QRectF>> rects;
    std::optional<Area> area;
    QRectF bounds;
  };
  // An empty page is given 72 by 48, grown by 4 % of 72, which is 2.88. The bounds of an area are
  // taken without a margin.
  const Case cases[] = {
      {"empty page", DocumentPage(), {}, std::nullopt, QRectF(0, 0, 72, 48).adjusted(-2.88, -2.88, 2.88, 2.88)},
      {"content grown by 4 % of its larger side", DocumentPage(), rects, std::nullopt,
       QRectF(-4, -4, 108, 83)},
      {"the area given", DocumentPage({.areas = {initial}}), rects, Area({.width = 20, .height = 40, .position = QPointF()}),
       QRectF(0, 0, 20, 40)},
      {"the initial area", DocumentPage({.areas = {initial}}), rects, std::nullopt, QRectF(5, 5, 30, 10)},
      {"an empty area falls back to the content", DocumentPage(), rects, flat, QRectF(-4, -4, 108, 83)},
  };
  for (const Case& c : cases) EXPECT_EQ(resolvePagePreviewBounds(c.page, c.rects, c.area), c.bounds) << c.name;
  // The shape is reached by adding on both sides, never by cutting: 30 by 10 needs a height of 20
  // and gains 5 above and below, and 10 by 20 needs a width of 30 and gains 10 left and right.
  EXPECT_EQ(fitPreviewAspectRatio(QRectF(0, 0, 30, 10)), QRectF(0, -5, 30, 20));
  EXPECT_EQ(fitPreviewAspectRatio(QRectF(0, 0, 10, 20)), QRectF(-10, 0, 30, 20));
}

// A preview source of the fixture's document.
class PagePreviewTest : public test_support::BlocFixture {
 protected:
  // The cache outlives each test, so what it holds for this bloc's session is cleared while the
  // bloc still exists.
  void TearDown() override { clearDocumentPagePreviewCache(*bloc); }

  // Takes the editing state of the moment of the call. After an edit a new source has to be made
  // for a preview to learn of the change.
  PagePreviewSource source(const QString& page, std::optional<Area> area = {}) {
    return {.state = editing(), .session = pagePreviewSession(*bloc), .pageName = page, .area = area};
  }
  // Runs the event loop in steps of 2 ms, up to 2000 times, so it gives up after about 4 seconds
  // and returns the condition's last value.
  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(2);
    return done();
  }
  // Counts the pixels darker than middle grey, so the soft edges of a stroke count in part and
  // white paper not at all.
  static int inkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) ++ink;
    return ink;
  }
};

TEST_F(PagePreviewTest, TheCurrentPageAndAStoredOneRenderOffTheUiThreadAndAnUnreadableOneShowsThePlaceholder) {
  // A stroke falling from the top left to the bottom right, wide enough to leave clearly dark
  // pixels in a small picture.
  auto thick = [](QString id, double x) {
    return PenElement({.id = std::move(id),
                       .points = {PathPoint(x, 0, 1.0), PathPoint(x + 100, 60, 1.0)},
                       .property = PenProperty({.strokeWidth = 8})});
  };
  open({{"A", DocumentPage({.layers = {test_support::layerOf("l", {thick("a", 0)})}})},
        {"B", DocumentPage({.layers = {test_support::layerOf("l", {thick("b", 500)})}})}});
  PoolWorkers workers;
  for (const QString& page : {stems[0], stems[1]}) {
    // The current page is handed over as it stands in the editor. For the other one page stays
    // empty, and it has to be read from the document by its name.
    PagePreviewJob job{.document = editing()->data(),
                       .assets = assets,
                       .pageName = page,
                       .page = page == editing()->pageName() ? std::optional(editing()->page()) : std::nullopt,
                       .workers = &workers};
    const std::optional<QImage> image = QCoro::waitFor(renderPagePreview(job));
    ASSERT_TRUE(image) << page.toStdString();
    EXPECT_EQ(image->size(), QSize(144, 96));
    // The stroke fills the picture (its bounds are what is shown), the rest is white paper.
    EXPECT_GT(inkPixels(*image), 100) << page.toStdString();
    // The top right corner lies away from the falling stroke.
    EXPECT_EQ(qGray(image->pixel(143, 0)), 255);
  }
  // The page's entry exists but is not valid JSON, so the render has to end without an image.
  const NoteData broken = editing()->data().setAsset(QStringLiteral("QLET/pages/9.Broken.json"), "{not json");
  const std::optional<QImage> none = QCoro::waitFor(renderPagePreview(
      {.document = broken, .assets = assets, .pageName = QStringLiteral("9.Broken"), .workers = &workers}));
  EXPECT_FALSE(none);
}

// The queue's rules, with renders the test finishes itself.
TEST(PagePreviewCacheTest, OneRenderAtATimeUnwantedOnesSkippedNewContentReplacesAndTheOldestIsEvicted) {
  PagePreviewCache& cache = PagePreviewCache::instance();
  // Starts from an empty session, since the instance is shared with whatever ran before in this
  // process.
  cache.clearSession(901);
  // Each render that is started adds its completer here, so the size is the number of renders
  // started and the test decides when each one ends.
  std::vector<std::shared_ptr<Completer<std::optional<QImage>>>> renders;
  auto render = [&renders]() -> PagePreviewCache::Render {
    return [&renders]() -> QCoro::Task<std::optional<QImage>> {
      auto done = std::make_shared<Completer<std::optional<QImage>>>();
      renders.push_back(done);
      auto waiting = done->wait();
      co_return co_await waiting;
    };
  };
  QObject owner;
  std::map<QString, PagePreviewStatus> heard;
  auto holder = [&](QString name, std::function<bool()> wanted = {}) {
    // All these holders share one owner and differ in the name under which they record what they
    // hear.
    return PagePreviewCache::Holder{.owner = &owner,
                                    .changed = [&heard, name](const PagePreviewResult& r) { heard[name] = r.status; },
                                    .wanted = std::move(wanted)};
  };
  auto key = [](QString page) {
    return PagePreviewKey{.session = 901, .pageName = page, .stored = EntryIdentity{}};
  };
  // Two versions of a stored page: two overlay buffers.
  const QByteArray v1("one"), v2("two");
  auto versioned = [&](QString page, const QByteArray& bytes) {
    // The page name stays the same and the bytes differ, which makes two contents of one slot.
    return PagePreviewKey{.session = 901, .pageName = page, .stored = EntryIdentity{.added = bytes}};
  };

  EXPECT_EQ(cache.get(key("a"), render(), holder("a")).status, PagePreviewStatus::pending);
  EXPECT_EQ(cache.get(key("hidden"), render(), holder("hidden", [] { return false; })).status,
            PagePreviewStatus::pending);
  EXPECT_EQ(cache.get(key("b"), render(), holder("b")).status, PagePreviewStatus::pending);
  QCoreApplication::processEvents();
  // Three previews were asked for, and the one running is that of a; hidden and b are waiting.
  ASSERT_EQ(renders.size(), 1u) << "one render at a time";
  renders[0]->complete(QImage(2, 2, QImage::Format_ARGB32));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard["a"], PagePreviewStatus::ready);
  // The one off screen was dropped unrendered and is asked again when painted.
  EXPECT_EQ(heard["hidden"], PagePreviewStatus::none);
  // Finishing a let the queue move on. It passed over hidden, so the second render belongs to b.
  ASSERT_EQ(renders.size(), 2u);
  renders[1]->complete(std::nullopt);
  QCoreApplication::processEvents();
  // A render without an image is reported as failed and not as none.
  EXPECT_EQ(heard["b"], PagePreviewStatus::failed);
  EXPECT_EQ(cache.get(key("a"), render(), holder("a")).status, PagePreviewStatus::ready);

  // New content of a slot replaces it; a render of the old one that is
  // running is not shown.
  cache.get(versioned("c", v1), render(), holder("c"));
  QCoreApplication::processEvents();
  // Three and not four: asking again for a, which was ready, started no render.
  ASSERT_EQ(renders.size(), 3u);
  QObject other;
  PagePreviewCache::Holder second{.owner = &other, .changed = [&heard](const PagePreviewResult& r) { heard["c2"] = r.status; }};
  cache.get(versioned("c", v2), render(), std::move(second));
  // Heard directly from the get() for the new content, before the old render has ended.
  EXPECT_EQ(heard["c"], PagePreviewStatus::none);
  renders[2]->complete(QImage(2, 2, QImage::Format_ARGB32));
  QCoreApplication::processEvents();
  // Uses count() because operator[] would add the entry. The picture of the old content must not
  // reach the new holder.
  EXPECT_EQ(heard.count("c2"), 0u);
  // The new content's render had to wait for the outdated one to end, as one runs at a time.
  ASSERT_EQ(renders.size(), 4u);
  renders[3]->complete(QImage(2, 2, QImage::Format_ARGB32));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard["c2"], PagePreviewStatus::ready);

  // Beyond the limit the least recently asked goes, and its holder lets go.
  heard.clear();
  // As many new pages as the cache may hold, so the entries from before have to make room.
  for (std::size_t i = 0; i < PagePreviewCache::kMaxEntries; ++i) cache.get(key(QString::number(i)), render(), holder("n"));
  EXPECT_EQ(heard["a"], PagePreviewStatus::none);
  EXPECT_LE(cache.size(), PagePreviewCache::kMaxEntries);
  cache.clearSession(901);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.queued(), 0u);
  // The render still running ends into nothing.
  for (auto& r : renders)
    if (!r->isCompleted()) r->complete(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_FALSE(cache.running());
}

TEST_F(PagePreviewTest, AListInAScrollAreaRendersOnlyTheVisiblePreviewsAndFollowsTheCurrentPage) {
  std::vector<std::pair<QString, DocumentPage>> pages;
  // Far more pages than fit on the screen, each with one stroke to draw.
  for (int i = 0; i < 40; ++i)
    pages.push_back({QStringLiteral("P%1").arg(i), DocumentPage({.layers = {test_support::layerOf("l", {stroke("s")})}})});
  open(pages);
  QScrollArea scroll;
  scroll.resize(200, 200);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  std::vector<PagePreviewView*> previews;
  for (const QString& stem : stems) {
    previews.push_back(new PagePreviewView(source(stem), inner));
    column->addWidget(previews.back());
  }
  scroll.setWidget(inner);
  scroll.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
  PagePreviewCache& cache = PagePreviewCache::instance();
  // The counter runs on across tests, so the number at the start is subtracted.
  const std::uint64_t before = cache.rendersStarted();
  // Waits for the queue to run dry too, so that the number of renders taken next is final.
  ASSERT_TRUE(waitFor([&] { return previews[0]->status() == PagePreviewStatus::ready && cache.queued() == 0 && !cache.running(); }));
  const std::uint64_t shown = cache.rendersStarted() - before;
  EXPECT_GE(shown, 2u);
  EXPECT_LT(shown, 8u) << "about 200 / 54 rows are on screen";
  EXPECT_EQ(previews[39]->status(), PagePreviewStatus::none);
  scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
  ASSERT_TRUE(waitFor([&] { return previews[39]->status() == PagePreviewStatus::ready; }));
  // Jumping to the end costs about as many renders as the first screen did; the rows passed over
  // are not rendered.
  EXPECT_LT(cache.rendersStarted() - before, 2 * shown + 2);

  // An edit of the current page makes its picture anew, the old one shown meanwhile.
  const QImage old = previews[0]->image();
  add(ElementsCreated({.elements = Elements{stroke("more", 200, 200, 40)}}));
  settle();
  // The source made earlier still carries the state before the edit, so the preview is handed a
  // new one.
  previews[0]->setSource(source(stems[0]));
  // The list is still at its end. The first preview has to come back into view to be rendered
  // again.
  scroll.verticalScrollBar()->setValue(0);
  EXPECT_FALSE(previews[0]->image().isNull());
  ASSERT_TRUE(waitFor([&] { return previews[0]->status() == PagePreviewStatus::ready; }));
  EXPECT_NE(previews[0]->image(), old);
}

}  // namespace
}  // namespace quillet
