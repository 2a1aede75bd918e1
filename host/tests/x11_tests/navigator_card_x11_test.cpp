// The property card, the navigator's pages page and the document search in
// the real program, typed into key by key and clicked with press and release.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

// Window points of the editor at its first size (1280 by 720).
constexpr QPoint kUndo{677, 37};
constexpr QPoint kCardPositionX{1090, 196};
constexpr QPoint kRailPages{40, 410};
constexpr QPoint kInsertLast{403, 697};
constexpr QPoint kGoUp{404, 131};
const QRect kLocationField(90, 120, 270, 26);
// The pages page's rows: with previews, and in selection mode without.
constexpr int kRowX = 250;
constexpr int kRowY[] = {179, 227, 275};
constexpr int kSelectingRowY[] = {174, 214, 254};
constexpr QPoint kDeleteSelected{402, 695};

QString onlyNote(const QTemporaryDir& data) {
  const QStringList files = qletFiles(data.filePath("Documents"));
  return files.size() == 1 ? files.front() : QString();
}

// The page entries of the saved note, as the archive names them.
QStringList pageEntries(const QString& file) {
  QStringList pages;
  for (const QByteArray& entry : zipEntryNames(file))
    if (entry.startsWith("QLET/pages/")) pages << QString::fromUtf8(entry);
  pages.sort();
  return pages;
}

// Saves with Ctrl+S until the saved note agrees.
bool savedUntil(const QuilletRun& quillet, const QTemporaryDir& data, const std::function<bool(const QString&)>& test) {
  return waitFor([&] {
    quillet.keys("ctrl+s");
    const QString note = onlyNote(data);
    return !note.isEmpty() && test(note);
  });
}

double leftmostPoint(const QString& file) {
  double left = 1e9;
  for (const QJsonValue& element : storedElements(file))
    for (const QJsonValue& point : element.toObject().value("points").toArray())
      left = std::min(left, point.toObject().value("x").toDouble());
  return left;
}

QImage grab(const QuilletRun& quillet, const QRect& region) {
  const QRect onScreen = region.translated(quillet.origin());
  return ScreenPart(onScreen).copy(onScreen);
}

void ctrlClick(const QuilletRun& quillet, QPoint inWindow) {
  const QPoint at = quillet.toScreen(inWindow);
  run("xdotool", quillet.activate() + QStringList{"keydown", "ctrl", "mousemove", QString::number(at.x()),
                                                  QString::number(at.y()), "click", "1", "keyup", "ctrl"});
}

// The pages page open, with two pages added after the first: the third,
// added last, is the current one.
bool threePages(const QuilletRun& quillet) {
  quillet.click(kRailPages);
  if (!waitFor([&] { return inkIn(quillet, QRect(180, kRowY[0] - 10, 100, 20)) > 0; })) return false;
  for (int row : {1, 2}) {
    quillet.click(kInsertLast);
    if (!waitFor([&] { return inkIn(quillet, QRect(180, kRowY[row] - 10, 100, 20)) > 0; })) return false;
  }
  return true;
}

}  // namespace

