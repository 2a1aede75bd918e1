/*
 * Checks the editing of solid, gradient and image paints, first through the free functions that
 * compute a new paint, then through the field that offers those edits as buttons and sliders. The
 * field reports an edited paint to its owner, and the owner passes it back with setValue; the
 * fixture plays that owner. Importing an image and choosing a colour are replaced by callbacks
 * that answer at once, so a click is complete when it returns.
 */
#include <application/widgets/paint/texture_paint_field.h>
#include <application/widgets/plain_text.h>
#include <application/widgets/tests/widget_test_support.h>

#include <material_vireo/widgets/exact_slider.h>

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Gives each stop an opaque colour numbered by its place in the list, so a test can tell which
// stop a colour came from. For {1, 0} the stop at 1 gets 0xFF000000 and the stop at 0 gets
// 0xFF000001.
List<ElementGradientStop> stopsAt(std::vector<double> offsets) {
  std::vector<ElementGradientStop> stops;
  for (std::size_t i = 0; i < offsets.size(); ++i)
    stops.push_back(ElementGradientStop(offsets[i], SRGBColor(0xFF000000u + std::uint32_t(i))));
  return List<ElementGradientStop>(std::move(stops));
}

std::vector<double> offsetsOf(const List<ElementGradientStop>& stops) {
  std::vector<double> out;
  for (const auto& stop : stops) out.push_back(stop.offset());
  return out;
}

TEST(TexturePaintEditsTest, NewStopsGoIntoTheWidestGapWithTheLastColour) {
  EXPECT_EQ(findNewStopOffset({}), 0.5);
  // One stop leaves no pair to go between, and the new offset is the end of the range.
  EXPECT_EQ(findNewStopOffset(stopsAt({0.3})), 1.0);
  EXPECT_EQ(findNewStopOffset(stopsAt({0, 1})), 0.5);
  EXPECT_EQ(findNewStopOffset(stopsAt({0, 0.5, 1})), 0.25);  // the first of equal gaps
  // Sorted, the offsets are 0, 0.9 and 1. The widest gap is 0.9 wide and its middle is 0.45.
  EXPECT_EQ(findNewStopOffset(stopsAt({1, 0, 0.9})), 0.45);  // sorted first

  const List<ElementGradientStop> unsorted = stopsAt({1, 0});
  const List<ElementGradientStop> added = addStop(unsorted);
  EXPECT_EQ(offsetsOf(added), (std::vector<double>{0, 0.5, 1}));
  // The new stop sits at index 1 after sorting, but its colour is that of the input's index 1, the
  // stop at offset 0. Sorting before picking the colour would take the one from offset 1 instead.
  EXPECT_EQ(added[1].color(), unsorted[1].color());                     // the last stop in list order
  EXPECT_EQ(offsetsOf(addStop({})), (std::vector<double>{0, 0.5, 1}));  // from the default pair
  // The index refers to the list before the edit. Stop 0 moves to 0.8 and the list is sorted
  // again, so the edited stop ends up at index 1.
  EXPECT_EQ(offsetsOf(changeStop(stopsAt({0, 0.5, 1}), 0, ElementGradientStop(0.8))),
            (std::vector<double>{0.5, 0.8, 1}));
  EXPECT_EQ(offsetsOf(removeStop(stopsAt({0, 0.5, 1}), 1)), (std::vector<double>{0, 1}));
  // Halves round up: 12.5 becomes 13, and 0.5 below becomes 1.
  EXPECT_EQ(stopPercentText(0.125), QStringLiteral("13%"));
  EXPECT_EQ(stopPercentText(0.005), QStringLiteral("1%"));
}

