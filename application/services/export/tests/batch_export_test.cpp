// The batch export builder: names, limits, every raster format, PDF and ZIP,
// each file checked by a real reader.

#include <application/services/export/batch_export.h>
#include <application/services/export/export_source.h>
#include <application/services/export/pdf_ink_page.h>
#include <application/services/export/tests/await_task.h>
#include <async_state/workers/pool_workers.h>
#include <tov_file_system/api/file_system_errors.h>
#include <QTest>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

// Draws every item as a red square on transparency, and text into PDF pages
// but those of items named "Ink…", which it says may finish off this thread.
class DrawingSource : public ExportSource {
 public:
  std::vector<PageName> pages() const override { return {{"One", "1.One"}}; }
  QString currentPageName() const override { return "1.One"; }
  QString documentName() const override { return name; }
  // The unnamed item stands for the view. Its empty name is the case in which exportFileName falls
  // back to the document's name.
  ExportItem view() const override { return ExportItem("", "1.One", ImageExportOptions({.width = 40, .height = 30})); }
  std::vector<ExportItem> areas(const QString&) const override { return {}; }
  QCoro::Task<ExportItem> page(QString pageName) override { co_return ExportItem("One", pageName, view().options); }
  // Counts the call before it can fail, so renders also includes refused renderings. An empty
  // result is how a source reports failure, which the builder turns into "Could not render" and
  // the item's name.
  QCoro::Task<std::optional<QByteArray>> renderPng(ExportItem item, bool) override {
    ++renders;
    if (failRender) co_return std::nullopt;
    // The picture has to be exactly the size exportPixelSize promises, padding and quality
    // included, because the tests read pixels and sizes back from the encoded file.
    const QSize size = exportPixelSize(item.options);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Only the top left quarter is painted. The rest keeps alpha 0, which lets the transparency
    // test look at a far corner and see what each format makes of it.
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), Qt::red);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return bytes;
  }
  QCoro::Task<QString> renderSvg(ExportItem item) override {
    ++renders;
    co_return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%2"><rect width="10" height="10" fill="red"/></svg>)")
        .arg(item.options.width())
        .arg(item.options.height());
  }
  // The painter comes from the start callback, which is told first whether this page may be
  // finished off this thread. An item can come through here twice: once for an ink page and, if
  // that ends up incomplete, again for Qt's writer. Each call adds to renders.
  QCoro::Task<PdfPagePaint> renderPdfPage(ExportItem item, PdfPageStart start) override {
    ++renders;
    const bool ink = item.name().startsWith("Ink");
    QPainter* painter = start(ink);
    // Without a painter nothing may be drawn; the default result reports the page as not painted.
    if (!painter) co_return PdfPagePaint{};
    painter->fillRect(QRectF(0, 0, item.options.width() / 2, item.options.height() / 2), Qt::red);
    if (item.name() == "Ink with a gradient") {
      QLinearGradient blue(0, 0, item.options.width(), 0);
      // Both stops are the same blue, so the area looks like a plain fill while the brush is still
      // a gradient. That is enough to make an ink page incomplete, and the finished page can still
      // be checked against one exact colour.
      blue.setStops({{0, Qt::blue}, {1, Qt::blue}});
      painter->fillRect(QRectF(item.options.width() / 2, 0, item.options.width() / 2, item.options.height()), blue);
    }
    // Returns before the text is drawn, since text would leave the ink page incomplete and send
    // every such item to Qt's writer.
    if (ink) co_return PdfPagePaint{.painted = true, .offThread = true};
    painter->setPen(Qt::black);
    // The baseline lies 10 units above the bottom edge. The tests search for this exact sentence
    // with pdftotext, so changing it here means changing it there.
    painter->drawText(QPointF(10, item.options.height() - 10), QStringLiteral("Quillet page text"));
    co_return PdfPagePaint{.painted = true};
  }

  QString name = "Notes";
  bool failRender = false;
  // Calls to all the render methods together, failed ones included. Tests read it to show that
  // nothing was rendered (0) or that a page was painted twice (2).
  int renders = 0;
};

// Uses awaitTask's default limit of 60 seconds. An export that fails throws here, which is what
// failure() catches.
template <class T>
T awaitExport(QCoro::Task<T> task) {
  return test_support::awaitTask(std::move(task));
}

