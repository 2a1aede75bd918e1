// The widget gallery. Without arguments it opens a window; --screenshot PATH
// writes what it shows; --compare REFERENCE [--out PATH] [--tolerance F]
// renders it and fails when more than F of the pixels differ from the reference.
#include "gallery_window.h"
#include "image_compare.h"

#include <material_vireo/look/vireo_theme.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

QImage render(quillet::GalleryWindow& window) {
  window.show();
  // Let layouts settle; no caret blinks or hover effects in the picture.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QCoreApplication::processEvents();
  return window.screenshot();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setCursorFlashTime(0);
  quillet::VireoTheme::applyToApplication(quillet::VireoTheme::fallback());
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption screenshot("screenshot", "Write the gallery to PATH.", "PATH");
  const QCommandLineOption compare("compare", "Compare the gallery with the reference image.", "REFERENCE");
  const QCommandLineOption out("out", "Where to write the render of a comparison.", "PATH");
  const QCommandLineOption tolerance("tolerance", "Fraction of pixels that may differ.", "F", "0.01");
  parser.addOptions({screenshot, compare, out, tolerance});
  parser.process(app);

  quillet::GalleryWindow window;
  if (parser.isSet(screenshot)) return render(window).save(parser.value(screenshot)) ? 0 : 1;
  if (parser.isSet(compare)) {
    const QImage image = render(window);
    if (parser.isSet(out)) image.save(parser.value(out));
    const QImage reference(parser.value(compare));
    const quillet::ImageDifference d = quillet::compareImages(image, reference);
    if (!d.sameSize) {
      std::fprintf(stderr, "gallery is %dx%d, reference %dx%d\n", image.width(), image.height(), reference.width(),
                   reference.height());
      return 1;
    }
    std::printf("%.4f of the pixels differ (at most %s)\n", d.differingFraction, qPrintable(parser.value(tolerance)));
    return d.differingFraction <= parser.value(tolerance).toDouble() ? 0 : 1;
  }
  window.show();
  return app.exec();
}