TEST(TexturePaintEditsTest, KindChangesStartFromThePaintsColour) {
  const SRGBColor white(0xFFFFFFFFu), black(0xFF000000u);
  const ElementPaint toGradient =
      paintOfKind(SolidElementPaint({.color = SRGBColor(0x80102030u), .blur = 3}), PaintKind::gradient, white);
  const auto gradient = toGradient.as<GradientElementPaint>();
  ASSERT_TRUE(gradient);
  // Blur belongs to every kind of paint and is carried across the change, while the colour becomes
  // the first stop.
  EXPECT_EQ(gradient->blur(), 3);
  EXPECT_EQ(gradient->gradient().stops()[0].color(), SRGBColor(0x80102030u));
  EXPECT_EQ(gradient->gradient().stops()[1].color(), SRGBColor(0x80FFFFFFu));  // white with the same alpha

  // An image has no colour of its own: the page's standing-out colour.
  const ElementPaint solid = paintOfKind(ImageElementPaint({.source = "a.png"}), PaintKind::solid, white);
  EXPECT_EQ(solid.as<SolidElementPaint>()->color(), white);
  const ElementPaint image = paintOfKind(solid, PaintKind::image, black);
  EXPECT_EQ(image.as<ImageElementPaint>()->scale(), 0.25);
  // Black was passed as the page's colour, so a white tint shows that it was not used here.
  EXPECT_EQ(image.as<ImageElementPaint>()->tint(), white);
  // Asking for the kind a paint already has returns it unchanged, with its source, scale and tint.
  EXPECT_EQ(paintOfKind(image, PaintKind::image, black), image);

  // Switching the gradient's kind gives the default of the other each time.
  const ElementGradient custom = LinearElementGradient({.start = QPointF(0.2, 0.3), .stops = stopsAt({0, 0.4, 1})});
  // The custom start and stops are dropped here, and going back to linear below does not restore
  // them.
  const ElementGradient radial = gradientOfKind(custom, GradientKind::radial);
  EXPECT_EQ(radial, ElementGradient(RadialElementGradient()));
  EXPECT_EQ(gradientOfKind(radial, GradientKind::linear), ElementGradient(LinearElementGradient()));

  // A colour keeps the old alpha; image tints too.
  EXPECT_EQ(paintWithColor(SolidElementPaint({.color = SRGBColor(0x40000000u)}), SRGBColor(0xFF00FF00u))
                .as<SolidElementPaint>()
                ->color(),
            SRGBColor(0x4000FF00u));
  // The alpha 0x20 comes from the old tint and the rest from the new colour, which gives
  // 0x20112233.
  EXPECT_EQ(paintWithColor(ImageElementPaint({.source = "", .tint = SRGBColor(0x20FFFFFFu)}), SRGBColor(0xFF112233u))
                .as<ImageElementPaint>()
                ->tint(),
            SRGBColor(0x20112233u));
}

// Stands in for the field's owner and services. Reported paints pile up in `reported`, and palette
// calls leave their starting colour in `paletteOpenedWith`. The field is optional because make()
// builds it, once the test has chosen a paint.
struct PaintFieldFixture {
  test_support::WidgetApp app;
  std::vector<ElementPaint> reported;
  std::optional<TexturePaintField> field;
  QString importedPath = QStringLiteral("QLET/textures/abc.png");
  std::vector<SRGBColor> paletteOpenedWith;
  SRGBColor paletteAnswer{0xFF00FF00u};
  void make(ElementPaint paint, SRGBColor pageColor = SRGBColor(0xFF000000u)) {
    TexturePaintFieldContext context;
    // Captured by value: the parameter is gone when make() returns, but the field may ask for the
    // colour later.
    context.defaultColor = [pageColor] { return pageColor; };
    context.importTexture = [this](PaintKind, QWidget*, std::function<void(QString)> done) { done(importedPath); };
    context.paletteChooser = [this](QWidget*, SRGBColor initial, std::function<void(SRGBColor)> chosen) {
      paletteOpenedWith.push_back(initial);
      chosen(paletteAnswer);
    };
    // A second make() destroys the earlier field and builds a new one. `reported` is not cleared,
    // so after that only its last entry belongs to the new field.
    field.emplace(
        std::move(paint), QStringLiteral("Fill"), [this](ElementPaint p) { reported.push_back(p); }, context);
    field->resize(600, 800);
    field->show();
  }
  // Returns null for an unknown name and the first match for a shared one such as "stopHeader".
  // Look widgets up again after confirm() instead of keeping pointers, since showing a new value
  // may replace them.
  template <class W>
  W* child(const char* name) {
    return field->findChild<W*>(QString::fromLatin1(name));
  }
  // The owner stores what was reported and shows it again.
  void confirm() { field->setValue(reported.back()); }
};

