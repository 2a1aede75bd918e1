// Xournal++ itself reads our export and prints it as PDF; poppler's tools
// then say what it drew.

#include <quillet_api/converter/tests/peer_program_run.h>
#include <quillet_api/converter/xopp_export.h>
#include <quillet_api/helpers/asset_import.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::ProgramRun;
// Without a home the child gets an empty string; only the xournalpp run below passes one.
ProgramRun run(const QString& program, const QStringList& args, const QString& home = QString()) {
  return test_support::runPeer(program, args, home);
}

// The QBuffer writes into bytes, which is declared first and so outlives it. An image that cannot
// be saved in the format is not reported here.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// 40 by 30 has the same 4:3 shape as the 80 by 60 box the JPEG is later placed in.
QByteArray filledImage(QColor color, const char* format) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(color);
  return encoded(image, format);
}

// A one-page PDF of the given size filled with green, as a TeX image holds.
QByteArray greenPdf(int width, int height) {
  // The fill of 0.6 green comes out as 0.6 * 255 = 153, the value the pixel probe expects.
  const QByteArray content =
      "0 0.6 0 rg 0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) + " re f\n";
  // Order matters: an object's number is its index plus one, and references such as "2 0 R" rely
  // on it. /Length covers the content with its final newline, 26 bytes for 60 by 40.
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) +
          "] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's first byte; the first is
    // 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // A PDF reader finds xref entries by position, so each must be exactly 20 bytes: ten digits,
  // then ten more characters including the space before the newline. Object 1 gives "0000000009
  // 00000 n ".
  for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

PadElement stroke(List<PathPoint> points, double width, SRGBColor color) {
  return PenElement({.points = std::move(points),
                     .property = PenProperty({.strokeWidth = width, .paint = SolidElementPaint({.color = color})})});
}

PadElement label(const QString& text, QPointF position) {
  return TextElement({.position = position,
                      .area = TextArea({.paragraph = TextParagraph({.textSpans = {TextSpan({.text = text})}})})});
}

JsonObject teximage() { return JsonObject{{"xopp:type", "teximage"}, {"xopp:attributes", JsonObject{{"text", "x"}}}}; }

// Page 1 has no areas: a red stroke with pressure, a two-line label, a
// picture from a JPEG, a TeX image of PDF and one the import kept as PNG.
// Page 2 has two areas that a blue stroke crosses.
NoteData peerDocument() {
  // Each import and addPage hands back a note that replaces the previous one, so the steps form a
  // chain; the strings name the imported assets for the elements below.
  NoteData note = NoteData().setMetadata(FileMetadata({.type = NoteFileType::document, .name = "Peer"}));
  QString jpeg, png, pdf;
  std::tie(note, jpeg) = importImage(note, filledImage(QColor(0, 0, 255), "JPG"), "jpg");
  std::tie(note, png) = importImage(note, filledImage(QColor(255, 200, 0), "PNG"), "png");
  std::tie(note, pdf) = importPdf(note, greenPdf(60, 40));
  const DocumentPage plain(
      {.layers = {DocumentLayer(
           {.name = "Ink",
            .content =
                {stroke({PathPoint(40, 60, 0.5), PathPoint(200, 60, 1.5), PathPoint(360, 60, 1)}, 8,
                        SRGBColor(0xFFFF0000)),
                 label("First line\nSecond line", QPointF(40, 100)),
                 ImageElement({.position = QPointF(40, 200), .source = jpeg, .width = 80, .height = 60}),
                 PdfElement(
                     {.position = QPointF(200, 200), .source = pdf, .width = 60, .height = 40, .extra = teximage()}),
                 ImageElement({.position = QPointF(300, 200),
                               .source = png,
                               .width = 40,
                               .height = 40,
                               .extra = teximage()})}})},
       .extra = {{"xopp:width", 400}, {"xopp:height", 300}}});
  // The border between the areas is at x = 200, so the stroke from 150 to 250 leaves 50 units in
  // each. The label lies in B alone.
  const DocumentPage areas(
      {.layers = {DocumentLayer({.name = "Ink",
                                 .content = {stroke({PathPoint(150, 75), PathPoint(250, 75)}, 6, SRGBColor(0xFF0000FF)),
                                             label("Area B", QPointF(250, 100))}})},
       .areas = {Area({.name = "A", .width = 200, .height = 150, .position = QPointF(0, 0)}),
                 Area({.name = "B", .width = 300, .height = 150, .position = QPointF(200, 0)})}});
  // The order of adding fixes the printed order: the plain page is first, areas A and B follow as
  // pages 2 and 3.
  note = note.addPage(plain, QString()).first;
  return note.addPage(areas, QString()).first;
}

// Leaves room for JPEG loss and antialiasing, yet all three channels must agree: white against
// (255, 200, 0) passes on green with 55 but fails on blue with 255.
bool near(QColor actual, QColor wanted) {
  return std::abs(actual.red() - wanted.red()) < 60 && std::abs(actual.green() - wanted.green()) < 60 &&
         std::abs(actual.blue() - wanted.blue()) < 60;
}

