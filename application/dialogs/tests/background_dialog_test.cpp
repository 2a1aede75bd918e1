// The background dialog over a real bloc: its copy of the page's list, the
// one event of Save, and the texture editor it shows for a pattern.

#include <application/bloc/tests/bloc_test_support.h>
#include <application/dialogs/background/background_dialog.h>
#include <application/dialogs/texture_view.h>
#include <application/renderers/tests/render_test_support.h>

#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/number_input.h>
#include <material_vireo/widgets/offset_list_tile.h>

#include <QApplication>
#include <QBuffer>
#include <QFocusEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Enters text as a user leaving the field would. setText() alone does not finish an edit, but
// losing the focus does. sendEvent() delivers at once, so the caller can check the outcome on its
// next line, and it leaves the event on the stack to its owner.
void type(NumberInput* input, const QString& text) {
  input->lineEdit()->setText(text);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(input->lineEdit(), &out);
}

// Makes a real PNG in memory, so that the size the dialog reports must come from decoding these
// bytes.
QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The height serves as a mark: tests give each texture its own and read the order of the list back
// through heights().
Background textureOf(double height) {
  return TextureBackground({.texture = SurfaceTexture(PatternTexture({.boxHeight = height}))});
}
Background imageOf(QString source) { return ImageBackground({.source = std::move(source), .width = 10, .height = 20}); }

class BackgroundDialogTest : public test_support::BlocFixture {
 protected:
  BackgroundDialogTest() { test_support::ensureGuiApplication(); }
  // Puts one page with one layer and these backgrounds, in this order, into the bloc. The tests
  // call it before dialog(), which dereferences the bloc.
  void openWith(std::vector<Background> backgrounds) {
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")},
                                 .backgrounds = List<Background>(std::move(backgrounds))})}});
  }
  std::unique_ptr<BackgroundDialog> dialog(BackgroundDialogOptions options = {}) {
    return std::make_unique<BackgroundDialog>(&window, *bloc, std::move(options));
  }
  // Maps each background to its box height, with -1 for one that is not a texture. The placeholder
  // keeps the indices aligned: for an image followed by a texture of 40 the result is {-1, 40}.
  static std::vector<double> heights(const std::vector<Background>& list) {
    std::vector<double> out;
    for (const Background& b : list)
      out.push_back(b.as<TextureBackground>() ? b.as<TextureBackground>()->texture().pattern().boxHeight() : -1);
    return out;
  }
  QWidget window;
};

TEST_F(BackgroundDialogTest, APageWithoutBackgroundsOpensOnTheAddTabAndSavesAnEmptyList) {
  openWith({});
  auto d = dialog();
  // With no backgrounds the add tab is the only tab, so it has index 0 and there is nothing to
  // delete or move.
  EXPECT_EQ(d->currentIndex(), 0);
  EXPECT_EQ(d->tabs()->count(), 1);
  for (QToolButton* button : {d->deleteButton(), d->moveLeftButton(), d->moveRightButton()})
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  // The same template twice is two backgrounds, each selected as it comes.
  const auto cards = d->findChildren<QToolButton*>(QStringLiteral("backgroundTemplate"));
  // Checked before cards[2] is used, since an index past the end would be invalid.
  ASSERT_EQ(cards.size(), 7);
  cards[2]->click();
  EXPECT_EQ(d->currentIndex(), 0);
  // The first background took index 0 and pushed the add tab to 1, so this goes back to the
  // templates. They are looked up again rather than trusting that the earlier pointers outlived
  // the change of tabs.
  d->setCurrentIndex(1);
  d->findChildren<QToolButton*>(QStringLiteral("backgroundTemplate"))[2]->click();
  EXPECT_EQ(d->backgrounds().size(), 2u);
  EXPECT_EQ(d->currentIndex(), 1) << "the new tab, just before the add tab";
  EXPECT_EQ(d->tabs()->count(), 3);

  // A second dialog starts from the page, not from the two backgrounds that the first one holds
  // unsaved. Saving its unchanged empty list still counts as one undo step.
  auto empty = dialog();
  empty->findChild<QPushButton*>(QStringLiteral("save"))->click();
  settle();
  EXPECT_EQ(bloc->undoCount(), 1u);
  EXPECT_TRUE(page().backgrounds().empty());
}

