// The edit toolbar in a real window on an X server, driven from outside by
// xdotool the way a user's mouse drives it.

#include <application/views/chrome/edit_toolbar.h>
#include <application/views/chrome/tests/chrome_test_support.h>
#include <application/views/chrome/tool_slot_button.h>
#include <material_vireo/tests/x11_tests/x11_waits.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace quillet::test_support {
namespace {

class EditToolbarX11Test : public ChromeFixture {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    openTools({penTool("a"), penTool("b"), penTool("c")});
    toolbar = std::make_unique<EditToolbar>(EditToolbar::Sources{.bloc = *bloc, .tools = tools, .host = host},
                                            EditToolbar::Options{});
    toolbar->resize(600, toolbar->height());
    toolbar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar.get(), kX11Wait));
  }
  static void xdotool(QStringList arguments) { ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0); }
  static void moveTo(QWidget* widget, QPoint offset = {}) {
    const QPoint at = widget->mapToGlobal(widget->rect().center() + offset);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
  }
  bool waitSettled(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
          settle();
          return done();
        },
        kX11Wait);
  }
  void dragOnto(ToolSlotButton* from, QWidget* onto) {
    // Off the last click's spot, so the press is no second click of a double click.
    moveTo(from, QPoint(12, 12));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return from->isDragging(); }, kX11Wait));
    moveTo(onto);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  }

  RecordingToolbarHost host{tools};
  std::unique_ptr<EditToolbar> toolbar;
};

TEST_F(EditToolbarX11Test, ClickSelectsDragReordersAndDropOnAddRemoves) {
  moveTo(toolbar->toolButton(1));
  xdotool({QStringLiteral("click"), QStringLiteral("1")});
  ASSERT_TRUE(waitSettled([&] { return host.changed == std::vector<int>{1}; }));
  EXPECT_TRUE(toolbar->toolButton(1)->isChecked());

  // The current tool, held and dragged onto the third cell.
  dragOnto(toolbar->toolButton(1), toolbar->toolButton(2));
  ASSERT_TRUE(waitSettled([&] { return barIds() == QStringList{"a", "c", "b"}; })) << barIds().join(',').toStdString();

  tools.setIndex(0);
  dragOnto(toolbar->toolButton(0), toolbar->addButton());
  ASSERT_TRUE(waitSettled([&] { return barIds() == QStringList{"c", "b"}; })) << barIds().join(',').toStdString();
  EXPECT_EQ(toolbar->toolCount(), 2);
}

}  // namespace
}  // namespace quillet::test_support