// Quality 1 and no padding make the pixel size equal to width and height, so tests can name pixel
// positions directly.
ExportItem item(const QString& name, double width = 100, double height = 50, double quality = 1) {
  return ExportItem(name, "1.One", ImageExportOptions({.width = width, .height = height, .quality = quality}));
}

// Gives the message of the exception, or an empty string if nothing was thrown; comparing with ""
// therefore means "accepted". Exceptions not derived from std::exception pass through and fail the
// test.
QString failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

struct ProcessRun {
  int code = -1;
  QString out;
};
// Waits up to 60 seconds and returns standard output followed by standard error as one text, so a
// failed check can print the tool's complaint. Callers look for the program with has() first.
ProcessRun run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

bool has(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// The file is closed, and so flushed, when this returns, which matters because another process
// reads it next. The path is good only while dir lives: QTemporaryDir deletes its content when
// destroyed.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

TEST(BatchExportTest, OptionsAreCheckedAndSizedBeforeAnythingRenders) {
  // Padding is added before quality multiplies: (100 + 10 + 10) * 2 = 240 and (50 + 10 + 10) * 2 =
  // 140.
  EXPECT_EQ(exportPixelSize(ImageExportOptions(
                {.width = 100, .height = 50, .padding = ExportPadding(10, 10, 10, 10), .quality = 2})),
            QSize(240, 140));
  // A negative side counts as zero instead of cropping: the width is (100 + 10 + 0) * 2 = 220, not
  // (100 + 10 - 30) * 2 = 160.
  EXPECT_EQ(exportPixelSize(ImageExportOptions(
                {.width = 100, .height = 50, .padding = ExportPadding(10, 10, 10, -30), .quality = 2})),
            QSize(220, 140));
  // SVG options have no quality factor, so the size is just the area plus its padding: 120 by 70.
  EXPECT_EQ(exportPixelSize(SvgExportOptions({.width = 100, .height = 50, .padding = ExportPadding(10, 10, 10, 10)})),
            QSize(120, 70));

  // NaN compares false with every number, so a check written only as "<= 0" would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case spoils a single field, so one missing check cannot hide behind another.
  for (const ExportOptions& bad : {ExportOptions(ImageExportOptions({.width = 0, .height = 5})),
                                   ExportOptions(ImageExportOptions({.width = 5, .height = 5, .scale = nan})),
                                   ExportOptions(ImageExportOptions({.width = 5, .height = 5, .quality = -1})),
                                   ExportOptions(SvgExportOptions({.width = 5, .height = 5, .x = INFINITY}))})
    EXPECT_EQ(failure([&] { validateExportOptions(bad); }), "Invalid export dimensions or resolution") << bad.toString().toStdString();
  // A negative position or rotation is ordinary; only sizes and factors have to be positive.
  EXPECT_EQ(failure([] { validateExportOptions(ImageExportOptions({.width = 5, .height = 5, .x = -3, .rotation = -1})); }), "");

  // One side past the limit, or too many pixels in all: refused before any allocation.
  for (const ExportOptions& big :
       {ExportOptions(ImageExportOptions({.width = 20000, .height = 10})),
        ExportOptions(ImageExportOptions({.width = 10000, .height = 10000})),
        ExportOptions(ImageExportOptions({.width = 4000, .height = 4000, .quality = 10}))})
    EXPECT_TRUE(failure([&] { validateExportOptions(big); }).startsWith("An export may have at most 16384 pixels"));
  // 64 million pixels pass, while the 10000 by 10000 case above is refused with both sides under
  // 16384. The two cases bracket the limit on the total.
  EXPECT_EQ(failure([] { validateExportOptions(ImageExportOptions({.width = 8000, .height = 8000})); }), "");

  DrawingSource source;
  // The bad item comes second on purpose. If items were checked one at a time as they render, A
  // would already have been drawn and the count below would be 1.
  std::vector<ExportItem> items{item("A"), item("B", 0)};
  EXPECT_EQ(failure([&] { awaitExport(buildExport(source, items, ExportFormat::png, {})); }),
            "Invalid export dimensions or resolution");
  EXPECT_EQ(failure([&] { awaitExport(buildExport(source, {}, ExportFormat::png, {})); }),
            "No export entries selected");
  EXPECT_EQ(source.renders, 0);
  // Set only after the count was checked, because a failing render is counted too.
  source.failRender = true;
  EXPECT_EQ(failure([&] { awaitExport(buildExport(source, {item("Sketch")}, ExportFormat::png, {})); }),
            "Could not render Sketch");
}

TEST(BatchExportTest, FilesAreNamedAfterTheItemOrTheDocumentAndBundledUnderUniqueNames) {
  DrawingSource source;
  // A single item lends its own name, except in a PDF, which is named after the document even with
  // one item. Several items in a one-file-per-item format become a ZIP. With no items the
  // document's name takes the format's own extension.
  EXPECT_EQ(exportFileName(source, {item("Sketch")}, ExportFormat::jpg), "Sketch.jpg");
  EXPECT_EQ(exportFileName(source, {item("")}, ExportFormat::png), "Notes.png");
  EXPECT_EQ(exportFileName(source, {item("Sketch")}, ExportFormat::pdf), "Notes.pdf");
  EXPECT_EQ(exportFileName(source, {item("a"), item("b")}, ExportFormat::svg), "Notes.zip");
  EXPECT_EQ(exportFileName(source, {}, ExportFormat::webp), "Notes.webp");
  source.name = "a/b: c";
  // The slash and the colon each become an underscore, and the space after the colon stays.
  EXPECT_EQ(exportFileName(source, {}, ExportFormat::pdf), "a_b_ c.pdf");
  // Put back because the ZIP below is expected to be called Notes.zip.
  source.name = "Notes";

  const ExportOutput jpg = awaitExport(buildExport(source, {item("Sketch")}, ExportFormat::jpg, {}));
  EXPECT_EQ(jpg.fileName, "Sketch.jpg");
  EXPECT_EQ(jpg.mimeType, "image/jpeg");

  std::vector<double> progress;
  // The names differ only in case or not at all. All three would land on one file where a file
  // system ignores case, so they are numbered as duplicates, each keeping its own spelling.
  const ExportOutput zip = awaitExport(buildExport(source, {item("Area"), item("area"), item("Area")},
                                                      ExportFormat::png, [&](double v) { progress.push_back(v); }));
  EXPECT_EQ(zip.fileName, "Notes.zip");
  EXPECT_EQ(zip.mimeType, "application/zip");
  EXPECT_EQ(zip.uti, "public.zip-archive");
  // One report after each item, as finished / total. The doubles are compared exactly, so the
  // expected values use the same divisions.
  EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
  if (!has("unzip")) GTEST_SKIP() << "unzip is not installed";
  QTemporaryDir dir;
  const QString path = write(dir, "bundle.zip", zip.bytes);
  // unzip -t unpacks every entry in memory and compares its checksum; -Z1 below prints only the
  // names, one per line, in archive order.
  EXPECT_EQ(run("unzip", {"-t", path}).code, 0);
  const QString listing = run("unzip", {"-Z1", path}).out;
  EXPECT_EQ(listing.split('\n', Qt::SkipEmptyParts), QStringList({"Area.png", "area (2).png", "Area (3).png"}));
}

TEST(BatchExportTest, EveryRasterFormatIsReadBackByImageMagick) {
  if (!has("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  DrawingSource source;
  QTemporaryDir dir;
  // magick is the name ImageMagick gives the format, which differs from the file extension for
  // jpg.
  struct Case {
    ExportFormat format;
    const char* magick;
  };
  for (const Case& c : {Case{ExportFormat::png, "PNG"}, Case{ExportFormat::jpg, "JPEG"}, Case{ExportFormat::webp, "WEBP"},
                        Case{ExportFormat::tiff, "TIFF"}, Case{ExportFormat::gif, "GIF"}, Case{ExportFormat::bmp, "BMP"},
                        Case{ExportFormat::tga, "TGA"}, Case{ExportFormat::ico, "ICO"}, Case{ExportFormat::cur, "CUR"}}) {
    SCOPED_TRACE(exportFormatName(c.format).toStdString());
    const ExportOutput out = awaitExport(buildExport(source, {item("Pic", 64, 32)}, c.format, {}));
    EXPECT_EQ(out.fileName, "Pic." + exportFormatName(c.format));
    EXPECT_EQ(out.mimeType, exportFormatMimeType(c.format));
    const QString path = write(dir, out.fileName, out.bytes);
    // The prefix, as in "TGA:path", makes ImageMagick read the file as that format instead of
    // guessing. A file of another format under the right extension would fail.
    const ProcessRun identified = run("identify", {QStringLiteral("%1:%2").arg(c.magick, path)});
    EXPECT_EQ(identified.code, 0) << identified.out.toStdString();
    EXPECT_TRUE(identified.out.contains(QStringLiteral(" 64x32 "))) << identified.out.toStdString();
  }
  // PVR has no reader on the system: its header is checked here.
  const ExportOutput pvr = awaitExport(buildExport(source, {item("Pic", 16, 16)}, ExportFormat::pvr, {}));
  // A 52 byte header, then 16 * 16 pixels of 4 bytes: 1076 bytes, with no metadata and no smaller
  // mipmaps after it.
  ASSERT_EQ(pvr.bytes.size(), 52 + 16 * 16 * 4);
  EXPECT_EQ(pvr.bytes.left(4), QByteArray("PVR\x03", 4));
  // The pixel format follows two 4 byte fields, version and flags: four channel names, then the
  // bits of each. It fixes the byte order that the pixel check below relies on.
  EXPECT_EQ(pvr.bytes.mid(8, 8), QByteArray("rgba\x08\x08\x08\x08", 8));
  EXPECT_EQ(pvr.bytes.mid(52, 4), QByteArray("\xff\x00\x00\xff", 4)) << "the first pixel is opaque red";
}

TEST(BatchExportTest, TransparencyBecomesWhiteOnlyWhereTheFormatHasNoAlpha) {
  DrawingSource source;
  auto corner = [&](ExportFormat format) {
    const ExportOutput out = awaitExport(buildExport(source, {item("Pic", 40, 40)}, format, {}));
    QImage image;
    EXPECT_TRUE(image.loadFromData(out.bytes));
    // In a 40 by 40 picture the red quarter ends at 20, so (35, 35) lies well inside the part the
    // source left transparent.
    return image.pixelColor(35, 35);
  };
  for (ExportFormat format : {ExportFormat::jpg, ExportFormat::bmp}) {
    const QColor c = corner(format);
    // Not compared with 255 exactly, because JPEG is lossy. Green is checked as well since red
    // alone would also be high in the painted quarter.
    EXPECT_GT(c.red(), 245);
    EXPECT_GT(c.green(), 245);
    EXPECT_EQ(c.alpha(), 255);
  }
  EXPECT_EQ(corner(ExportFormat::png).alpha(), 0);
  EXPECT_EQ(corner(ExportFormat::gif).alpha(), 0);
  EXPECT_EQ(corner(ExportFormat::webp).alpha(), 0);
  // SVG is no raster format, so asking for it is a caller's error with its own exception type,
  // unlike bytes that do not decode.
  EXPECT_THROW(encodeExportImage(QByteArray(), ExportFormat::svg), InvalidArgumentError);
  EXPECT_EQ(failure([] { encodeExportImage("not a png", ExportFormat::jpg); }), "Could not decode rendered image");
}

TEST(BatchExportTest, APdfHasOnePageOfThePaddedSizePerItemWithItsText) {
  DrawingSource source;
  ExportItem padded = item("Wide", 800, 600);
  // Padding of 10 on each side makes 820 by 620 units. At 0.75 points a unit that is the 615 by
  // 465 points expected below.
  padded.options = padded.options.toImageOptions().withPadding(ExportPadding(10, 10, 10, 10));
  const ExportOutput pdf = awaitExport(buildExport(source, {padded, item("Small", 100, 50)}, ExportFormat::pdf, {}));
  EXPECT_EQ(pdf.fileName, "Notes.pdf");
  EXPECT_EQ(pdf.mimeType, "application/pdf");
  EXPECT_EQ(pdf.uti, "com.adobe.pdf");
  if (!has("qpdf") || !has("pdfinfo") || !has("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils missing";
  QTemporaryDir dir;
  const QString path = write(dir, "out.pdf", pdf.bytes);
  const ProcessRun checked = run("qpdf", {"--check", path});
  EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
  // Given a page range, pdfinfo prints a size line for each page, which the "Page 1 size" and
  // "Page 2 size" patterns need.
  const QString info = run("pdfinfo", {"-f", "1", "-l", "2", path}).out;
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+1 size:\\s+615 x 465 pts"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+2 size:\\s+75 x 38"))) << info.toStdString();
  // Qt rounds a page size to whole points: 37.5 becomes 38.
  // The text is text, not pixels.
  EXPECT_TRUE(run("pdftotext", {path, "-"}).out.contains("Quillet page text"));
}

// Pages finished on the workers and on this thread, mixed, are joined in
// the order of the items, text kept as text.
TEST(BatchExportTest, APdfOfPagesFinishedOnTheWorkersKeepsTheirOrder) {
  DrawingSource source;
  std::vector<ExportItem> items;
  // Items 2, 7, 12, 17 and 22 hold text, the other 19 are ink. Every page is 4 units wider than
  // the one before, so its width tells which item it came from.
  for (int i = 0; i < 24; ++i)
    items.push_back(item(i % 5 == 2 ? QStringLiteral("Text %1").arg(i) : QStringLiteral("Ink %1").arg(i), 400 + 4 * i, 30));
  PoolWorkers workers;
  std::vector<double> progress;
  const ExportOutput pdf = awaitExport(
      buildExport(source, items, ExportFormat::pdf, [&](double value) { progress.push_back(value); }, &workers));
  // Pages may finish in any order on the workers, so only the number of reports and the last value
  // are checked.
  EXPECT_EQ(progress.size(), items.size());
  EXPECT_EQ(progress.back(), 1.0);
  if (!has("qpdf") || !has("pdfinfo") || !has("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils missing";
  QTemporaryDir dir;
  const QString path = write(dir, "out.pdf", pdf.bytes);
  const ProcessRun checked = run("qpdf", {"--check", path});
  EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
  const QString info = run("pdfinfo", {"-f", "1", "-l", "24", path}).out;
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+24"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Notes"))) << info.toStdString();
  for (int i = 0; i < 24; ++i) {
    // Widths run from 300 points for item 0 to 369 for item 23, in steps of 3, so rounding cannot
    // make two pages look alike. The height of 22.5 points is left out, as Qt's writer rounds it.
    const QString size = QStringLiteral("Page\\s+%1 size:\\s+%2 x").arg(i + 1).arg(std::lround((400 + 4 * i) * 0.75));
    EXPECT_TRUE(info.contains(QRegularExpression(size))) << size.toStdString();
  }
  EXPECT_EQ(run("pdftotext", {path, "-"}).out.count("Quillet page text"), 5);
  // A page of ink (written in finer units) and one of text (in points) both
  // show their red quarter in the top left corner and white beyond it.
  if (!has("pdftoppm")) return;
  // Page 1 is "Ink 0" and page 3 is "Text 2", one of each kind.
  for (const int page : {1, 3}) {
    SCOPED_TRACE(page);
    const QString prefix = dir.filePath(QStringLiteral("page%1").arg(page));
    // At 72 dots per inch one pixel is one point. With -singlefile the picture is named
    // prefix.png, without a page number.
    run("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-r", "72", "-png", "-singlefile",
                     path, prefix});
    const QImage shown(prefix + ".png");
    ASSERT_FALSE(shown.isNull());
    // Page 1 is 300 by 22.5 points, so its red quarter reaches to 150 by 11.25. The samples are
    // (75, 5) inside it, (153, 5) to its right and (225, 14) below it; the 3 pixels of distance
    // keep clear of the blended edge.
    const double w = (400 + 4 * (page - 1)) * 0.75, h = 30 * 0.75;
    EXPECT_EQ(shown.pixelColor(int(w / 4), int(h / 4)), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(int(w / 2) + 3, int(h / 4)), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(int(w * 3 / 4), int(h / 2) + 3), QColor(Qt::white));
  }
}

