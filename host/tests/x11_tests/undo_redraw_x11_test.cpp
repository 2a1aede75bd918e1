// What an undo or a redo shows at once on the canvas, whatever route made
// the elements it takes off or brings back: the canvas and the file agree.
#include <QTemporaryDir>

#include <host/tests/x11_tests/x11_test_support.h>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

// A pasted stroke undone leaves no ghost, comes back with a redo and goes
// again with the next undo; a stroke drawn after that is undone as well.
TEST(UndoRedrawX11Test, APastedStrokeUndoneLeavesNoGhostAndTheStrokesAfterItUndoToo) {
  QTemporaryDir home, data;
  writePreferences(home.path(), {{"autosave", false}});
  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  // The middle parts of the strokes, clear of a selection box's frame.
  const QRect drawn(341, 328, 68, 24), pasted(341, 528, 68, 24), fresh(341, 648, 68, 24);
  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));  // the pen
  quillet.drag(line({300, 320}, {450, 360}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, drawn) > 15; }));

  // Selected by a lasso loop around it, copied, and pasted at the pointer.
  ASSERT_TRUE(quillet.chooseTool("ctrl+1"));
  quillet.drag({{270, 290}, {480, 290}, {490, 340}, {480, 390}, {270, 390}, {260, 340}, {270, 295}});
  quillet.keys("ctrl+c");
  const QPoint at = quillet.toScreen({300, 520});
  run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
  quillet.keys("ctrl+v");
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, pasted.adjusted(-10, -10, 10, 10)) > 15; }));

  quillet.keys("ctrl+z");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, pasted) == 0; })) << "the undone paste is still drawn";
  EXPECT_GT(inkIn(quillet, drawn), 15) << "the stroke copied from went too";
  quillet.keys("ctrl+y");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, pasted.adjusted(-10, -10, 10, 10)) > 15; })) << "the redo shows";
  quillet.keys("ctrl+z");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, pasted) == 0; })) << "the undone paste is still drawn";

  ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
  quillet.drag(line({300, 640}, {450, 680}, 15));
  ASSERT_TRUE(waitFor([&] { return inkIn(quillet, fresh) > 15; }));
  quillet.keys("ctrl+z");
  EXPECT_TRUE(waitFor([&] { return inkIn(quillet, fresh) == 0; })) << "the undone stroke is still drawn";

  // The file holds what the canvas shows: the first stroke alone.
  quillet.keys("ctrl+s");
  EXPECT_TRUE(waitFor([&] {
    const QStringList files = qletFiles(data.filePath("Documents"));
    return files.size() == 1 && elementTypes(files.front()) == QStringList({"pen"});
  }));
  EXPECT_TRUE(quillet.close());
}

}  // namespace
