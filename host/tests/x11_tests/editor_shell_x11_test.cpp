// The frame around the open note in the real program: the navigator's
// read-only preview of another note, the zoom panel under the view locks,
// and home's notes deleted or renamed with what the program keeps of them.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

QImage grab(const QuilletRun& quillet, const QRect& region) {
  const QRect onScreen = region.translated(quillet.origin());
  return ScreenPart(onScreen).copy(onScreen);
}

// The window's region, twice alike in a row and unlike `before`: a change
// that has come to rest.
bool settledChange(const QuilletRun& quillet, const QRect& region, const QImage& before) {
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

QString documentsOf(const QTemporaryDir& data) { return data.filePath("Documents"); }

// Window points of the editor at its first size (1280 by 720).
constexpr QPoint kRailFiles{39, 498};
constexpr QPoint kFilesSearch{312, 175};
constexpr QPoint kFirstFileRow{240, 246};
// The navigator's card, the page's left part beside the rail.
const QRect kNavigatorCard(76, 80, 350, 640);

QByteArray bytesOf(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Another note shown in the navigator's preview takes the keys pressed in
// it: five Ctrl+Z there leave the open note's strokes where they are, on the
// screen and in its autosaved file, and the previewed file as it was.
TEST(EditorShellX11Test, KeysPressedInTheNavigatorsPreviewLeaveTheOpenNoteAlone) {
  QTemporaryDir home, data;
  const QString saved = saveANote(home.path(), data.path(), line({300, 320}, {500, 360}, 20));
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
  const auto penCount = [&] { return note.isEmpty() ? 0 : int(elementTypes(note).count("pen")); };
  ASSERT_TRUE(waitFor([&] {
    for (const QString& file : qletFiles(documentsOf(data)))
      if (!file.endsWith("/Other.qlet")) note = file;
    return penCount() == 2;
  })) << "the two strokes are autosaved";

  const QImage closed = grab(quillet, kNavigatorCard);
  quillet.click(kRailFiles);
  ASSERT_TRUE(settledChange(quillet, kNavigatorCard, closed)) << "the files page opens";
  // Two rows, the other note and this one; the search keeps the other's alone.
  const QRect secondRow(90, 290, 320, 40);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, secondRow) > 0; })) << "the files page lists both notes";
  quillet.click(kFilesSearch);
  run("xdotool", {"type", "--delay", "20", "Other"});
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, secondRow) == 0; })) << "the search keeps the other note";
  quillet.click(kFirstFileRow);
  // The preview's canvas below its app bar shows the other note's stroke.
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(76, 300, 350, 260)) > 20; })) << "the preview shows";

  quillet.click({200, 220});  // into the preview's canvas
  quillet.keys("ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z");
  // A stroke drawn afterwards in the open note is saved beside the two.
  quillet.drag(line({600, 500}, {800, 520}, 20));
  EXPECT_TRUE(waitFor([&] { return penCount() == 3; })) << penCount() << " strokes saved";
  EXPECT_GT(inkIn(quillet, QRect(600, 290, 200, 40)), 20) << "the first stroke shows";
  EXPECT_TRUE(bytesOf(other) == otherBytes) << "the previewed note is as it was";
  EXPECT_TRUE(quillet.close());
}

constexpr QPoint kLockButton{907, 37};
// The zoom panel with its rotation row above the zoom row.
const QRect kZoomPanel(832, 554, 432, 150);
const QRect kRotationField(907, 580, 128, 44);
const QRect kZoomField(907, 650, 128, 44);
constexpr QPoint kRotateRight{1049, 602};
constexpr QPoint kRotateLeft{892, 602};
constexpr QPoint kZoomIn{1048, 672};
constexpr QPoint kZoomOut{892, 672};

// The region once two looks in a row agree, with the pointer away from it.
QImage steady(const QuilletRun& quillet, const QRect& region) {
  const QSize screen = screenSize();
  run("xdotool", {"mousemove", QString::number(screen.width() - 1), QString::number(screen.height() - 1)});
  QImage last, now;
  waitFor([&] {
    now = grab(quillet, region);
    const bool same = !now.isNull() && now == last;
    last = now;
    return same;
  });
  return now;
}

bool looksAs(const QuilletRun& quillet, const QRect& region, const QImage& expected) {
  return waitFor([&] { return grab(quillet, region) == expected; });
}

