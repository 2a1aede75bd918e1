// Large Xournal++ notebooks and dense pages in the real window: what shows
// while a notebook is still being read, what a cancel leaves behind, and
// saving a page of many strokes without the window waiting for it.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <host/tests/x11_tests/x11_test_support.h>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

// Every file below the folder, the folders themselves left out.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // The running program's hold on the folder, which goes when it ends.
    if (QFileInfo(file).fileName() != QLatin1String(".quillet.lock")) files << file;
  }
  return files;
}

// The gzip form of the XML, as Xournal++ writes its files.
QString writeXopp(const QString& folder, const QString& name, const QByteArray& xml) {
  const QString plain = folder + "/" + name + ".xml";
  QFile out(plain);
  if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size()) return {};
  out.close();
  const QByteArray gzipped = runRaw("gzip", {"-c", plain});
  const QString xopp = folder + "/" + name + ".xopp";
  QFile file(xopp);
  if (!file.open(QIODevice::WriteOnly) || file.write(gzipped) != gzipped.size()) return {};
  return xopp;
}

// A notebook of that many pages: the first holds a thick blue stroke, each
// other a short black one.
QByteArray notebookXml(int pages) {
  QByteArray xml = "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"test\" fileversion=\"4\">\n";
  const QByteArray page = "<page width=\"595\" height=\"842\"><background type=\"solid\" color=\"#ffffffff\" "
                          "style=\"plain\"/><layer>";
  xml += page + "<stroke tool=\"pen\" color=\"#0000ffff\" width=\"14\">150 150 450 450</stroke></layer></page>\n";
  for (int p = 1; p < pages; ++p)
    xml += page + "<stroke tool=\"pen\" color=\"#000000ff\" width=\"1\">" + QByteArray::number(p % 500) + " 10 " +
           QByteArray::number(p % 500) + " 20</stroke></layer></page>\n";
  return xml + "</xournal>\n";
}

// Pixels of the window's region that are blue, the first page's stroke,
// bright or dimmed under the loading dialog's barrier.
int bluePixels(const QuilletRun& quillet, const QRect& region) {
  const QRect area = region.translated(quillet.origin());
  const ScreenPart shot(area);
  if (shot.isNull()) return 0;
  int blue = 0;
  for (int y = shot.rect().top(); y <= shot.rect().bottom(); ++y) {
    for (int x = shot.rect().left(); x <= shot.rect().right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.blue() > 90 && c.blue() - std::max(c.red(), c.green()) > 60) ++blue;
    }
  }
  return blue;
}

// A notebook far too large to read in a moment: the window shows at once,
// with the loading dialog, and the first page is drawn beneath it while the
// rest is still read (no page question yet). Closing the window then stops
// the reading: the program ends at once and leaves nothing behind.
TEST(XoppOpenX11Test, ALargeNotebookShowsItsFirstPageWhileItIsReadAndClosingStopsIt) {
  QTemporaryDir home, data, elsewhere;
  const QString xopp = writeXopp(elsewhere.path(), "many", notebookXml(100000));
  ASSERT_FALSE(xopp.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), xopp});
  ASSERT_TRUE(quillet.waitUntilMapped());
  const QRect page(60, 100, 700, 560);
  ASSERT_TRUE(waitFor([&] { return bluePixels(quillet, page) > 2000; })) << bluePixels(quillet, page);
  EXPECT_TRUE(shownWindows("^Import$").isEmpty()) << "the rest is still being read";

  const QStringList before = filesBelow(data.path());
  quillet.closeByWindowManager();
  const QByteArray question = quillet.waitForQuestion();
  if (!question.isEmpty()) quillet.answer(question, {"Tab", "space"});  // Discard
  EXPECT_TRUE(quillet.exitsWithZero());
  EXPECT_EQ(filesBelow(data.path()), before) << "nothing written: " << filesBelow(data.path()).join(", ").toStdString();
  EXPECT_TRUE(qletFiles(data.path()).isEmpty());
}

// The page question of a notebook, cancelled: back home, and the first page
// that was shown while the notebook was read leaves nothing behind.
TEST(XoppOpenX11Test, CancellingThePageQuestionLeavesNothingBehind) {
  QTemporaryDir home, data, elsewhere;
  const QString xopp = writeXopp(elsewhere.path(), "notebook", notebookXml(40));
  ASSERT_FALSE(xopp.isEmpty());
  QuilletRun quillet(home.path(), {"-p", data.path(), xopp});
  ASSERT_TRUE(quillet.waitUntilMapped());
  const QByteArray dialog = waitForWindow("Import");
  ASSERT_FALSE(dialog.isEmpty());
  const QStringList before = filesBelow(data.path());
  run("xdotool", {"windowactivate", "--sync", dialog, "key", "Escape"});
  ASSERT_TRUE(windowGone("Import"));
  // Home: the blue stroke of the first page is gone from the window.
  ASSERT_TRUE(waitFor([&] { return bluePixels(quillet, QRect(60, 100, 700, 560)) < 100; }));
  EXPECT_TRUE(quillet.close());
  const QStringList after = filesBelow(data.path());
  for (const QString& file : after) {
    EXPECT_FALSE(file.contains("DocumentStates")) << file.toStdString();
    EXPECT_FALSE(file.endsWith(".qlet")) << file.toStdString();
  }
  EXPECT_GE(after.size(), before.size());
}

// Ctrl+S on a dense page: the window goes on at once (the next stroke shows
// while the save writes), a second Ctrl+S during the first saves what came
// after it, and a close during a save waits for it instead of asking: the
// file holds every stroke in the end.
TEST(XoppOpenX11Test, SavingADensePageLeavesTheWindowFreeAndAClosingWaitsForTheSave) {
  QTemporaryDir home, data, scratch;
  const QString note = saveANote(home.path(), data.path(), line({300, 620}, {800, 650}, 25));
  ASSERT_FALSE(note.isEmpty());
  constexpr int kCopies = 60000;
  ASSERT_TRUE(thickenFirstStroke(note, scratch.path(), kCopies));
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The copies are on the screen: the document is open.
  const QRect band(320, 460, 460, 120);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, band) > band.width() * band.height() / 2; }));
  // The pen, which the note kept as its tool; the key comes before the drag.
  quillet.keys("ctrl+2");
  // Below the copies, where the page is still white.
  quillet.drag(line({200, 680}, {500, 690}, 25));
  ASSERT_TRUE(waitFor([&] { return inkAround(quillet, {350, 685}, {40, 30}) > 20; }));
  quillet.keys("ctrl+s");
  quillet.drag(line({600, 680}, {900, 690}, 25));
  EXPECT_TRUE(waitFor([&] { return inkAround(quillet, {750, 685}, {40, 30}) > 20; }));
  quillet.keys("ctrl+s");
  quillet.closeByWindowManager();
  EXPECT_TRUE(quillet.waitForQuestion().isEmpty()) << "the close waited for the save, with nothing left to ask";
  ASSERT_TRUE(quillet.exitsWithZero());
  EXPECT_EQ(elementTypes(note).size(), kCopies + 3) << "the copies, the first stroke and the two drawn";
}

}  // namespace