// Exports the peer document, has Xournal++ print it, then checks the PDF in three ways: page count
// and sizes, extracted text, and the colour of single pixels. The ASSERTs stop the test where
// later steps need the result; the EXPECTs let it go on and report more.
TEST(XoppPeerTest, XournalppPrintsOurExportAsWeWroteIt) {
  for (const char* tool : {"xournalpp", "xvfb-run", "pdfinfo", "pdftotext", "pdftoppm"})
    if (QStandardPaths::findExecutable(tool).isEmpty())
      GTEST_SKIP() << tool << " is not installed (Debian packages xournalpp, xvfb, poppler-utils)";
  QTemporaryDir dir;
  const QString home = dir.filePath("home");
  QDir().mkpath(home);
  const QString xopp = dir.filePath("ours.xopp");
  const QString pdf = dir.filePath("out.pdf");
  {
    // The scope closes the file, which flushes it to disk before Xournal++ opens it.
    QFile file(xopp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xoppExporter(peerDocument()));
  }

  // Xournal++ is a GTK program and wants a display even to export; xvfb-run supplies a virtual
  // one, and -a picks a free display number so that parallel runs do not collide.
  const ProgramRun printed = run("xvfb-run", {"-a", "xournalpp", "--create-pdf=" + pdf, xopp}, home);
  // A zero exit code is not enough, so the error output is searched as well. The search is
  // case-sensitive; fragments such as "rror" lack their first letter to match both "Error" and
  // "error".
  ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
  // Its loader warns about malformed XML and about width lists that do not fit the points.
  for (const char* complaint : {"LoadHandler", "arser", "point count", "rror", "nvalid"})
    EXPECT_FALSE(printed.err.contains(complaint)) << printed.err.toStdString();

  // With a page range pdfinfo prints a numbered size line for each page, the form the pattern
  // below looks for; without one it prints a single "Page size".
  const ProgramRun info = run("pdfinfo", {"-f", "1", "-l", "9", pdf});
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_TRUE(info.out.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.out.toStdString();
  QStringList sizes;
  for (const auto& match : QRegularExpression("Page\\s+\\d+ size:\\s+([\\d.]+ x [\\d.]+) pts").globalMatch(info.out))
    sizes.push_back(match.captured(1));
  // A page without areas keeps the size in points it was read with; an area
  // of units becomes a page of as many 0.75 pt.
  EXPECT_EQ(sizes, QStringList({"400 x 300", "150 x 112.5", "225 x 112.5"}));

  const ProgramRun text = run("pdftotext", {pdf, "-"});
  QStringList lines;
  // pdftotext ends each page with a form feed, which lands in front of the next page's first line.
  // Trimming removes it, otherwise "Area B" would not equal its line.
  for (const QString& line : text.out.split(u'\n')) lines.push_back(line.trimmed());
  EXPECT_TRUE(lines.contains("First line") && lines.contains("Second line")) << text.out.toStdString();
  EXPECT_TRUE(lines.contains("Area B")) << text.out.toStdString();

  // At 96 dpi one pixel is one unit.
  ASSERT_EQ(run("pdftoppm", {"-r", "96", "-png", pdf, dir.filePath("page")}).exitCode, 0);
  // With fewer than ten pages pdftoppm does not pad the numbers in the file names.
  const QImage first(dir.filePath("page-1.png")), areaA(dir.filePath("page-2.png")), areaB(dir.filePath("page-3.png"));
  ASSERT_FALSE(first.isNull() || areaA.isNull() || areaB.isNull());
  // Holds the page by reference, so the images must outlive the probes, as they do here.
  struct Probe {
    const QImage& page;
    QPoint at;
    QColor wanted;
    const char* what;
  };
  // The stroke is centred on y = 60. Its thin half covers 58 to 62 and its thick half 54 to 66, so
  // y = 64 is outside the one and inside the other. In area B, x counts from 200: the blue stroke
  // ends near 250 - 200 = 50, which puts 20 on it and 100 beyond it.
  for (const Probe& p : {Probe{first, {200, 60}, QColor(255, 0, 0), "the red stroke"},
                         Probe{first, {200, 30}, QColor(255, 255, 255), "above it"},
                         // Pressure 0.5 then 1.5 on a width of 8: 4 wide, then 12.
                         Probe{first, {120, 64}, QColor(255, 255, 255), "beside the thin half"},
                         Probe{first, {280, 64}, QColor(255, 0, 0), "inside the thick half"},
                         Probe{first, {80, 230}, QColor(0, 0, 255), "the picture from a JPEG"},
                         Probe{first, {230, 220}, QColor(0, 153, 0), "the PDF TeX image"},
                         Probe{first, {320, 220}, QColor(255, 200, 0), "the TeX image kept as PNG"},
                         Probe{areaA, {180, 75}, QColor(0, 0, 255), "the blue stroke in area A"},
                         Probe{areaB, {20, 75}, QColor(0, 0, 255), "the blue stroke in area B"},
                         Probe{areaB, {100, 75}, QColor(255, 255, 255), "past its end"}})
    EXPECT_TRUE(near(p.page.pixelColor(p.at), p.wanted))
        << p.what << ": " << p.page.pixelColor(p.at).name().toStdString();
}

}  // namespace
}  // namespace quillet