// With zoom and rotation locked, the zoom panel is greyed and none of its
// routes (the step buttons, the typed value, the slider) zooms or turns;
// unlocked, one step goes from where it was.
TEST(EditorShellX11Test, TheZoomPanelGreysWhatIsLockedAndNoneOfItsRoutesMovesIt) {
  QTemporaryDir home, data;
  writePreferences(home.path(),
                   {{"on_startup", "openNewNote"}, {"autosave_delay_seconds", 1}, {"rotation_display", "always"}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // What one step from 100 % and from 0° shows, and back.
  const QImage zoomAt100 = steady(quillet, kZoomField), rotationAt0 = steady(quillet, kRotationField);
  const QImage unlocked = steady(quillet, kZoomPanel);
  quillet.click(kZoomIn);
  ASSERT_TRUE(settledChange(quillet, kZoomField, zoomAt100));
  const QImage zoomStep = grab(quillet, kZoomField);
  quillet.click(kRotateRight);
  ASSERT_TRUE(settledChange(quillet, kRotationField, rotationAt0));
  const QImage rotationStep = grab(quillet, kRotationField);
  quillet.click(kZoomOut);
  quillet.click(kRotateLeft);
  ASSERT_TRUE(looksAs(quillet, kZoomField, zoomAt100) && looksAs(quillet, kRotationField, rotationAt0));

  // The lock menu of the tool bar: Collection, Layer, Zoom, Rotation, ...
  const auto toggleLock = [&](const QString& downs) {
    const QRect menu(900, 70, 150, 240);
    const QImage shut = grab(quillet, menu);
    quillet.click(kLockButton);
    if (!settledChange(quillet, menu, shut)) return false;
    quillet.press(downs + " Return");
    return looksAs(quillet, menu, shut);
  };
  ASSERT_TRUE(toggleLock("Down Down Down")) << "the zoom lock";
  ASSERT_TRUE(toggleLock("Down Down Down Down")) << "the rotation lock";
  EXPECT_TRUE(steady(quillet, kZoomPanel) != unlocked) << "the locked rows look disabled";

  quillet.click(kZoomIn);
  quillet.click(kRotateRight);
  quillet.drag(line({1092, 662}, {1240, 662}, 10));
  quillet.drag(line({1157, 592}, {1240, 592}, 10));
  const QPoint field = kZoomField.center() + quillet.origin();
  run("xdotool", {"mousemove", QString::number(field.x()), QString::number(field.y()), "click", "--repeat", "3", "1"});
  run("xdotool", {"type", "500"});
  quillet.press("Return");

  // Unlocked, each row takes one step from 100 % and 0°, not from where the
  // routes above would have taken it.
  ASSERT_TRUE(toggleLock("Down Down Down"));
  quillet.click(kZoomIn);
  EXPECT_TRUE(looksAs(quillet, kZoomField, zoomStep)) << "the zoom moved while locked";
  ASSERT_TRUE(toggleLock("Down Down Down Down"));
  quillet.click(kRotateRight);
  EXPECT_TRUE(looksAs(quillet, kRotationField, rotationStep)) << "the rotation moved while locked";
  EXPECT_TRUE(quillet.close());
}

// Home at its first size: the recent strip's card and the first row of the files.
// The stroke of a note's thumbnail runs through the card; its label lies below.
const QRect kRecentCard(40, 262, 160, 38);
const QRect kRecentLabel(30, 318, 120, 16);
constexpr QPoint kFirstRowRename{524, 464};
constexpr QPoint kFirstRowDelete{883, 464};
constexpr QPoint kFirstRowName{290, 464};

// The preferences the program wrote, one value changed.
void setPreference(const QString& home, const QString& key, const QJsonValue& value) {
  QFile file(home + "/.local/share/Tovari/Quillet/preferences.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonObject values = QJsonDocument::fromJson(file.readAll()).object();
  file.close();
  values.insert(key, value);
  writePreferences(home, values);
}

// A note deleted at home leaves the recent files at once, and a path that
// no longer names a note says so when it is opened and makes nothing there.
TEST(EditorShellX11Test, ADeletedNoteLeavesTheRecentFilesAndItsPathOpensNothing) {
  QTemporaryDir home, data;
  const QString note = saveANote(home.path(), data.path(), line({300, 320}, {800, 420}, 25));
  ASSERT_FALSE(note.isEmpty());
  setPreference(home.path(), "on_startup", "openHomeScreen");
  {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return inkIn(quillet, kRecentLabel) > 20; })) << "the recent strip shows the note";
    quillet.click(kFirstRowDelete);
    const QByteArray question = waitForWindow("Are you sure\\?");
    ASSERT_FALSE(question.isEmpty());
    quillet.answer(question, {"Return"});
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(note); }));
    EXPECT_TRUE(waitFor([&] { return inkIn(quillet, kRecentLabel) == 0; })) << "the recent card is gone";
    EXPECT_TRUE(quillet.close());
  }
  QFile prefs(home.path() + "/.local/share/Tovari/Quillet/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  EXPECT_FALSE(prefs.readAll().contains(QFileInfo(note).fileName().toUtf8())) << "the history forgot it";
  prefs.close();

  // The last note, as the history remembers it, is gone.
  setPreference(home.path(), "on_startup", "openLastNote");
  setPreference(home.path(), "history", QJsonArray{R"({"remote":"","path":"/Direct.qlet","absolute":false})"});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The error page's Back button, filled in the primary colour.
  const QRect back(650, 400, 80, 40);
  const auto orange = [&] {
    int count = 0;
    const QRect onScreen = back.translated(quillet.origin());
    const ScreenPart shot(onScreen);
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
      for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
        const QColor c(shot.pixel(x, y));
        count += c.red() > 150 && c.red() > c.blue() + 80 ? 1 : 0;
      }
    return count;
  };
  ASSERT_TRUE(waitFor([&] { return orange() > 500; })) << "the error page says the note is not there";
  quillet.keys("ctrl+s");
  quillet.click(back.center());
  EXPECT_TRUE(waitFor([&] { return orange() == 0; })) << "back home";
  EXPECT_FALSE(QFileInfo::exists(documentsOf(data) + "/Direct.qlet")) << "nothing is made in its place";
  EXPECT_TRUE(quillet.close());
}