// "396" typed key by key into the Position X of a selected stroke moves it
// to 396 in one undo step: the field commits once, on Return.
TEST(NavigatorCardX11Test, ANumberTypedIntoTheCardMovesTheStrokeThereInOneUndoStep) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}, {"input_configuration", R"({"rightMouse": -2})"}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  quillet.keys("ctrl+2");
  quillet.drag(line({290, 290}, {490, 350}, 15));
  double drawnAt = 0;
  ASSERT_TRUE(savedUntil(quillet, data, [&](const QString& note) {
    drawnAt = leftmostPoint(note);
    return storedElements(note).size() == 1;
  }));
  ASSERT_NE(drawnAt, 396);

  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  const QRect card(1075, 150, 180, 410);
  quillet.click({290, 290}, 3);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(305, 375, 120, 200)) > 20; })) << "the menu opens";
  quillet.press("Up Up Up Up Up Return");  // Properties, before the area entries
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, card) > 100; })) << "the card slides in";

  quillet.click(kCardPositionX);
  quillet.press("ctrl+a");
  const QRect field(kCardPositionX - QPoint(45, 15), QSize(90, 30));
  for (const char* digit : {"3", "9", "6"}) {
    const QImage before = grab(quillet, field);
    quillet.press(digit);
    // Each key shows in the field, which keeps the keyboard.
    ASSERT_TRUE(waitFor([&] { return grab(quillet, field) != before; })) << digit;
  }
  quillet.press("Return");
  EXPECT_TRUE(savedUntil(quillet, data, [](const QString& note) { return leftmostPoint(note) == 396; }))
      << leftmostPoint(onlyNote(data));
  // One undo takes the whole number back, not its last digit.
  quillet.click(kUndo);
  EXPECT_TRUE(savedUntil(quillet, data, [&](const QString& note) { return leftmostPoint(note) == drawnAt; }))
      << leftmostPoint(onlyNote(data));
  EXPECT_TRUE(quillet.close());
}

// A click on the second search result opens that page, as Enter would.
TEST(NavigatorCardX11Test, AClickOnTheSecondSearchResultOpensIt) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // A stroke on the first page, one on "Page 2", none on "Page 3".
  const QRect first(600, 300, 200, 40), second(600, 500, 200, 40);
  quillet.keys("ctrl+2");
  quillet.drag(line({600, 320}, {800, 320}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, first) > 20; }));
  quillet.click(kRailPages);
  quillet.click(kInsertLast);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, first) == 0; })) << "Page 2 shows";
  quillet.drag(line({600, 520}, {800, 520}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, second) > 20; }));
  quillet.click(kInsertLast);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, second) == 0; })) << "Page 3 shows";
  quillet.click({kRowX, kRowY[0]});
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, first) > 20; })) << "the first page shows";

  const int windows = quillet.visibleWindows();
  quillet.keys("ctrl+k");
  ASSERT_TRUE(waitFor([&] { return quillet.visibleWindows() > windows; }));
  quillet.press("P a g e");
  // The results: "Page 2", then "Page 3".
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(430, 160, 100, 30)) > 20; })) << "two results show";
  quillet.click({640, 175});
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, first) == 0; })) << "the first page gives way";
  EXPECT_EQ(inkIn(quillet, second), 0) << "Page 3 shows, not Page 2";
  EXPECT_TRUE(quillet.close());
}

// Ctrl and a click select two pages in the pages page; its delete takes both,
// the current one among them, and one undo brings both back.
TEST(NavigatorCardX11Test, CtrlClicksSelectTwoPagesThatTheSelectionBarDeletes) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(threePages(quillet));
  ASSERT_TRUE(savedUntil(quillet, data, [](const QString& note) { return pageEntries(note).size() == 3; }));

  ctrlClick(quillet, {kRowX, kRowY[1]});
  // Selection mode: a check box leads each row and the rows are lower.
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(95, kSelectingRowY[2] - 8, 16, 16)) > 10; }));
  ctrlClick(quillet, {kRowX, kSelectingRowY[2]});
  quillet.click(kDeleteSelected);
  const QByteArray question = shownWindow("Are you sure\\?");
  ASSERT_FALSE(question.isEmpty());
  quillet.answer(question, {"Return"});
  EXPECT_TRUE(savedUntil(quillet, data, [](const QString& note) {
    return pageEntries(note) == QStringList{"QLET/pages/0..json"};
  })) << pageEntries(onlyNote(data)).join(", ").toStdString();
  // One undo brings both pages back.
  quillet.click(kUndo);
  EXPECT_TRUE(savedUntil(quillet, data, [](const QString& note) { return pageEntries(note).size() == 3; }));
  EXPECT_TRUE(quillet.close());
}