// Paints what pages of ink hold: fills of one colour, some translucent, one
// even-odd, ruled lines, under a clip and a rotation.
void paintInk(QPainter& painter, QSizeF size) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF(QPointF(), size), QColor(0xFFFDF6E3));
  painter.save();
  // Set before the rotation below, so the clip stays upright while the strokes turn. The ruled
  // lines run the full width and depend on it to be cut.
  painter.setClipRect(QRectF(10, 10, size.width() - 20, size.height() - 20));
  painter.setPen(QPen(QColor(0xFF90CAF9), 1.5));
  for (double y = 20; y < size.height(); y += 24) painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
  painter.setPen(Qt::NoPen);
  // Moves the origin to the centre, turns by 7 degrees and moves it back, which rotates about the
  // middle of the page.
  painter.translate(size.width() / 2, size.height() / 2);
  painter.rotate(7);
  painter.translate(-size.width() / 2, -size.height() / 2);
  for (int i = 0; i < 6; ++i) {
    QPainterPath stroke;
    stroke.moveTo(20, 30 + 25 * i);
    // The outline runs right along a sine wave and returns 4 units lower, closing a thin wavy band
    // like that of a pen stroke. Odd bands are about half transparent, so alpha is covered as well
    // as plain colour.
    for (int x = 20; x <= 220; x += 5) stroke.lineTo(x, 30 + 25 * i + 8 * std::sin(x / 17.0 + i));
    for (int x = 220; x >= 20; x -= 5) stroke.lineTo(x, 34 + 25 * i + 8 * std::sin(x / 17.0 + i));
    stroke.closeSubpath();
    painter.setBrush(i % 2 ? QColor(0x801565C0) : QColor(0xFFC62828));
    painter.drawPath(stroke);
  }
  QPainterPath ring;
  // With the even-odd rule the inner circle is a hole. Under the winding rule both circles, drawn
  // the same way round, would fill it.
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(QPointF(190, 120), 40, 40);
  ring.addEllipse(QPointF(190, 120), 20, 20);
  painter.setBrush(QColor(0xFF2E7D32));
  // Brush and pen are both set, so a single drawPath has to produce a fill and an outline.
  painter.setPen(QPen(QColor(0xFF000000), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(ring);
  // Drops clip and rotation, so the last rectangle reaches the page's edges. Its transparency
  // comes from the painter's opacity, not from the colour, which is a separate way for alpha to
  // arrive.
  painter.restore();
  painter.setOpacity(0.5);
  painter.fillRect(QRectF(0, size.height() - 30, 60, 30), Qt::black);
}

QImage shownPdf(const QByteArray& bytes, QSize size) {
  // Declared before the document, which reads from it, so that it is destroyed after it.
  QBuffer source;
  source.setData(bytes);
  source.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&source);
  // A file that does not load, or has another number of pages, gives a null image; the caller
  // asserts on that.
  if (document.pageCount() != 1) return {};
  QImage page(size, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  QPainter onWhite(&page);
  // Drawn over white so that parts no content covers compare as paper, not as transparent pixels.
  onWhite.drawImage(0, 0, document.render(0, size));
  return page;
}

// An ink page shows what Qt's writer shows of the same painting, to within
// the rounding of its corners to hundredths of a point.
TEST(PdfInkPageTest, ShowsWhatQtsWriterShowsOfTheSamePainting) {
  const QSizeF points(260, 200);
  const QSize shown(520, 400);
  // 7200 units an inch is 100 units a point. The scale of 100 below lets paintInk work in points
  // on both devices.
  PdfInkPage ink(points, 7200);
  {
    QPainter painter(&ink);
    painter.scale(100, 100);
    paintInk(painter, points);
  }
  ASSERT_TRUE(ink.complete());
  const QByteArray ours = ink.finish(QStringLiteral("Ink (1) <page>"));
  QByteArray qts;
  {
    // The order of declaration matters: the painter is destroyed first, then the writer, then the
    // buffer. The PDF in qts is complete only once this block has ended.
    QBuffer buffer(&qts);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(7200);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    QPainter painter(&writer);
    painter.scale(100, 100);
    paintInk(painter, points);
  }
  const QImage a = shownPdf(ours, shown), b = shownPdf(qts, shown);
  ASSERT_FALSE(a.isNull());
  ASSERT_FALSE(b.isNull());
  int apart = 0, inked = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      // Counts pixels that are neither background nor white. Without a minimum, two blank pages
      // would agree perfectly and pass.
      if (q != QColor(0xFFFDF6E3) && q != QColor(Qt::white)) ++inked;
      if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 24) ++apart;
    }
  EXPECT_GT(inked, 20000);
  // At most 207 of the 208000 pixels may differ by more than 24 over the three channels together,
  // which leaves room for blended edges but not for a missing or shifted shape.
  EXPECT_LT(apart, shown.width() * shown.height() / 1000);
  // Returns instead of skipping: the comparison above has already run and should count as passed.
  if (!has("qpdf") || !has("pdfinfo")) return;
  QTemporaryDir dir;
  const QString path = write(dir, "ink.pdf", ours);
  const ProcessRun checked = run("qpdf", {"--check", path});
  EXPECT_EQ(checked.code, 0) << checked.out.toStdString();
  // Parentheses delimit strings in PDF, so a title written without escaping them would come back
  // damaged.
  EXPECT_TRUE(run("pdfinfo", {path}).out.contains(QRegularExpression("Title:\\s+Ink \\(1\\) <page>")));
}

