// The kit's look, checked on pixels: each case renders a small group of
// widgets in a theme and compares it with a reference image in tests/data/.
// The references were looked at when they were made (scripts/update-references):
// - filled_fields_*: a text field and a number field on the surface, each a
//   filled container with rounded top corners and a visible active indicator
//   along its lower edge (a line in the content colour, red under the error
//   field), then a divider: one thin line in the outline-variant colour;
// - slider_rows_light: three exact-slider rows (the middle one with a
//   subtitle under its header) whose number fields start at the same x,
//   every header 16 px in from the left;
// - swatches_*: a black and a white swatch and the colour wheel's brightness
//   bar; the swatch and the bar end that match the surface carry an outline,
//   on pure black (high-contrast dark) and on pure white (high-contrast light);
// - dialog_*: the name dialog as a preview: the high surface container with
//   corners rounded 28 and a shadow round it, title, field and actions inside.
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/color_wheel_picker.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/number_input.h>

#include "kit_test_support.h"

#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <functional>

namespace quillet {
namespace {

VireoTheme themeOf(bool dark, bool highContrast) {
  VireoTheme theme = VireoTheme::fallback();
  theme.scheme = buildColorScheme({.primary = QColor(0xC4, 0x84, 0x0D), .secondary = QColor(0x7B, 0x8F, 0x96)},
                                  dark, highContrast);
  return theme;
}

// The fraction of pixels that differ by more than a little in any channel;
// the render goes to QUILLET_RENDERED_DIR (or beside the test on a mismatch).
double differenceFromReference(const QImage& rendered, const QString& name) {
  const QString path = QStringLiteral(QUILLET_MATERIAL_VIREO_SOURCE_DIR "/tests/data/") + name;
  const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
  const QImage actual = rendered.convertToFormat(QImage::Format_ARGB32);
  qint64 differing = actual.size() == expected.size() ? 0 : qint64(actual.width()) * actual.height();
  for (int y = 0; differing == 0 && y < actual.height() && actual.size() == expected.size(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
      if (std::abs(qRed(a) - qRed(e)) > 24 || std::abs(qGreen(a) - qGreen(e)) > 24 ||
          std::abs(qBlue(a) - qBlue(e)) > 24)
        ++differing;
    }
  }
  const QByteArray wanted = qgetenv("QUILLET_RENDERED_DIR");
  if (!wanted.isEmpty() || differing > 0) {
    const QString folder = wanted.isEmpty() ? QDir::currentPath() + QStringLiteral("/rendered")
                                            : QString::fromLocal8Bit(wanted);
    QDir().mkpath(folder);
    actual.save(folder + QLatin1Char('/') + name);
    if (differing > 0) std::fprintf(stderr, "%s differs; rendered into %s\n", qPrintable(name), qPrintable(folder));
  }
  return double(differing) / std::max<qint64>(1, qint64(actual.width()) * actual.height());
}

QWidget* fields(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(16, 16, 16, 16);
  auto* text = new QLineEdit(w);
  text->setText(QStringLiteral("Text"));
  row->addWidget(text);
  auto* number = new NumberInput(4, {.min = 0, .max = 10}, w);
  number->setFixedWidth(80);
  row->addWidget(number);
  auto* invalid = new NumberInput(0, {.min = 0, .max = 10, .errorText = QStringLiteral("0 to 10"), .clamp = true}, w);
  invalid->setValue(12);
  invalid->setFixedWidth(80);
  row->addWidget(invalid);
  auto* divider = new QFrame(w);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedSize(8, 24);
  row->addWidget(divider);
  return w;
}

QWidget* sliderRows(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 8, 0, 8);
  const QMargins padding(16, 0, 16, 0);
  column->addWidget(new ExactSlider(
      0.6, {.label = QStringLiteral("px"), .header = QStringLiteral("Width"), .defaultValue = 0.5, .contentPadding = padding},
      w));
  column->addWidget(new ExactSlider(
      40,
      {.fractionDigits = 0, .header = QStringLiteral("Step"), .subtitle = QStringLiteral("Per notch"), .max = 100,
       .contentPadding = padding},
      w));
  column->addWidget(ExactSlider::srgb(SRGBColor(0xFFFF0000), QStringLiteral("Red"), SRGBColor(0xFFC00000), 192, w,
                                      padding));
  return w;
}

QWidget* swatches(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(8, 8, 8, 8);
  auto* row = new QHBoxLayout;
  row->addWidget(ColorButton::srgb(SRGBColor(0xFF000000), false, 32, w));
  row->addWidget(ColorButton::srgb(SRGBColor(0xFFFFFFFF), false, 32, w));
  row->addStretch(1);
  column->addLayout(row);
  // Value 0.5, so both ends of the bar are free of the marker.
  auto* wheel = new ColorWheelPicker(SRGBColor(0xFF808080), w);
  wheel->setFixedSize(160, 216);
  column->addWidget(wheel);
  return w;
}

QWidget* dialog(QWidget* parent) {
  auto* name = new NameDialog(parent, {.value = QStringLiteral("Page 1")});
  name->setWindowFlags(Qt::Widget);
  return name;
}

struct LookCase {
  const char* name;
  bool dark, highContrast;
  std::function<QWidget*(QWidget*)> build;
  QSize size;
};

TEST(KitLookTest, ReferenceImagesOfFieldsRowsSwatchesAndDialogs) {
  test_support::KitApp app;
  const QSize fieldSize(370, 88), rowSize(520, 170), swatchSize(180, 280), dialogSize(400, 220);
  const LookCase cases[] = {
      {"filled_fields_light.png", false, false, fields, fieldSize},
      {"filled_fields_dark.png", true, false, fields, fieldSize},
      {"slider_rows_light.png", false, false, sliderRows, rowSize},
      {"swatches_high_contrast_dark.png", true, true, swatches, swatchSize},
      {"swatches_high_contrast_light.png", false, true, swatches, swatchSize},
      {"dialog_light.png", false, false, dialog, dialogSize},
      {"dialog_high_contrast_dark.png", true, true, dialog, dialogSize},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    VireoTheme::apply(&window, themeOf(c.dark, c.highContrast));
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.build(&window));
    // The focus rests on the window itself: no field shows its focused look.
    window.setFocusPolicy(Qt::StrongFocus);
    // ...and the pointer is away from it: nothing shows its hover look.
    QCursor::setPos(-1000, -1000);
    window.resize(c.size);
    window.show();
    window.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_LE(differenceFromReference(window.grab().toImage(), QString::fromLatin1(c.name)), 0.002);
  }
}

