#include <application/renderers/tests/render_test_support.h>

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace quillet::test_support {

double compareWithReference(const QImage& rendered, const QString& name, int tolerance) {
  const QString path = QStringLiteral(QUILLET_APPLICATION_SOURCE_DIR "/renderers/tests/data/") + name;
  const QImage actual = rendered.convertToFormat(QImage::Format_ARGB32);
  if (std::getenv("QUILLET_UPDATE_REFERENCES")) actual.save(path);
  const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
  if (expected.size() != actual.size()) return 1;
  long long differing = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      if (std::abs(qRed(a[x]) - qRed(e[x])) > tolerance || std::abs(qGreen(a[x]) - qGreen(e[x])) > tolerance ||
          std::abs(qBlue(a[x]) - qBlue(e[x])) > tolerance || std::abs(qAlpha(a[x]) - qAlpha(e[x])) > tolerance)
        ++differing;
    }
  }
  return double(differing) / (double(actual.width()) * actual.height());
}

}  // namespace quillet::test_support