TEST(TexturePaintFieldTest, TheFieldEditsWhatItShows) {
  PaintFieldFixture f;
  f.make(SolidElementPaint({.color = SRGBColor(0xFF000000u), .blur = 1}));
  auto* gradient = f.child<QPushButton>("kind_gradient");
  ASSERT_TRUE(gradient);
  EXPECT_TRUE(f.child<QPushButton>("kind_solid")->isChecked());
  gradient->click();
  ASSERT_EQ(f.reported.size(), 1u);
  ASSERT_TRUE(f.reported.back().is<GradientElementPaint>());
  // The click produced a report; passing it back is what the owner does before the next edit
  // builds on it.
  f.confirm();
  EXPECT_TRUE(f.child<QPushButton>("kind_gradient")->isChecked());
  // Two stops: no remove buttons; one added makes three, each removable.
  EXPECT_TRUE(f.field->findChildren<QToolButton*>(QStringLiteral("removeStop")).isEmpty());
  f.child<QPushButton>("addStop")->click();
  f.confirm();
  EXPECT_EQ(f.field->findChildren<QToolButton*>(QStringLiteral("removeStop")).size(), 3);
  // The default stops are at 0 and 1, so the added one lands at 0.5 and is listed second, numbered
  // from 1.
  EXPECT_EQ(f.field->findChildren<QToolButton*>(QStringLiteral("stopHeader"))[1]->text(),
            QStringLiteral("Stop 2  50%"));
  // The first stop resets its offset to 0, the others to 1.
  auto offsets = f.field->findChildren<ExactSlider*>(QStringLiteral("offsetSlider"));
  ASSERT_EQ(offsets.size(), 3);
  offsets[0]->resetButton()->click();
  EXPECT_EQ(offsetsOf(f.reported.back().as<GradientElementPaint>()->gradient().stops()),
            (std::vector<double>{0, 0.5, 1}));
  offsets = f.field->findChildren<ExactSlider*>(QStringLiteral("offsetSlider"));
  // The middle stop goes from 0.5 to 1 and now shares its offset with the last one; equal offsets
  // are allowed.
  offsets[1]->resetButton()->click();
  EXPECT_EQ(offsetsOf(f.reported.back().as<GradientElementPaint>()->gradient().stops()),
            (std::vector<double>{0, 1, 1}));

  // Blur keeps the kind.
  f.child<ExactSlider>("blurSlider")->resetButton()->click();
  // The blur of 1 came from the solid paint this test began with. Resetting it changes that value
  // alone.
  EXPECT_EQ(f.reported.back().blur(), 0);
  EXPECT_TRUE(f.reported.back().is<GradientElementPaint>());
}

TEST(TexturePaintFieldTest, AnImportSetsTheSourceAtAQuarterScale) {
  PaintFieldFixture f;
  f.make(SolidElementPaint({.color = SRGBColor(0x80FF0000u), .blur = 2}));
  f.child<QPushButton>("kind_image")->click();
  f.confirm();
  EXPECT_EQ(f.child<ElidedLabel>("sourceLabel")->fullText(), QStringLiteral("No image selected"));
  f.child<QPushButton>("importButton")->click();
  const auto image = f.reported.back().as<ImageElementPaint>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->source(), f.importedPath);
  EXPECT_EQ(image->scale(), 0.25);
  // The blur was set on the solid paint and has survived both the change of kind and the import.
  EXPECT_EQ(image->blur(), 2);
  f.confirm();
  EXPECT_EQ(f.child<ElidedLabel>("sourceLabel")->fullText(), f.importedPath);
  // The starting scale of 0.25 is separate from the slider's own reset value.
  f.child<ExactSlider>("scaleSlider")->resetButton()->click();  // the slider resets to 1
  EXPECT_EQ(f.reported.back().as<ImageElementPaint>()->scale(), 1);
}

TEST(TexturePaintFieldTest, ColoursComeFromThePaletteAndKeepTheirAlpha) {
  PaintFieldFixture f;
  f.make(SolidElementPaint({.color = SRGBColor(0x80FF0000u)}));
  auto* field = f.field->findChild<ColorField*>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->value(), SRGBColor(0xFFFF0000u));  // shown opaque
  field->choose();
  // The palette is given the opaque colour as well, so the alpha is not part of the choice.
  EXPECT_EQ(f.paletteOpenedWith, std::vector<SRGBColor>{SRGBColor(0xFFFF0000u)});
  ASSERT_EQ(f.reported.size(), 1u);
  // The palette answered 0xFF00FF00; the paint's former alpha 0x80 replaces the FF, giving
  // 0x8000FF00.
  EXPECT_EQ(f.reported.back().as<SolidElementPaint>()->color(), SRGBColor(0x8000FF00u));

  // A gradient stop's colour, the same way.
  f.make(GradientElementPaint({.gradient = LinearElementGradient({.stops = stopsAt({0, 1})})}));
  // This finds the first stop's header, so the edit below lands on stop 0.
  f.child<QToolButton>("stopHeader")->click();
  const QList<ColorField*> stopFields = f.field->findChildren<ColorField*>();
  ASSERT_FALSE(stopFields.isEmpty());
  stopFields.front()->choose();
  // This stop was opaque to begin with, so the palette's colour arrives unchanged.
  EXPECT_EQ(f.reported.back().as<GradientElementPaint>()->gradient().stops()[0].color(), SRGBColor(0xFF00FF00u));
}

}  // namespace
}  // namespace quillet
