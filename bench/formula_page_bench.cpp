// A page holding one Markdown label with 100 different formulas, one per
// line amid text, shown at zoom 1 in a full-HD view. Figures: the formula
// engine's own start-up (loading the bundled script), the first render of
// the page (typesetting all 100 and drawing their rasters, after the
// engine is up), a zoom to 8x (new rasters, no typesetting), and a repaint
// of the page with the formulas cached, which must fit one frame at 60 Hz
// (16.7 ms), a target of our own, so it prints a budget.

#include "bench_support.h"

#include <application/renderers/elements/markdown_renderer.h>
#include <application/renderers/formulas/formula_engine.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace quillet;

namespace {

QCoro::Task<> typesetOne(QString tex) {
  auto typesetting = FormulaEngine::instance().typeset(std::move(tex), false);
  co_await typesetting;
}

// Queued at once, as a label queues its formulas.
QCoro::Task<> typesetAll(QStringList sources) {
  std::vector<QCoro::Task<FormulaResult>> running;
  for (const QString& tex : sources) running.push_back(FormulaEngine::instance().typeset(tex, false));
  for (auto& task : running) co_await task;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  QElapsedTimer clock;
  clock.start();
  QCoro::waitFor(typesetOne(QStringLiteral("x")));
  const double firstFormula = clock.nsecsElapsed() / 1e6;
  const double startUp = FormulaEngine::instance().startUpMilliseconds().value_or(0);

  // The engine alone, on 100 other formulas of the same form.
  QStringList others;
  for (int i = 0; i < 100; ++i) others << QStringLiteral("\\int_1^{%1} y^2\\,dy = \\frac{%1^3 - 1}{3}").arg(i);
  clock.restart();
  QCoro::waitFor(typesetAll(others));
  const double engineAlone = clock.nsecsElapsed() / 1e6;

  QString source = QStringLiteral("# One hundred formulas\n\n");
  for (int i = 0; i < 100; ++i)
    source += QStringLiteral("Line %1: $\\int_0^{%1} x^2\\,dx = \\frac{%1^3}{3}$ and more text.\n\n").arg(i);
  const MarkdownElement element({.position = QPointF(10, 10), .scale = 1, .text = source});
  CameraTransform camera;

  clock.restart();
  auto renderer = std::make_shared<MarkdownRenderer>(element);
  QCoro::waitFor(renderer->setup(NoteData(), nullptr, DocumentPage()));
  QCoro::waitFor(renderer->onVisible(NoteData(), nullptr, camera));
  const double firstRender = clock.nsecsElapsed() / 1e6;
  const int formulas = int(renderer->latexImages().size());

  CameraTransform zoomedIn = camera;
  zoomedIn.size = 8;
  clock.restart();
  QCoro::waitFor(renderer->updateView(NoteData(), nullptr, zoomedIn));
  const double zoom = clock.nsecsElapsed() / 1e6;
  qint64 pixels = 0;
  for (const auto& [index, picture] : renderer->latexImages())
    pixels += qint64(picture.image().width()) * picture.image().height();
  QCoro::waitFor(renderer->updateView(NoteData(), nullptr, camera));

  QImage view(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const double repaint = bench::medianSeconds(41, [&] {
    view.fill(Qt::white);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->build(painter, QSizeF(view.size()), camera, nullptr);
  });

  std::printf("formulas typeset: %d of 100\n", formulas);
  std::printf("engine start-up (loading the script): %.0f ms; first formula, start-up included: %.0f ms\n", startUp,
              firstFormula);
  std::printf("typesetting alone (100 other formulas, engine up): %.0f ms, %.1f ms a formula\n", engineAlone,
              engineAlone / 100);
  std::printf("first render of the page (100 formulas, engine up): %.0f ms, %.1f ms a formula\n", firstRender,
              firstRender / 100);
  std::printf("zoom to 8x (rasters again, no typesetting): %.0f ms; raster memory at 8x: %.1f MiB\n", zoom,
              pixels * 4 / 1048576.0);
  std::printf("peak memory: %.0f MiB\n", bench::peakMiB());
  std::printf("repaint, formulas cached: %.2f ms (median of 41)\n", repaint * 1000);
  bench::budget(1.0 / 60, repaint, "s");
  return 0;
}
