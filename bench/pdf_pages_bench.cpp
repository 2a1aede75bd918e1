// A 50-page PDF document on the canvas, its pages stacked as PDF elements:
// scrolling through all of them at zoom 1 and zooming in on the first
// visible page. Budgets of our own, no peer: the first visible page sharp
// (drawn at the new resolution) within 300 ms of the zoom; no more pages
// drawn at once than the asset service allows; memory bounded while the
// user scrolls through all 50 pages (peak growth over the first screen's).

#include "bench_support.h"
#include "pdf_handout.h"

#include <application/renderers/asset_service.h>
#include <application/renderers/elements/pdf_renderer.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_data.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quillet;

namespace {

constexpr int kPages = 50;
constexpr double kPageWidth = 595 / 0.75, kPageHeight = 842 / 0.75;  // A4 in document units
constexpr double kGap = 40;
constexpr double kViewWidth = 1920, kViewHeight = 1080;

struct Canvas {
  NoteData document;
  AssetService assets;
  std::vector<std::shared_ptr<PdfRenderer>> pages;
  std::vector<bool> shown;
  int drawnPeak = 0;

  QRectF view(double top, double zoom) const { return QRectF(0, top, kViewWidth / zoom, kViewHeight / zoom); }

  // What the renderer runtime does when the camera settles: hide what left
  // the view, show what entered it, and redraw the rest at a new zoom.
  void settle(double top, double zoom) {
    CameraTransform camera;
    camera.size = zoom;
    std::vector<QCoro::Task<>> calls;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const bool visible = pages[i]->isVisible(view(top, zoom));
      if (!visible && shown[i]) pages[i]->onHidden();
      if (visible) calls.push_back(shown[i] ? pages[i]->updateView(document, &assets, camera)
                                            : pages[i]->onVisible(document, &assets, camera));
      shown[i] = visible;
    }
    for (auto& call : calls) QCoro::waitFor(std::move(call));
    int drawn = 0;
    for (const auto& page : pages) drawn += page->image() ? 1 : 0;
    drawnPeak = std::max(drawnPeak, drawn);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  setLogSink([](LogLevel, const QString&, const QString&) {});
  Canvas canvas;
  canvas.document = NoteData().setAsset(QStringLiteral("QLET/pdf/a.pdf"), bench::handoutPdf(kPages));
  for (int page = 0; page < kPages; ++page) {
    canvas.pages.push_back(std::make_shared<PdfRenderer>(
        PdfElement({.position = QPointF(0, page * (kPageHeight + kGap)),
                    .source = QStringLiteral("QLET/pdf/a.pdf"),
                    .page = page,
                    .width = kPageWidth,
                    .height = kPageHeight})));
    canvas.shown.push_back(false);
  }

  canvas.settle(0, 1);
  const double firstScreen = bench::peakMiB();
  // Scroll through the whole document a third of a screen at a time.
  const double end = kPages * (kPageHeight + kGap);
  int steps = 0;
  const auto scrollStart = std::chrono::steady_clock::now();
  for (double top = 0; top < end; top += kViewHeight / 3, ++steps) canvas.settle(top, 1);
  const double scrollSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - scrollStart).count();
  const double scrolled = bench::peakMiB();

  // Back to page 10 and zoom in: the first visible page sharp again.
  const double top = 10 * (kPageHeight + kGap);
  canvas.settle(top, 1);
  std::vector<double> zooms;
  double zoom = 1;
  for (double next : {1.5, 2.25, 3.0, 1.25}) {
    const auto start = std::chrono::steady_clock::now();
    canvas.settle(top, next);
    zooms.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (canvas.pages[10]->renderedScale() != next) {
      std::fprintf(stderr, "the first visible page was not drawn at zoom %g\n", next);
      return 2;
    }
    zoom = next;
  }
  (void)zoom;
  std::sort(zooms.begin(), zooms.end());

  bench::figure("scroll through 50 pages, per step", scrollSeconds / steps * 1e3, "ms");
  bench::figure("pages holding a picture at most", canvas.drawnPeak, "pages");
  bench::figure("pages drawn at once at most", canvas.assets.peakConcurrentPdfRenders(), "renders");
  bench::figure("peak memory after the first screen", firstScreen, "MiB");
  bench::figure("peak memory after scrolling all pages", scrolled, "MiB");
  bench::budget(AssetService::kMaxConcurrentPdfRenders, canvas.assets.peakConcurrentPdfRenders(), "renders");
  // Growth over the first screen: the pictures of about three screens.
  bench::budget(200, std::max(1.0, scrolled - firstScreen), "MiB");
  bench::budget(300, zooms[zooms.size() / 2] * 1e3, "ms");
  return 0;
}
