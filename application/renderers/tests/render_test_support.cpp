/*
 * Gives the renderer tests their images, either an SVG document drawn by the rsvg-convert program
 * or a renderer painted on a QImage, and compares an image with a stored reference picture. Images
 * are brought to ARGB32, so their channels can be read directly. It also registers a global
 * environment that sets up the application object before the first test.
 */
#include <application/renderers/tests/render_test_support.h>

#include <application/renderers/renderer.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quillet::test_support {

// The search runs once per process and its answer is kept.
bool hasRsvgConvert() {
  static const bool found = !QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty();
  return found;
}

QImage renderWithRsvg(const QByteArray& svg, const QString& background) {
  QTemporaryDir dir;
  QFile file(dir.filePath("drawing.svg"));
  if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size()) return {};
  // Closing flushes the buffer, so the other process reads the whole drawing.
  file.close();
  const QString png = dir.filePath("drawing.png");
  QStringList arguments;
  if (!background.isEmpty()) arguments << QStringLiteral("-b") << background;
  arguments << QStringLiteral("-o") << png << file.fileName();
  if (QProcess::execute(QStringLiteral("rsvg-convert"), arguments) != 0) return {};
  // The picture is loaded before dir goes out of scope and deletes both files.
  return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

QImage renderWithRsvg(const XmlDocument& xml) { return renderWithRsvg(xml.toByteArray()); }

double compareWithReference(const QImage& rendered, const QString& name, int tolerance) {
  const QString path = QStringLiteral(QUILLET_APPLICATION_SOURCE_DIR "/renderers/tests/data/") + name;
  const QImage actual = rendered.convertToFormat(QImage::Format_ARGB32);
  const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
  long long differing = 0;
  // A reference that can't be loaded is a null image of size 0 by 0, so for a non-empty rendering
  // it lands here too and the result is 1.0. The minimum of 1 gives the same result when the
  // rendering is the empty one.
  if (expected.size() != actual.size()) {
    differing = qMax<long long>(1, qlonglong(actual.width()) * actual.height());
  } else {
    for (int y = 0; y < actual.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
      const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
      for (int x = 0; x < actual.width(); ++x) {
        // One channel beyond the tolerance is enough, and the limit itself passes: with 12, 100
        // against 112 agrees and 100 against 113 counts.
        if (std::abs(qRed(a[x]) - qRed(e[x])) > tolerance || std::abs(qGreen(a[x]) - qGreen(e[x])) > tolerance ||
            std::abs(qBlue(a[x]) - qBlue(e[x])) > tolerance || std::abs(qAlpha(a[x]) - qAlpha(e[x])) > tolerance)
          ++differing;
      }
    }
  }
  const QByteArray wanted = qgetenv("QUILLET_RENDERED_DIR");
  if (!wanted.isEmpty() || differing > 0) {
    const QString folder =
        wanted.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/rendered") : QString::fromLocal8Bit(wanted);
    // save() does not create missing folders.
    QDir().mkpath(folder);
    const QString written = folder + QLatin1Char('/') + name;
    if (actual.save(written) && differing > 0) {
      std::fprintf(stderr, "%s differs from its reference %s; the rendered image is %s\n", qPrintable(name),
                   qPrintable(path), qPrintable(written));
    }
  }
  return double(differing) / (double(qMax(1, actual.width())) * qMax(1, actual.height()));
}

QImage paintOnCanvas(RendererBase& renderer, QSize size) {
  await(renderer.setup(NoteData(), nullptr, DocumentPage()));
  QImage image(size, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.build(painter, QSizeF(size), CameraTransform(), nullptr);
  painter.end();
  return image;
}

}  // namespace quillet::test_support

namespace {

// Suites of this program share processes in any order. One widget
// application, made before the first test, keeps a test that would make a
// plain one (as the storage helpers do) from leaving the widget and font
// tests after it without.
class WidgetApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { quillet::test_support::ensureGuiApplication(); }
};

// Static initialisation registers the environment before main() runs. GoogleTest takes ownership
// of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

}  // namespace