// Text, images, gradients and dashes are Qt's writer's to write: the ink
// page says it is incomplete, and the export paints that page again there.
TEST(PdfInkPageTest, WhatItCannotWriteGoesToQtsWriter) {
  const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> cases = {
      {"text", [](QPainter& p) { p.drawText(QPointF(10, 20), QStringLiteral("text")); }},
      {"image", [](QPainter& p) { p.drawImage(QPointF(0, 0), QImage(4, 4, QImage::Format_ARGB32)); }},
      {"gradient", [](QPainter& p) { p.fillRect(QRectF(0, 0, 9, 9), QLinearGradient(0, 0, 9, 9)); }},
      {"dashes", [](QPainter& p) { p.setPen(QPen(Qt::black, 1, Qt::DashLine)); p.drawLine(0, 0, 9, 9); }},
  };
  // A new page for each case, since one refused operation leaves a page incomplete and would hide
  // the result of the next.
  for (const auto& [name, paint] : cases) {
    SCOPED_TRACE(name);
    PdfInkPage ink(QSizeF(40, 40), 7200);
    QPainter painter(&ink);
    paint(painter);
    painter.end();
    EXPECT_FALSE(ink.complete());
  }
  DrawingSource source;
  PoolWorkers workers;
  const ExportOutput pdf =
      awaitExport(buildExport(source, {item("Ink with a gradient", 100, 40)}, ExportFormat::pdf, {}, &workers));
  // Once on the ink page, which the gradient leaves incomplete, and once more by Qt's writer.
  EXPECT_EQ(source.renders, 2);
  if (!has("pdftoppm")) return;
  QTemporaryDir dir;
  const QString prefix = dir.filePath("page");
  run("pdftoppm", {"-r", "72", "-png", "-singlefile", write(dir, "out.pdf", pdf.bytes), prefix});
  const QImage shown(prefix + ".png");
  ASSERT_FALSE(shown.isNull());
  // The page is 75 by 30 points. (10, 5) lies in the red quarter and (60, 20) in the blue right
  // half, so both fills survived the second painting.
  EXPECT_EQ(shown.pixelColor(10, 5), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(60, 20), QColor(Qt::blue));
}

TEST(BatchExportTest, SvgItemsAreWrittenAsTheirText) {
  DrawingSource source;
  const ExportOutput svg = awaitExport(buildExport(source, {item("Vector", 30, 20)}, ExportFormat::svg, {}));
  EXPECT_EQ(svg.fileName, "Vector.svg");
  EXPECT_EQ(svg.mimeType, "image/svg+xml");
  if (!has("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  QTemporaryDir dir;
  const QString path = write(dir, svg.fileName, svg.bytes);
  // Success here means that a separate SVG reader could parse and draw the file.
  EXPECT_EQ(run("rsvg-convert", {"-o", dir.filePath("v.png"), path}).code, 0);
}

}  // namespace
}  // namespace quillet
