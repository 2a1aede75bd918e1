// A label still being typed belongs to the note: every save and every way
// out of the editor writes it, and a right click opens the menu of the tool
// under it instead of drawing. Each case reads the saved note back.
#include <host/tests/x11_tests/x11_test_support.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quillet::x11_test;

namespace {

// Where the label started at (400, 400) shows its first line.
const QRect kLabel(390, 385, 500, 60);

class EditorCommitX11Test : public testing::Test {
 protected:
  // A note with a label tool second in its tool bar, saved under these
  // preferences, open in the program with a label started at (400, 400)
  // and "Hello" typed in it, each key seen on the screen.
  bool typeHello(const QJsonObject& preferences = {{"autosave", false}}) {
    note = labelToolNote(home.path(), data.path(), scratch.path(), preferences);
    if (note.isEmpty()) return false;
    program = std::make_unique<QuilletRun>(home.path(), QStringList{"-p", data.path(), note});
    if (!program->waitUntilShown() || !program->chooseTool("ctrl+2")) return false;
    program->click({400, 400});
    return typeEachSeen(*program, {"H", "e", "l", "l", "o"}, kLabel).isEmpty();
  }

  QTemporaryDir home, data, scratch;
  QString note;
  std::unique_ptr<QuilletRun> program;
};

TEST_F(EditorCommitX11Test, CtrlSWritesALabelBeingTypedWhoseTypingGoesOnUntilEscapeOrAToolShortcut) {
  ASSERT_TRUE(typeHello());
  QuilletRun& quillet = *program;
  const int once = inkIn(quillet, kLabel);
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello"}; }))
      << labelTexts(note).join(" | ").toStdString();
  // The stored copy hides behind the label being typed (a moment after the
  // save it may show doubled, darker).
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, kLabel) == once; })) << inkIn(quillet, kLabel) << " " << once;
  // The caret stayed in the label.
  ASSERT_EQ(typeEachSeen(quillet, {"space", "t", "w", "o"}, kLabel), QString());
  quillet.press("Escape");
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello two"}; }))
      << labelTexts(note).join(" | ").toStdString();

  // A second label, ended by the select tool's shortcut.
  quillet.click({400, 600});
  ASSERT_EQ(typeEachSeen(quillet, {"t", "h", "r", "e", "e"}, kLabel.translated(0, 200)), QString());
  quillet.keys("ctrl+1");
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList({"Hello two", "three"}); }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(quillet.close());
}

TEST_F(EditorCommitX11Test, TheWindowManagersCloseAsksForALabelBeingTypedAndSaveWritesIt) {
  if (!haveWmctrl()) GTEST_SKIP() << "wmctrl is not installed";
  ASSERT_TRUE(typeHello());
  QuilletRun& quillet = *program;
  quillet.closeByWindowManager();
  const QByteArray question = quillet.waitForQuestion();
  ASSERT_FALSE(question.isEmpty()) << "a label being typed is unsaved work";
  quillet.answer(question, {"Return"});  // Save
  ASSERT_TRUE(quillet.exitsWithZero());
  EXPECT_EQ(labelTexts(note), QStringList{"Hello"});
}

TEST_F(EditorCommitX11Test, TheAutosaveWritesALabelBeingTypedAndTheTypingGoesOn) {
  ASSERT_TRUE(typeHello({{"autosave", true}}));
  QuilletRun& quillet = *program;
  // Measured at once: the autosave waits its delay (three seconds).
  const int once = inkIn(quillet, kLabel);
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello"}; }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, kLabel) == once; })) << inkIn(quillet, kLabel) << " " << once;
  ASSERT_EQ(typeEachSeen(quillet, {"space", "a", "g", "a", "i", "n"}, kLabel), QString());
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello again"}; }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(quillet.close());
  EXPECT_EQ(elementTypes(note), QStringList{"text"}) << "one label, written twice";
}

TEST_F(EditorCommitX11Test, GoingHomeFromTheMainMenuAsksForALabelBeingTypedAndSaveWritesIt) {
  ASSERT_TRUE(typeHello());
  QuilletRun& quillet = *program;
  const QImage beforeMenu = screenshot();
  quillet.click({31, 38});
  ASSERT_TRUE(waitFor([&] { return !sameIn(beforeMenu, QRect(quillet.toScreen({30, 90}), QSize(200, 30))); }))
      << "the main menu opens";
  quillet.click({70, 100});  // its first entry, Home
  const QByteArray question = quillet.waitForQuestion();
  ASSERT_FALSE(question.isEmpty()) << "a label being typed is unsaved work";
  quillet.answer(question, {"Return"});  // Save
  EXPECT_TRUE(waitFor([&] { return labelTexts(note) == QStringList{"Hello"}; }))
      << labelTexts(note).join(" | ").toStdString();
  EXPECT_TRUE(quillet.close());
}