TEST(KitLookTest, FieldsOfWideSliderRowsLineUp) {
  test_support::KitApp app;
  QWidget window;
  auto* rows = sliderRows(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rows);
  window.resize(520, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QList<ExactSlider*> sliders = rows->findChildren<ExactSlider*>();
  ASSERT_EQ(sliders.size(), 3);
  for (ExactSlider* slider : sliders) {
    ASSERT_EQ(slider->arrangement(), ExactSlider::Arrangement::wide);
    // The header box (180) and 16 after it, inside the 16 of padding.
    EXPECT_EQ(slider->field()->mapTo(&window, QPoint()).x(), 16 + 180 + 16);
    EXPECT_EQ(slider->field()->width(), 80);
  }
}

TEST(KitLookTest, WindowedDialogDrawsItsOwnRoundedSurfaceOverAScrim) {
  test_support::KitApp app;
  QWidget window;
  window.resize(900, 700);
  test_support::showActive(window);
  NameDialog dialog(&window, {});
  dialog.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  // The corners are cut away, the middle of each edge is kept.
  const QRegion mask = dialog.mask();
  EXPECT_FALSE(mask.contains(QPoint(2, 2)));
  EXPECT_FALSE(mask.contains(QPoint(dialog.width() - 3, dialog.height() - 3)));
  EXPECT_TRUE(mask.contains(QPoint(dialog.width() / 2, 1)));
  auto* scrim = window.findChild<QWidget*>(QStringLiteral("vireoScrim"));
  ASSERT_TRUE(scrim);
  EXPECT_TRUE(scrim->isVisible());
  EXPECT_EQ(scrim->geometry(), window.rect());
  dialog.reject();
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("vireoScrim")));

  // Deleted while shown, it takes the scrim along too.
  auto* shown = new NameDialog(&window, {});
  shown->open();
  ASSERT_TRUE(window.findChild<QWidget*>(QStringLiteral("vireoScrim")));
  delete shown;
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("vireoScrim")));
}

int colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A push button's label colour as drawn: its strongest pixel, the one
// farthest from the button's container (or the surface around a flat one).
QColor labelColourOf(const VireoTheme& theme, const std::function<void(QPushButton&)>& configure) {
  QWidget window;
  VireoTheme::apply(&window, theme);
  auto* button = new QPushButton(QStringLiteral("WWWWWW"), &window);
  configure(*button);
  button->resize(160, 40);
  QCursor::setPos(-1000, -1000);
  window.resize(160, 40);
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage image = button->grab().toImage();
  const QColor container = image.pixelColor(3, image.height() / 2);
  QColor strongest = container;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (colourDistance(image.pixelColor(x, y), container) > colourDistance(strongest, container))
        strongest = image.pixelColor(x, y);
  return strongest;
}

// A destructive action's label is drawn in the error colours: the error
// colour on a text button, the one over the error container on a tonal one.
TEST(KitLookTest, ADestructiveButtonsLabelWearsTheErrorColour) {
  test_support::KitApp app;
  const VireoTheme theme = themeOf(false, false);
  const auto labelColour = [&](bool destructive, bool flat) {
    return labelColourOf(theme, [&](QPushButton& button) {
      button.setFlat(flat);
      button.setProperty("vireoDestructive", destructive);
    });
  };
  for (const bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "text button" : "tonal button");
    const QColor expected = flat ? theme.scheme.error : theme.scheme.onErrorContainer;
    const int destructive = colourDistance(labelColour(true, flat), expected);
    EXPECT_LT(destructive, 40);
    EXPECT_GT(colourDistance(labelColour(false, flat), expected), destructive + 40);
  }
}

// A flat button that becomes the default one (an auto-default button given
// the focus) draws no container: its label stays in the text colour, never
// the colour meant for a filled container (white on a white surface).
TEST(KitLookTest, AFlatDefaultButtonsLabelShowsOnTheSurface) {
  test_support::KitApp app;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const VireoTheme theme = themeOf(dark, false);
    const QColor label = labelColourOf(theme, [](QPushButton& button) {
      button.setFlat(true);
      button.setDefault(true);
    });
    EXPECT_LT(colourDistance(label, theme.scheme.primary), 40) << "the label in the primary colour";
  }
}

// Headings scale the theme's font, which is sized in pixels; scaling its point
// size (-1) used to leave an invalid font and the heading at body size.
TEST(KitLookTest, ScaledFontKeepsTheUnitItWasSizedIn) {
  QFont pixels;
  pixels.setPixelSize(14);
  EXPECT_EQ(scaledFont(pixels, 1.4).pixelSize(), 20);
  EXPECT_EQ(scaledFont(pixels, 0.01).pixelSize(), 1);
  QFont points;
  points.setPointSizeF(10);
  EXPECT_DOUBLE_EQ(scaledFont(points, 1.5).pointSizeF(), 15);
  EXPECT_EQ(scaledFont(points, 1.5).pixelSize(), -1);
}

}  // namespace
}  // namespace quillet
