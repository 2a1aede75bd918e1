// Typing into a text label of 10,000 characters: from one key reaching the
// label handler to the label painted anew, which is what the canvas does for
// a key: the handler applies the change and lays the label out, the tool
// runtime builds its foregrounds (the edited label and the caret) and sets
// them up, and the canvas paints them over a full-HD view. The budget is one
// frame at 60 Hz (16.7 ms), a target of our own, so it prints a budget.

#include "bench_support.h"

#include <application/handlers/label_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/renderer.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_data.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace quillet;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  test_support::HandlerTestHost host;
  LabelHandler handler{LabelTool({.scale = 1})};
  handler.onTapUp(TapUpDetails{PointerDeviceKind::mouse, QPointF(20, 20)}, host.context());

  // Ten thousand characters in lines of about eighty, as a long note has them.
  QString text;
  const QString words = QStringLiteral("The quick brown fox jumps over the lazy dog; ünïcödé ßtraße ");
  while (text.size() < 10000) text += words + words.left(20) + u'\n';
  text.truncate(10000);
  handler.updateEditingValue({text, TextSelection::collapsed(5000)});

  QImage view(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const CameraTransform camera;
  auto key = [&](QChar c) {
    handler.updateEditingValue(handler.currentTextEditingValue().typed(QString(c)));
    Renderers foregrounds = handler.createForegrounds(host, DocumentPage(), std::nullopt);
    for (const auto& renderer : foregrounds) QCoro::waitFor(renderer->setup(NoteData(), nullptr, DocumentPage()));
    view.fill(Qt::white);
    QPainter painter(&view);
    for (const auto& renderer : foregrounds) {
      const bool saved = renderer->transformCanvas(painter);
      renderer->build(painter, QSizeF(view.size()), camera, nullptr);
      if (saved) painter.restore();
    }
  };
  // Where the time goes, once.
  {
    QElapsedTimer t;
    t.start();
    handler.updateEditingValue(handler.currentTextEditingValue().typed(QStringLiteral("z")));
    const qint64 edit = t.nsecsElapsed();
    Renderers foregrounds = handler.createForegrounds(host, DocumentPage(), std::nullopt);
    for (const auto& renderer : foregrounds) QCoro::waitFor(renderer->setup(NoteData(), nullptr, DocumentPage()));
    const qint64 setup = t.nsecsElapsed();
    view.fill(Qt::white);
    QPainter painter(&view);
    for (const auto& renderer : foregrounds) renderer->build(painter, QSizeF(view.size()), camera, nullptr);
    painter.end();
    std::printf("edit and layout: %.2f ms, foregrounds: %.2f ms, paint: %.2f ms\n", edit / 1e6, (setup - edit) / 1e6,
                (t.nsecsElapsed() - setup) / 1e6);
  }
  int typed = 0;
  const double seconds = bench::medianSeconds(41, [&] { key(QChar(u'a' + typed++ % 26)); });
  std::printf("length: %lld characters\n", static_cast<long long>(handler.currentTextEditingValue().text.size()));
  std::printf("key to paint: %.2f ms (median of 41)\n", seconds * 1000);
  std::printf("budget: %.2f\n", (1.0 / 60) / seconds);
  return 0;
}
