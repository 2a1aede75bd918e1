// A Xournal++ notebook read in, written back as .xopp and printed by
// Xournal++ itself, against our own PDF export of the same note: both
// rasterised by poppler at one resolution must show the same sheet, the
// same ruling and the ink in the same places.

#include <application/bloc/document_state.h>
#include <application/cubits/editor_renderer.h>
#include <application/models/viewport.h>
#include <application/services/export/batch_export.h>
#include <application/services/export/export_source.h>
#include <async_state/time/manual_scheduler.h>
#include <quillet_api/converter/tests/peer_program_run.h>
#include <quillet_api/converter/xopp_export.h>
#include <quillet_api/converter/xopp_gzip.h>
#include <quillet_api/converter/xopp_import.h>
#include <application/services/export/tests/await_task.h>
#include <application/widgets/tests/widget_test_support.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet::xopp_print_peer {

template <class T>
T awaited(QCoro::Task<T> task) {
  test_support::ensureWidgetApplication();
  return test_support::awaitTask(std::move(task), 120000);
}

// A lined A4 page with a zig-zag of sharp corners, and a graph page of
// another size with a red zig-zag.
const char* const kNotebook = R"(<?xml version="1.0" standalone="no"?>
<xournal creator="peer check" fileversion="4">
<title>Peer print</title>
<page width="595.27559" height="841.88976">
<background type="solid" color="#ffffffff" style="lined"/>
<layer>
<stroke tool="pen" color="#000000ff" width="2.26">100 200 150 300 200 200 250 300 300 200 350 300</stroke>
<stroke tool="pen" color="#000000ff" width="1.41">80 600 500 650</stroke>
</layer>
</page>
<page width="400" height="300">
<background type="solid" color="#ffffffff" style="graph"/>
<layer>
<stroke tool="pen" color="#ff0000ff" width="3">50 250 100 50 150 250 200 50</stroke>
</layer>
</page>
</xournal>
)";

struct ProgramRun {
  int code = -1;
  QString out, err;
};
ProgramRun run(const QString& program, const QStringList& arguments, const QString& home = {}) {
  const test_support::ProgramRun done = test_support::runPeer(program, arguments, home);
  return {done.exitCode, done.out, done.err};
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::vector<QSizeF> pageSizes(const QString& pdf) {
  std::vector<QSizeF> sizes;
  const QString info = run("pdfinfo", {"-f", "1", "-l", "9", pdf}).out;
  for (const auto& match : QRegularExpression("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts").globalMatch(info))
    sizes.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
  return sizes;
}

// Page sizes alike to within a point.
bool samePages(const std::vector<QSizeF>& a, const std::vector<QSizeF>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QSizeF x, QSizeF y) {
           return std::abs(x.width() - y.width()) <= 1 && std::abs(x.height() - y.height()) <= 1;
         });
}

// The pixels of a kind on a page image.
std::vector<QPoint> pixelsWhere(const QImage& image, const std::function<bool(QColor)>& kind) {
  std::vector<QPoint> found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (kind(image.pixelColor(x, y))) found.emplace_back(x, y);
  return found;
}

// How many of the points have none of the other image's kind within reach.
int strays(const std::vector<QPoint>& points, const QImage& other, const std::function<bool(QColor)>& kind,
           int reach) {
  int count = 0;
  for (const QPoint& p : points) {
    bool near = false;
    for (int dy = -reach; dy <= reach && !near; ++dy)
      for (int dx = -reach; dx <= reach && !near; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        near = other.rect().contains(q) && kind(other.pixelColor(q));
      }
    count += !near;
  }
  return count;
}

// Where lines of the kind cross the page: the first row (or column) of
// each run that is mostly of it.
std::vector<int> linesAt(const QImage& image, bool (*kind)(QColor), bool rows) {
  const int across = rows ? image.width() : image.height(), along = rows ? image.height() : image.width();
  std::vector<int> lines;
  bool inLine = false;
  for (int i = 0; i < along; ++i) {
    int hits = 0;
    for (int j = 0; j < across; ++j) hits += kind(rows ? image.pixelColor(j, i) : image.pixelColor(i, j));
    const bool full = hits > across * 2 / 5;
    if (full && !inLine) lines.push_back(i);
    inLine = full;
  }
  return lines;
}

// The mean distance between neighbouring lines; 0 with fewer than two.
double spacing(const std::vector<int>& lines) {
  return lines.size() < 2 ? 0 : double(lines.back() - lines.front()) / double(lines.size() - 1);
}

