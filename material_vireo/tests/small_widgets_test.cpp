/*
 * Checks small widgets one by one: rounded window corners, the offset, switch and box tiles, and
 * the bottom sheet. Each test that needs widgets creates the application object first, so it
 * outlives them. Signals are counted by spies, and clicks go to fixed points chosen to hit or miss
 * a child.
 */
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/widgets/box_tile.h>
#include <material_vireo/widgets/number_input.h>
#include <material_vireo/widgets/offset_list_tile.h>
#include <material_vireo/widgets/rounded_window.h>
#include <material_vireo/widgets/theme_box.h>

#include "kit_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QSignalSpy>

namespace quillet {
namespace {

// With radius 16 the corner circle is centred near (16, 16). The point (1, 1) is about 21 away and
// is cut, while (16, 1) is where the straight edge begins. After the resize, (290, 100) lies
// beyond the old width of 200, so the mask must have been rebuilt.
TEST(RoundedWindowTest, CornersStayCutAsTheWindowResizes) {
  test_support::KitApp app;
  QWidget window;
  window.resize(200, 100);
  roundWindowCorners(&window, 16);
  EXPECT_FALSE(window.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(window.mask().contains(QPoint(100, 50)));
  EXPECT_TRUE(window.mask().contains(QPoint(16, 1)));
  test_support::showActive(window);
  window.resize(300, 200);
  EXPECT_FALSE(window.mask().contains(QPoint(298, 198)));
  EXPECT_TRUE(window.mask().contains(QPoint(290, 100)));
  // A second call changes the radius rather than stacking another cut.
  roundWindowCorners(&window, 0);
  // In Qt an empty mask means that there is none and the whole window shows. The resize after it
  // must not bring the old cut back.
  EXPECT_TRUE(window.mask().isEmpty());
  window.resize(320, 200);
  EXPECT_TRUE(window.mask().isEmpty());
}

TEST(OffsetListTileTest, TrimmedDigitsDropTrailingZeros) {
  EXPECT_EQ(OffsetListTile::digitsFor(3.0, 2, true), 0);
  EXPECT_EQ(OffsetListTile::digitsFor(0.25, 2, true), 2);
  EXPECT_EQ(OffsetListTile::digitsFor(1.5, 2, true), 1);
  EXPECT_EQ(OffsetListTile::digitsFor(1.5, 2, false), 2);
}

TEST(OffsetListTileTest, TypingIntoXKeepsY) {
  test_support::KitApp app;
  QWidget window;
  auto* tile = new OffsetListTile({3, 0.25}, {.title = "Position", .trimZeros = true}, &window);
  window.resize(400, 100);
  tile->resize(400, 80);
  test_support::showActive(window);
  EXPECT_EQ(tile->xField()->lineEdit()->text(), "3");
  EXPECT_EQ(tile->yField()->lineEdit()->text(), "0.25");
  QSignalSpy changed(tile, &OffsetListTile::valueChanged);
  QLineEdit* x = tile->xField()->lineEdit();
  x->setFocus();
  // Selected so that the 7 replaces the 3 instead of being added to it.
  x->selectAll();
  QTest::keyClicks(x, "7");
  ASSERT_FALSE(changed.isEmpty());
  // Typing may report more than once, so the last value counts.
  EXPECT_EQ(changed.last().at(0).toPointF(), QPointF(7, 0.25));
}

TEST(AdvancedSwitchListTileTest, RowTapAndSwitchAreSeparate) {
  test_support::KitApp app;
  AdvancedSwitchListTile tile(QIcon(), "Sync", "Every hour", "1 h", false);
  tile.resize(400, 64);
  tile.show();
  QSignalSpy tapped(&tile, &AdvancedSwitchListTile::tapped), toggled(&tile, &AdvancedSwitchListTile::toggled);
  tile.switchButton()->click();
  EXPECT_EQ(toggled.size(), 1);
  EXPECT_EQ(tapped.size(), 0);
  // Left edge at half height, well away from the switch.
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 32));
  EXPECT_EQ(tapped.size(), 1);
  EXPECT_EQ(toggled.size(), 1);
}

TEST(BoxTileTest, CornersOnlyWhenGivenAndTapsReported) {
  test_support::KitApp app;
  BoxTile plain("Notes", QIcon(), 120);
  EXPECT_EQ(plain.topLeading(), nullptr);
  EXPECT_EQ(plain.topTrailing(), nullptr);
  EXPECT_EQ(plain.findChildren<QToolButton*>().size(), 0);
  auto* star = new QToolButton;
  BoxTile tile("Notes", QIcon(), 120, "Local", nullptr, star);
  tile.show();
  // The button was made without a parent, so the tile has to adopt it and thereby own it.
  EXPECT_EQ(star->parentWidget(), &tile);
  // QRect::right() is left plus width minus one, so the last column of the tile is width - 1.
  EXPECT_EQ(star->geometry().right(), tile.width() - 1);
  QSignalSpy tapped(&tile, &BoxTile::tapped);
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_EQ(tapped.size(), 1);
}

TEST(BottomSheetTest, SitsAtTheBottomOfItsWindowAndShrinksToItsContent) {
  test_support::KitApp app;
  QWidget window;
  window.resize(500, 800);
  test_support::showActive(window);
  BottomSheet sheet(&window, "Export", {new QLabel("PNG"), new QLabel("SVG")});
  sheet.open();
  EXPECT_EQ(sheet.geometry().bottom(), window.geometry().bottom());
  EXPECT_EQ(sheet.width(), window.width());
  EXPECT_LT(sheet.height(), window.height());
}

}  // namespace
}  // namespace quillet