TEST_F(BackgroundDialogTest, DeletingAndMovingFollowTheCurrentTab) {
  openWith({textureOf(1), textureOf(2), textureOf(3)});
  auto d = dialog();
  EXPECT_FALSE(d->moveLeftButton()->isEnabled());
  // From {1, 2, 3} with the first tab current, the swap gives {2, 1, 3} and the selection moves
  // along to index 1.
  d->moveRight();
  EXPECT_EQ(heights(d->backgrounds()), (std::vector<double>{2, 1, 3}));
  EXPECT_EQ(d->currentIndex(), 1);
  // Index 2 is the last background. The add tab sits behind it at 3 and is no place to move to, so
  // moving right is off.
  d->setCurrentIndex(2);
  EXPECT_FALSE(d->moveRightButton()->isEnabled());
  // {2, 1, 3} becomes {2, 3, 1}, and the moved background is now current at index 1, which is what
  // the next delete acts on.
  d->moveLeft();
  EXPECT_EQ(heights(d->backgrounds()), (std::vector<double>{2, 3, 1}));
  d->deleteCurrent();  // the middle one: the one before it is current
  EXPECT_EQ(heights(d->backgrounds()), (std::vector<double>{2, 1}));
  EXPECT_EQ(d->currentIndex(), 0);
  d->deleteCurrent();  // the first: the new first one
  EXPECT_EQ(d->currentIndex(), 0);
  d->deleteCurrent();  // the last one: the add tab
  EXPECT_TRUE(d->backgrounds().empty());
  EXPECT_EQ(d->currentIndex(), 0);
  EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("backgroundAddPage")));

  // Cancel after all that leaves the page alone and sends nothing.
  d->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
  // Waits before looking, so that an event sent by mistake would have shown up. The undo count
  // matters beside the list, because a save without changes also counts as a step.
  settle();
  EXPECT_EQ(heights(page().backgrounds().vec()), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(bloc->undoCount(), 0u);
}

TEST_F(BackgroundDialogTest, AScaleOfZeroOrBelowIsRefusedAndSaveIsOneUndoStep) {
  // The image comes first, so its tab is current on opening and the scale tile can be found
  // without changing tabs.
  openWith({imageOf("data:a"), textureOf(40)});
  auto d = dialog();
  auto* tile = d->findChild<OffsetListTile*>(QStringLiteral("backgroundScale"));
  ASSERT_TRUE(tile);
  // Each refused entry leaves the stored scale at 1, shows the error and puts the kept value back
  // into the field.
  for (const QString& bad : {QStringLiteral("0"), QStringLiteral("-2")}) {
    type(tile->xField(), bad);
    EXPECT_EQ(d->backgrounds()[0].as<ImageBackground>()->scaleX(), 1) << bad.toStdString();
    EXPECT_TRUE(d->scaleError()->isVisibleTo(d.get()));
    EXPECT_EQ(tile->value(), QPointF(1, 1)) << "the field shows the kept scale";
  }
  // A comma is taken as the decimal sign, so this is 2.5. A valid entry also takes the error away,
  // and the picture's source survives the change.
  type(tile->yField(), QStringLiteral("2,5"));
  const ImageBackground& image = *d->backgrounds()[0].as<ImageBackground>();
  EXPECT_EQ(image.scaleY(), 2.5);
  EXPECT_EQ(image.source(), "data:a");
  EXPECT_FALSE(d->scaleError()->isVisibleTo(d.get()));

  // The texture's editor replaces the background, keeping its kind.
  d->setCurrentIndex(1);
  auto* view = d->findChild<TextureView*>();
  ASSERT_TRUE(view);
  // The second slider of group 2 edits the box height, as the next check shows by reading 60 in
  // place of 40.
  type(view->sliders(2)[1]->field(), QStringLiteral("60"));
  EXPECT_EQ(heights(d->backgrounds())[1], 60);

  d->save();
  settle();
  // The scale and the texture were both edited, yet the page gets them in one step.
  EXPECT_EQ(bloc->undoCount(), 1u);
  ASSERT_EQ(page().backgrounds().size(), 2u);
  EXPECT_EQ(page().backgrounds()[0].as<ImageBackground>()->scaleY(), 2.5);
  EXPECT_EQ(heights(page().backgrounds().vec())[1], 60);
}

