#pragma once

#include <application/helpers/xml_helper.h>
#include <application/renderers/asset_service.h>

#include <QApplication>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <exception>

namespace quillet {
class RendererBase;
}

namespace quillet::test_support {

// QPainter, QPicture and QtSvg want a GUI application; one for the whole run.
// A widget one, since the widget tests that share the process need that.
inline void ensureGuiApplication() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "application_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Holds a task's failure, since waitFor never returns for a task that throws.
inline QCoro::Task<> catching(QCoro::Task<> task, std::exception_ptr* error) {
  try {
    co_await task;
  } catch (...) {
    *error = std::current_exception();
  }
}
inline void await(QCoro::Task<> task) {
  std::exception_ptr error;
  QCoro::waitFor(catching(std::move(task), &error));
  if (error) std::rethrow_exception(error);
}

inline QImage transparentImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Counts the decodes it is asked for.
class CountingAssetService : public AssetService {
 public:
  QCoro::Task<std::optional<QImage>> getImage(QString source, NoteData document) override {
    ++requests;
    return AssetService::getImage(std::move(source), std::move(document));
  }
  int requests = 0;
};

// Whether rsvg-convert, which the SVG tests compare with, is installed.
bool hasRsvgConvert();
// The SVG document as rsvg-convert draws it, in ARGB32, over the background
// colour when one is named; a null image when the tool failed.
QImage renderWithRsvg(const QByteArray& svg, const QString& background = {});
QImage renderWithRsvg(const XmlDocument& xml);

// Compares with the committed reference image of that name, which a person
// checked by eye when it was made; a test run never writes it. The rendered
// image is written beside the test program (rendered/NAME) when it differs,
// and into QUILLET_RENDERED_DIR when that is set, which is how
// scripts/update-references makes new references to look at.
// Returns the share of pixels whose channels differ by more than tolerance.
double compareWithReference(const QImage& rendered, const QString& name, int tolerance = 12);

// The renderer set up without a document and painted, antialiased, on a
// transparent ARGB32 image of that size at the document origin.
QImage paintOnCanvas(RendererBase& renderer, QSize size);

}  // namespace quillet::test_support