// Presses the secondary button at the first point, moves through the others
// and lets go.
void rightDrag(const QuilletRun& quillet, const std::vector<QPoint>& points) {
  QStringList moves = quillet.activate();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const QPoint at = quillet.toScreen(points[i]);
    moves << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep" << "0.01";
    if (i == 0) moves << "mousedown" << "3";
  }
  moves << "mouseup" << "3";
  run("xdotool", moves);
}

TEST_F(EditorCommitX11Test, ARightClickOpensTheMenuOfTheToolUnderItAndLeavesNoInkWhileARightDragDraws) {
  // The default input settings: the right button lends the second tool,
  // the pen. The label tool comes third.
  writePreferences(home.path(), {{"autosave", false}});
  note = saveAnEmptyNote(home.path(), data.path());
  ASSERT_TRUE(!note.isEmpty() && useLabelTool(note, scratch.path(), 2));
  QuilletRun quillet(home.path(), {"-p", data.path(), note});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));  // the pen
  quillet.drag(line({300, 320}, {450, 360}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(341, 328, 68, 24)) > 15; }));
  // A menu opens at the click, its entries' text just below it and right
  // of it, where the page was blank; the keys then choose its Copy.
  const auto rightClickOpensAMenu = [&](QPoint at, const QString& toCopy) {
    const QRect entries(at + QPoint(30, 40), QSize(80, 90));
    if (inkIn(quillet, entries) != 0) return false;
    quillet.click(at, 3);
    if (!waitFor([&] { return inkIn(quillet, entries) > 20; })) return false;
    quillet.press(toCopy);
    return waitFor([&] { return inkIn(quillet, entries) == 0; });
  };

  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  // Cut, Copy, ...
  EXPECT_TRUE(rightClickOpensAMenu({375, 340}, "Down Down Return")) << "the select tool's menu on the stroke";

  ASSERT_TRUE(quillet.chooseTool("ctrl+3"));
  quillet.click({400, 500});
  ASSERT_EQ(typeEachSeen(quillet, {"H", "i"}, kLabel.translated(0, 100)), QString());
  // Copy, Cut, ...
  EXPECT_TRUE(rightClickOpensAMenu({410, 510}, "Down Return")) << "the text menu inside the open label";

  // A drag with the right button draws with the pen it lends.
  rightDrag(quillet, line({600, 320}, {750, 360}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(641, 328, 68, 24)) > 15; }));
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    QStringList types = elementTypes(note);
    types.sort();
    return types == QStringList({"pen", "pen", "text"});
  })) << elementTypes(note).join(", ").toStdString();
  EXPECT_TRUE(quillet.close());
}

TEST_F(EditorCommitX11Test, PastedStrokesAreSelectedAndTheFirstDragMovesThem) {
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));  // the pen
  quillet.drag(line({300, 320}, {450, 360}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, QRect(341, 328, 68, 24)) > 15; }));
  // The first tool selects by lasso; its box's rotate handle stands above
  // the box's top centre.
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  quillet.drag(
      {{270, 280}, {370, 270}, {480, 280}, {490, 340}, {480, 400}, {370, 410}, {270, 400}, {260, 340}, {270, 285}});
  ASSERT_TRUE(waitFor([&] { return framePixels(QRect(372, 265, 7, 40).translated(quillet.origin())) > 10; }))
      << "the box shows";
  quillet.keys("ctrl+c");
  // Pasted at the pointer: the stroke's top left comes there.
  const QPoint at = quillet.toScreen({600, 500});
  run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
  quillet.keys("ctrl+v");
  const QRect pasted(641, 508, 68, 24);
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, pasted) > 15; }));
  EXPECT_TRUE(waitFor([&] { return framePixels(QRect(672, 445, 7, 40).translated(quillet.origin())) > 10; }))
      << "the pasted stroke shows selected";
  // One drag from the middle of the pasted stroke moves it.
  quillet.drag(line({675, 520}, {675, 620}, 15));
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, pasted) == 0 && inkIn(quillet, pasted.translated(0, 100)) > 15; }))
      << inkIn(quillet, pasted) << " " << inkIn(quillet, pasted.translated(0, 100));
  EXPECT_GT(inkIn(quillet, QRect(341, 328, 68, 24)), 15) << "the copied one stays";
  EXPECT_TRUE(quillet.close());
}

}  // namespace
