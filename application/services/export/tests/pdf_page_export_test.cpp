// PDF pages placed in a note, exported to PDF through the real export
// source and renderer runtime, read back by poppler's own tools.

#include <application/bloc/document_state.h>
#include <application/cubits/editor_renderer.h>
#include <application/models/viewport.h>
#include <application/renderers/tests/media_test_support.h>
#include <application/services/export/batch_export.h>
#include <application/services/export/export_source.h>
#include <async_state/time/manual_scheduler.h>
#include <application/renderers/tests/render_test_support.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

QString runOn(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Three A4 pages of a PDF placed one below the other on the page "Notes"
// (not the one being edited, so nothing of it is on screen), each with its
// area and a stroke across it.
struct PlacedPages {
  PlacedPages() {
    test_support::ensureGuiApplication();
    std::vector<PadElement> content;
    std::vector<Area> areas;
    for (int page = 0; page < 3; ++page) {
      const QPointF at(0, page * h);
      content.emplace_back(PdfElement({.id = QStringLiteral("p%1").arg(page),
                                       .position = at,
                                       .source = "QLET/pdf/a.pdf",
                                       .page = page,
                                       .width = w,
                                       .height = h}));
      content.emplace_back(PenElement({.id = QStringLiteral("s%1").arg(page),
                                       .points = List<PathPoint>({PathPoint({.x = 100, .y = page * h + 300}),
                                                                  PathPoint({.x = 600, .y = page * h + 320})})}));
      areas.push_back(Area({.name = QStringLiteral("Page %1").arg(page + 1), .width = w, .height = h, .position = at}));
    }
    const DocumentPage notes =
        DocumentPage({.layers = {DocumentLayer({.id = "a", .content = List<PadElement>(content)})}})
            .withAreas(List<Area>(areas));
    const auto [data, page] =
        NoteData().setAsset("QLET/pdf/a.pdf", pdf).addPage(DocumentPage(), "Other").first.addPage(notes, "Notes");
    stem = page;
    state = DocumentLoadSuccess::create(nullptr, nullptr, std::make_shared<AssetService>(),
                                        {.data = data, .page = DocumentPage(), .pageName = data.getPages(true)[0]});
    source = std::make_unique<DocumentExportSource>(nullptr, state, ImageExportOptions({.width = 120, .height = 80}),
                                                    &renderer);
  }

  const QByteArray pdf = test_support::makeSmallTextPdf(3);
  const double w = 595 / 0.75, h = 842 / 0.75;
  QString stem;
  DocumentLoadSuccessPtr state;
  ManualScheduler scheduler;
  RendererCubit renderer{scheduler, [] { return RenderResolution::performance; },
                         RendererRuntimeState{std::make_shared<const CameraViewport>(), {}, {}}};
  std::unique_ptr<DocumentExportSource> source;
};

// Each exported page is the original page, its text and vectors, with the
// stroke over it, and holds no picture of any page.
TEST(PdfPageExportTest, PlacedPdfPagesExportAsTheirOwnVectorsWithTheInkOverThem) {
  if (!test_support::haveProgram("pdftotext") || !test_support::haveProgram("pdfimages"))
    GTEST_SKIP() << "poppler's tools are not installed";
  PlacedPages placed;
  const QByteArray& pdf = placed.pdf;
  const std::vector<ExportItem> items = placed.source->areas(placed.stem);
  ASSERT_EQ(items.size(), 3u);
  const ExportOutput out = QCoro::waitFor(buildExport(*placed.source, items, ExportFormat::pdf, {}));

  QTemporaryDir dir;
  QFile file(dir.filePath("out.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(out.bytes);
  file.close();
  for (int page = 1; page <= 3; ++page) {
    const QString text = runOn("pdftotext", {"-f", QString::number(page), "-l", QString::number(page),
                                             file.fileName(), "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 line 42: the quick brown fox").arg(page)))
        << page << ": " << text.left(200).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Page %1 line").arg(page % 3 + 1))) << "only its own page";
  }
  // pdfimages lists one line per picture after two of heading.
  const QStringList pictures = runOn("pdfimages", {"-list", file.fileName()}).split('\n', Qt::SkipEmptyParts);
  EXPECT_LE(pictures.size(), 2) << pictures.join('\n').toStdString();
  const QString info = runOn("pdfinfo", {file.fileName()});
  EXPECT_TRUE(info.contains(QRegularExpression("Page size: +595(\\.\\d+)? x 842(\\.\\d+)? pts"))) << info.toStdString();
  EXPECT_LT(out.bytes.size(), pdf.size() * 3 / 2 + 20000) << "the source is " << pdf.size() << " bytes";
  // The stroke is over the page: the page drawn beneath it shows it dark.
  ASSERT_EQ(QProcess::execute("pdftoppm", {"-png", "-singlefile", "-r", "72", "-f", "2", "-l", "2", file.fileName(),
                                           dir.filePath("p2")}),
            0);
  const QImage second(dir.filePath("p2.png"));
  ASSERT_FALSE(second.isNull());
  EXPECT_LT(qGray(second.pixel(int(350 * 0.75), int(310 * 0.75))), 128) << "the stroke across it";
}

// An SVG of the whole page holds every PDF page it covers, each loaded for
// the export though none is on screen.
TEST(PdfPageExportTest, AnSvgOfThePageHoldsEveryPdfPageItCovers) {
  PlacedPages placed;
  // An item has no empty value for QCoro's wait.
  const auto item = [](DocumentExportSource& source, QString stem) -> QCoro::Task<std::optional<ExportItem>> {
    co_return co_await source.page(stem);
  };
  const std::optional<ExportItem> page = QCoro::waitFor(item(*placed.source, placed.stem));
  ASSERT_TRUE(page);
  const QString svg = QCoro::waitFor(placed.source->renderSvg(*page));
  const QRegularExpression drawn(QStringLiteral("<image [^>]*xlink:href=\"data:image/png;base64,[A-Za-z0-9+/]{100}"));
  EXPECT_EQ(svg.count(drawn), 3) << svg.left(400).toStdString();
}

}  // namespace
}  // namespace quillet