// A page renamed "Chapter 1/Intro" goes into the folder "Chapter 1": its
// row there opens it, Up leads back, and the reopened note has the folder.
TEST(NavigatorCardX11Test, ASlashInAPageNameMakesAFolderThatLocationAndUpWalk) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QString note;
  QImage top;  // the location field at the top level
  {
    QuilletRun quillet(home.path(), {"-p", data.path()});
    ASSERT_TRUE(quillet.waitUntilShown());
    ASSERT_TRUE(threePages(quillet));
    top = grab(quillet, kLocationField);
    // A double click on "Page 2" edits its name.
    const QPoint at = quillet.toScreen({kRowX, kRowY[1]});
    run("xdotool", quillet.activate() + QStringList{"mousemove", QString::number(at.x()), QString::number(at.y()),
                                                    "click", "--repeat", "2", "1"});
    quillet.press("ctrl+a");
    run("xdotool", {"type", "--delay", "20", "Chapter 1/Intro"});
    quillet.press("Return");
    ASSERT_TRUE(savedUntil(quillet, data, [&](const QString& saved) {
      note = saved;
      return pageEntries(saved).contains("QLET/pages/1.Chapter 1%2FIntro.json");
    })) << pageEntries(onlyNote(data)).join(", ").toStdString();
    // The folder comes first, then "Untitled" and "Page 3": nothing below.
    EXPECT_TRUE(waitFor([&] { return inkIn(quillet, QRect(180, kRowY[2] - 10, 100, 20)) > 0; }));
    quillet.click({kRowX, kRowY[0]});
    EXPECT_TRUE(waitFor([&] {
      return grab(quillet, kLocationField) != top && inkIn(quillet, QRect(180, kRowY[1] - 10, 100, 20)) == 0;
    })) << "the folder shows its one page and its path";
    quillet.click(kGoUp);
    EXPECT_TRUE(waitFor([&] {
      return inkIn(quillet, QRect(180, kRowY[2] - 10, 100, 20)) > 0 && grab(quillet, kLocationField) == top;
    })) << "Up leads back to the top";
    quillet.click(kRailPages);  // closed, so that the reopened note opens it again
    EXPECT_TRUE(waitFor([&] { return inkIn(quillet, QRect(180, kRowY[2] - 10, 100, 20)) == 0; }));
    EXPECT_TRUE(quillet.close());
  }
  ASSERT_FALSE(note.isEmpty());
  QuilletRun reopened(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(reopened.waitUntilShown());
  // Once the note is open: its file name shows under the title.
  ASSERT_TRUE(waitFor([&] { return inkIn(reopened, QRect(60, 47, 90, 14)) > 0; }));
  reopened.click(kRailPages);
  ASSERT_TRUE(waitFor([&] { return inkIn(reopened, QRect(180, kRowY[2] - 10, 100, 20)) > 0; }));
  reopened.click({kRowX, kRowY[0]});
  EXPECT_TRUE(waitFor([&] {
    return grab(reopened, kLocationField) != top && inkIn(reopened, QRect(180, kRowY[1] - 10, 100, 20)) == 0;
  })) << "the reopened note has the folder";
  EXPECT_TRUE(reopened.close());
}

// Page Down and Page Up go to the next and previous page, with the keyboard
// on the canvas as with it on the pages page's list.
TEST(NavigatorCardX11Test, PageDownAndPageUpStepThroughThePages) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  const QRect stroke(600, 300, 200, 40);
  quillet.keys("ctrl+2");
  quillet.drag(line({600, 320}, {800, 320}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, stroke) > 20; }));
  ASSERT_TRUE(threePages(quillet));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, stroke) == 0; })) << "Page 3 shows";
  quillet.keys("Prior Prior");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, stroke) > 20; })) << "Page Up twice: the first page";
  quillet.click({700, 600});
  quillet.keys("Next");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, stroke) == 0; })) << "Page Down after a click on the canvas";
  quillet.keys("Prior");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, stroke) > 20; })) << "and Page Up again";
  EXPECT_TRUE(quillet.close());
}
