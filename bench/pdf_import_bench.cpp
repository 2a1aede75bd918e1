// PDF import of 200 A4 pages full of text and line art, with the page
// chooser drawing the preview of every page (longer side 512 pixels, as a
// user scrolling through all of them sees them) and then taking them all.
// Reference: pdftoppm rendering the same 200 pages at the same size
// (-scale-to 512). It also encodes and writes PNG files, which the import
// does not, so it is no peer doing the same work and no ratio is printed.

#include "bench_support.h"
#include "pdf_handout.h"

#include <application/services/import/import_service.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <string>

using namespace quillet;

namespace {

constexpr int kPages = 200;

// A user who scrolls the chooser through every page, then takes them all.
class ScrollingChooser : public ImportDialogs {
 public:
  int drawn = 0;
  QCoro::Task<> showError(QString text) override {
    std::fprintf(stderr, "import error: %s\n", qPrintable(text));
    co_return;
  }
  void showErrorLater(QString text) override { std::fprintf(stderr, "import error: %s\n", qPrintable(text)); }
  QCoro::Task<std::optional<QString>> askPassword(std::optional<QString>) override { co_return std::nullopt; }
  QCoro::Task<std::optional<bool>> confirmTemplate(FileMetadata) override { co_return std::nullopt; }
  QCoro::Task<bool> confirmPack(FileMetadata) override { co_return false; }
  QCoro::Task<std::optional<NoteDialogCallback>> chooseDocumentParts(QStringList, QStringList) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<PageDialogCallback>> choosePdfPages(std::shared_ptr<PdfPreviews> previews,
                                                                std::optional<QString> name, bool) override {
    PageDialogCallback all;
    for (int i = 0; i < previews->pageCount(); ++i) {
      auto drawing = previews->preview(i);
      const QImage preview = co_await drawing;
      if (!preview.isNull()) ++drawn;
      all.pages.push_back(i);
    }
    all.name = name.value_or(QString());
    co_return all;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QByteArray pdf = bench::handoutPdf(kPages);
  QTemporaryDir dir;
  const QString path = dir.filePath("handout.pdf");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return 2;
  }

  auto dialogs = std::make_shared<ScrollingChooser>();
  auto service = ImportService::create({.context = {.dialogs = dialogs}});
  std::size_t elements = 0;
  const double ours = bench::medianSeconds(3, [&] {
    dialogs->drawn = 0;
    const std::optional<ImportResult> result =
        QCoro::waitFor(service->importPdf(pdf, std::nullopt, true, QStringLiteral("Handout"), QPointF()));
    elements = result ? result->elements.size() : 0;
  });
  if (elements != std::size_t(kPages) || dialogs->drawn != kPages) {
    std::fprintf(stderr, "the import made %zu elements and %d previews\n", elements, dialogs->drawn);
    return 2;
  }
  const std::string out = dir.filePath("page").toStdString();
  const std::string command = "pdftoppm -scale-to 512 -png '" + path.toStdString() + "' '" + out + "'";
  const double theirs = bench::commandSeconds(3, command);
  std::printf("pages: %d\n", kPages);
  std::printf("ours (previews of every page, then the import): %.3f s\n", ours);
  std::printf("reference, pdftoppm -scale-to 512 (also writes PNG files): %.3f s\n", theirs);
  return 0;
}