TEST_F(BackgroundDialogTest, APickedPictureIsSizedByItsFrameAndAnUnreadableOneAddsNothing) {
  // The second argument says whether the bytes are SVG. The result is empty when they cannot be
  // read as that kind.
  const auto image = BackgroundDialog::pictureBackground(pngOf(30, 12), false);
  ASSERT_TRUE(image && image->as<ImageBackground>());
  EXPECT_EQ(image->as<ImageBackground>()->width(), 30);
  EXPECT_EQ(image->as<ImageBackground>()->height(), 12);
  EXPECT_TRUE(image->as<ImageBackground>()->source().startsWith("data:application/octet-stream;base64,"));
  // The SVG has no width or height attribute, so the 40 has to come from its viewBox.
  const auto svg = BackgroundDialog::pictureBackground(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 25"><rect width="40" height="25"/></svg>)", true);
  ASSERT_TRUE(svg && svg->as<SvgBackground>());
  EXPECT_EQ(svg->as<SvgBackground>()->width(), 40);
  EXPECT_FALSE(BackgroundDialog::pictureBackground("not an image", false));
  EXPECT_FALSE(BackgroundDialog::pictureBackground("<svg", true));

  openWith({});
  std::optional<QByteArray> answer = QByteArray("not an image");
  // The picker reads `answer` by reference at each call, so assigning to it later changes what the
  // next pick returns. It is declared before the dialog and therefore outlives it.
  auto d = dialog({.pickFile = [&answer](bool) -> QCoro::Task<std::optional<QByteArray>> { co_return answer; }});
  // An unreadable pick ends without a new background and leaves the dialog usable, as the second
  // pick shows by adding one.
  QCoro::waitFor(d->addPicked(false));
  EXPECT_TRUE(d->backgrounds().empty());
  answer = pngOf(4, 4);
  QCoro::waitFor(d->addPicked(false));
  EXPECT_EQ(d->backgrounds().size(), 1u);
}

TEST(TextureView, EnteredValuesAreHeldToWhatThePainterCanDraw) {
  test_support::ensureGuiApplication();
  // Collects each texture the view reports; the last one is the current state.
  std::vector<PatternTexture> reported;
  TextureView view(PatternTexture({.boxXColor = SRGBColor(0x80112233u)}),
                   {.onChanged = [&](const PatternTexture& t) { reported.push_back(t); }});
  // The sliders are picked by position within group 1: alpha at 0, width at 1, count at 2 and
  // stroke at 4. Reordering them in the view would silently point these names at other fields.
  ExactSlider* xAlpha = view.sliders(1)[0];
  ExactSlider* width = view.sliders(1)[1];
  ExactSlider* xCount = view.sliders(1)[2];
  ExactSlider* xStroke = view.sliders(1)[4];
  // Each row carries its own reader, because the fields differ in type and are compared as double.
  // Counts are rounded and held to 0 to 20, so 7.6 gives 8 and 1000000 gives 20. Strokes are held
  // to 0.1 to 50. Alpha is cut off instead of rounded, so 127.9 gives 127, and it stops at 255.
  const struct {
    ExactSlider* slider;
    const char* typed;
    std::function<double(const PatternTexture&)> read;
    double stored;
  } cases[] = {
      {xCount, "7.6", [](const PatternTexture& t) { return double(t.boxXCount()); }, 8},
      {xCount, "1000000", [](const PatternTexture& t) { return double(t.boxXCount()); }, 20},
      {xCount, "-3", [](const PatternTexture& t) { return double(t.boxXCount()); }, 0},
      {xStroke, "0", [](const PatternTexture& t) { return t.boxXStroke(); }, 0.1},
      {xStroke, "5000", [](const PatternTexture& t) { return t.boxXStroke(); }, 50},
      {width, "750", [](const PatternTexture& t) { return t.boxWidth(); }, 750},
      {xAlpha, "127.9", [](const PatternTexture& t) { return double(t.boxXColor().a()); }, 127},
      {xAlpha, "300", [](const PatternTexture& t) { return double(t.boxXColor().a()); }, 255},
  };
  // All rows run in order on the same view. `reported` is not cleared between them, but a missed
  // report would still be noticed: after 8, for example, the next row expects 20.
  for (const auto& c : cases) {
    type(c.slider->field(), QString::fromLatin1(c.typed));
    ASSERT_FALSE(reported.empty()) << c.typed;
    EXPECT_EQ(c.read(reported.back()), c.stored) << c.typed;
  }
  // An alpha change keeps the colour's channels.
  EXPECT_EQ(reported.back().boxXColor().value() & 0xFFFFFFu, 0x112233u);
  // The reset button reports its value like any change.
  xStroke->resetButton()->click();
  // The last stroke row left 50, so reading 0.5 shows that the reset both changed the value and
  // reported it.
  EXPECT_EQ(reported.back().boxXStroke(), 0.5);
}

}  // namespace
}  // namespace quillet