// The view state the program keeps for a note of the default storage, by its path key.
QString statePathKeyFile(const QTemporaryDir& data, const QString& path) {
  return data.filePath("DocumentStates/path/" +
                       QString::fromLatin1((":" + path).toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
}

// A note left for home shows its new thumbnail there at once; renamed from
// its row, it keeps its view state under the new name and opens again as
// it was left.
TEST(EditorShellX11Test, ARenamedNoteKeepsItsViewAndShowsItsThumbnailAtHome) {
  QTemporaryDir home, data;
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.drag(line({300, 320}, {800, 420}, 25));
  const QImage atFirst = grab(quillet, kZoomField);
  quillet.keys("ctrl+plus ctrl+plus ctrl+plus ctrl+s");
  ASSERT_TRUE(settledChange(quillet, kZoomField, atFirst));
  const QImage zoomed = grab(quillet, kZoomField);
  QString note;
  ASSERT_TRUE(waitFor([&] {
    const QStringList files = qletFiles(documentsOf(data));
    note = files.value(0);
    return files.size() == 1 && elementTypes(note) == QStringList{"pen"};
  }));
  const QString oldPath = "/" + QFileInfo(note).fileName();
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(statePathKeyFile(data, oldPath)); }));

  // Home, from the main menu under the app icon: its first entry.
  const QImage beforeMenu = grab(quillet, QRect(20, 80, 200, 30));
  quillet.click({31, 38});
  ASSERT_TRUE(settledChange(quillet, QRect(20, 80, 200, 30), beforeMenu)) << "the main menu opens";
  quillet.click({70, 100});
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, kRecentCard) > 20; })) << "the recent card shows the thumbnail";

  const QRect firstRowName(100, kFirstRowName.y() - 10, 300, 20);
  const QImage oldName = grab(quillet, firstRowName);
  quillet.click(kFirstRowRename);
  const QByteArray dialog = waitForWindow("Rename");
  ASSERT_FALSE(dialog.isEmpty());
  run("xdotool", {"windowactivate", "--sync", dialog, "type", "Plans"});
  quillet.press("Return");
  const QString renamed = documentsOf(data) + "/Plans.qlet";
  ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(renamed) && !QFileInfo::exists(note); }));
  EXPECT_TRUE(waitFor([&] {
    return QFileInfo::exists(statePathKeyFile(data, "/Plans.qlet")) &&
           !QFileInfo::exists(statePathKeyFile(data, oldPath));
  })) << "the view state follows the note";

  // The row is opened once it shows the new name, as a user would.
  ASSERT_TRUE(settledChange(quillet, firstRowName, oldName)) << "the row shows the new name";
  quillet.click(kFirstRowName);
  EXPECT_TRUE(looksAs(quillet, kZoomField, zoomed)) << "it opens at the zoom it was left at";
  EXPECT_TRUE(quillet.close());
}

}  // namespace
