// The frame around the open note in the real program: the navigator's
// read-only preview of another note, the zoom panel under the view locks,
// and home's notes deleted or renamed with what the program keeps of them.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

QImage grab(const QuilletRun &quillet, const QRect &region) {
  const QRect onScreen = region.translated(quillet.origin());
  return ScreenPart(onScreen).copy(onScreen);
}

// The window's region, twice alike in a row and unlike `before`: a change
// that has come to rest.
bool settledChange(const QuilletRun &quillet, const QRect &region,
                   const QImage &before) {
  const QRect onScreen = region.translated(quillet.origin());
  QImage last;
  return waitFor([&] {
    const ScreenPart now(onScreen);
    QImage look = now.isNull() ? QImage() : now.copy(onScreen);
    const bool done = !look.isNull() && look == last && look != before;
    last = std::move(look);
    return done;
  });
}

QString documentsOf(const QTemporaryDir &data) {
  return data.filePath("Documents");
}

// Window points of the editor at its first size (1280 by 720).
constexpr QPoint kRailFiles{39, 498};
constexpr QPoint kFilesSearch{312, 175};
constexpr QPoint kFirstFileRow{240, 246};
// The navigator's card, the page's left part beside the rail.
const QRect kNavigatorCard(76, 80, 350, 640);

QByteArray bytesOf(const QString &file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Another note shown in the navigator's preview takes the keys pressed in
// it: five Ctrl+Z there leave the open note's strokes where they are, on the
// screen and in its autosaved file, and the previewed file as it was.
TEST(EditorShellX11Test,
     KeysPressedInTheNavigatorsPreviewLeaveTheOpenNoteAlone) {
  QTemporaryDir home, data;
  const QString saved =
      saveANote(home.path(), data.path(), line({300, 320}, {500, 360}, 20));
  ASSERT_FALSE(saved.isEmpty());
  const QString other = documentsOf(data) + "/Other.qlet";
  ASSERT_TRUE(QFile::rename(saved, other));
  const QByteArray otherBytes = bytesOf(other);

  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.drag(line({600, 300}, {800, 320}, 20));
  quillet.drag(line({600, 400}, {800, 420}, 20));
  QString note;
  const auto penCount = [&] {
    return note.isEmpty() ? 0 : int(elementTypes(note).count("pen"));
  };
  ASSERT_TRUE(waitFor([&] {
    for (const QString &file : qletFiles(documentsOf(data)))
      if (!file.endsWith("/Other.qlet"))
        note = file;
    return penCount() == 2;
  })) << "the two strokes are autosaved";

  const QImage closed = grab(quillet, kNavigatorCard);
  quillet.click(kRailFiles);
  ASSERT_TRUE(settledChange(quillet, kNavigatorCard, closed))
      << "the files page opens";
  // Two rows, the other note and this one; the search keeps the other's alone.
  const QRect secondRow(90, 290, 320, 40);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, secondRow) > 0; }))
      << "the files page lists both notes";
  quillet.click(kFilesSearch);
  run("xdotool", {"type", "--delay", "20", "Other"});
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, secondRow) == 0; }))
      << "the search keeps the other note";
  quillet.click(kFirstFileRow);
  // The preview's canvas below its app bar shows the other note's stroke.
  ASSERT_TRUE(waitFor([&] {
    return inkIn(quillet, QRect(76, 300, 350, 260)) > 20;
  })) << "the preview shows";

  quillet.click({200, 220}); // into the preview's canvas
  quillet.keys("ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z");
  // A stroke drawn afterwards in the open note is saved beside the two.
  quillet.drag(line({600, 500}, {800, 520}, 20));
  EXPECT_TRUE(waitFor([&] { return penCount() == 3; }))
      << penCount() << " strokes saved";
  EXPECT_GT(inkIn(quillet, QRect(600, 290, 200, 40)), 20)
      << "the first stroke shows";
  EXPECT_TRUE(bytesOf(other) == otherBytes)
      << "the previewed note is as it was";
  EXPECT_TRUE(quillet.close());
}

} // namespace