bool ink(QColor c) { return c.lightness() < 60; }
bool red(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
// The lined paper's light blue lines.
bool ruling(QColor c) { return c.blue() > 200 && c.red() < 170 && c.blue() - c.red() > 60; }
// The graph paper's grey grid.
bool grid(QColor c) { return std::abs(c.red() - c.blue()) < 12 && c.lightness() > 150 && c.lightness() < 235; }

TEST(XoppPeerTest, OurPdfOfANotebookMatchesXournalppsPrintOfOurExport) {
  for (const char* tool : {"xournalpp", "xvfb-run", "pdfinfo", "pdftoppm"})
    if (QStandardPaths::findExecutable(tool).isEmpty())
      GTEST_SKIP() << tool << " is not installed (Debian packages xournalpp, xvfb, poppler-utils)";
  QTemporaryDir dir;
  const QString home = dir.filePath("home");
  QDir().mkpath(home);

  const NoteData note = xoppMigrator(xopp_export::gzipCompress(kNotebook));
  const QStringList pages = note.getPages(true);
  ASSERT_EQ(pages.size(), 2);
  const QString xopp = dir.filePath("ours.xopp"), theirs = dir.filePath("theirs.pdf"), ours = dir.filePath("ours.pdf");
  ASSERT_TRUE(write(xopp, xoppExporter(note)));
  const ProgramRun printed = run("xvfb-run", {"-a", "xournalpp", "--create-pdf=" + theirs, xopp}, home);
  ASSERT_EQ(printed.code, 0) << printed.err.toStdString();

  // Our export of every page, as the export dialog makes it: each page its sheet.
  ManualScheduler scheduler;
  RendererCubit renderer{scheduler, [] { return RenderResolution::performance; },
                         RendererRuntimeState{std::make_shared<const CameraViewport>(), {}, {}}};
  const auto state = DocumentLoadSuccess::create(nullptr, nullptr, nullptr,
                                                 {.data = note, .page = DocumentPage(), .pageName = "0.Unlisted"});
  DocumentExportSource source(nullptr, state, ImageExportOptions({.width = 120, .height = 80}), &renderer);
  std::vector<ExportItem> items;
  for (const QString& page : pages) items.push_back(awaited(source.page(page)));
  const ExportOutput pdf = awaited(buildExport(source, items, ExportFormat::pdf, {}));
  ASSERT_TRUE(write(ours, pdf.bytes));

  EXPECT_TRUE(samePages(pageSizes(theirs), {QSizeF(595.28, 841.89), QSizeF(400, 300)}));
  EXPECT_TRUE(samePages(pageSizes(ours), pageSizes(theirs)));

  // At 72 dpi one pixel is one point.
  for (const auto& [pdfFile, stem] : {std::pair(ours, QString("ours")), std::pair(theirs, QString("theirs"))})
    ASSERT_EQ(run("pdftoppm", {"-r", "72", "-png", pdfFile, dir.filePath(stem)}).code, 0);
  const auto page = [&](const char* stem, int n) { return QImage(dir.filePath(QString("%1-%2.png").arg(stem).arg(n))); };
  for (int n : {1, 2}) {
    const QImage a = page("ours", n), b = page("theirs", n);
    ASSERT_FALSE(a.isNull() || b.isNull());
    ASSERT_LE(std::abs(a.width() - b.width()), 1);
    ASSERT_LE(std::abs(a.height() - b.height()), 1);
  }
  // The ink where Xournal++ puts it: a pixel of one with none of the other
  // near it is a corner rounded off, a line moved or missing.
  struct Check {
    int page;
    const char* what;
    bool (*kind)(QColor);
  };
  for (const Check& c : {Check{1, "the black zig-zag and line", ink}, Check{2, "the red zig-zag", red}}) {
    SCOPED_TRACE(c.what);
    const QImage a = page("ours", c.page), b = page("theirs", c.page);
    const auto inOurs = pixelsWhere(a, c.kind), inTheirs = pixelsWhere(b, c.kind);
    ASSERT_GT(inTheirs.size(), 100u) << "Xournal++ draws it";
    EXPECT_LT(strays(inOurs, b, c.kind, 3), int(inOurs.size() / 50 + 5));
    EXPECT_LT(strays(inTheirs, a, c.kind, 3), int(inTheirs.size() / 50 + 5));
  }
  // The ruling and the grid at their spacing (the lined paper's lines start
  // at the top of the page here, not below a header, so only the spacing is
  // compared).
  const auto theirRuling = linesAt(page("theirs", 1), ruling, true);
  ASSERT_GT(theirRuling.size(), 25u);
  EXPECT_NEAR(spacing(linesAt(page("ours", 1), ruling, true)), spacing(theirRuling), 0.5);
  for (const bool rows : {true, false}) {
    const auto theirGrid = linesAt(page("theirs", 2), grid, rows);
    ASSERT_GT(theirGrid.size(), 15u);
    EXPECT_NEAR(spacing(linesAt(page("ours", 2), grid, rows)), spacing(theirGrid), 0.5) << (rows ? "rows" : "columns");
  }
  // The corners: the zig-zag's lowest points, where a smoothed stroke falls short.
  const QImage a = page("ours", 1), b = page("theirs", 1);
  const auto lowest = [](const QImage& image, int x0, int x1) {
    for (int y = 320; y > 280; --y)
      for (int x = x0; x <= x1; ++x)
        if (ink(image.pixelColor(x, y))) return y;
    return -1;
  };
  for (const int x : {150, 250}) {
    EXPECT_NEAR(lowest(a, x - 3, x + 3), lowest(b, x - 3, x + 3), 2) << "the corner at x " << x;
    EXPECT_GT(lowest(b, x - 3, x + 3), 298);
  }
}

}  // namespace quillet::xopp_print_peer
