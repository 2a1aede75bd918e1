#include <application/renderers/pdf/pdf_page_marks.h>

#include <QMutex>
#include <QPaintEngine>
#include <QPainter>

#include <map>

namespace quillet {

namespace {

// Stand-ins one pixel wide and taller than any picture a page holds: their
// height tells them apart on their page.
constexpr int kMarkerHeight = 7919;

struct Marks {
  QMutex mutex;
  std::map<const QPaintDevice*, std::vector<PdfPageMarks::Mark>> byDevice;
};

Marks& marks() {
  static Marks* all = new Marks;
  return *all;
}

}  // namespace

bool PdfPageMarks::writesPdf(const QPainter& painter) {
  const QPaintEngine* engine = painter.paintEngine();
  return engine && engine->type() == QPaintEngine::Pdf;
}

QImage PdfPageMarks::mark(const QPainter& painter, QByteArray pdf, int page) {
  Marks& all = marks();
  QMutexLocker lock(&all.mutex);
  auto& list = all.byDevice[painter.device()];
  const QSize marker(1, kMarkerHeight + int(list.size()));
  list.push_back(Mark{std::move(pdf), page, marker});
  QImage image(marker, QImage::Format_Mono);
  image.fill(1);
  return image;
}

std::vector<PdfPageMarks::Mark> PdfPageMarks::take(const QPaintDevice* device) {
  Marks& all = marks();
  QMutexLocker lock(&all.mutex);
  const auto found = all.byDevice.find(device);
  if (found == all.byDevice.end()) return {};
  std::vector<Mark> taken = std::move(found->second);
  // Without the erase, a later device at the same address would inherit these marks; the heights
  // start again at 7919.
  all.byDevice.erase(found);
  return taken;
}

}  // namespace quillet
