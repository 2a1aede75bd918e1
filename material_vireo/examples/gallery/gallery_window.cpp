/*
 * Builds a gallery of widgets four times, in light, dark and the two high contrast themes, and
 * sets the columns side by side in a scroll area. The window first creates the manager and the
 * cubit that all four title bars share. Each theme then goes through the column builder, which
 * makes its widgets and hands them to rows or directly to the column's layout. The finished
 * content is kept apart from the scroll area around it, so a picture can be taken of the whole
 * content.
 */
#include "gallery_window.h"

#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/box_tile.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/header.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/menu_button.h>
#include <material_vireo/widgets/number_input.h>
#include <material_vireo/widgets/offset_list_tile.h>
#include <material_vireo/widgets/theme_box.h>
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>
#include <material_vireo/window/window_title_bar.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int columnWidth = 520;

// The four themes share these two key colours and differ only in the scheme derived from them;
// everything else stays as in the fallback theme.
VireoTheme themeOf(bool dark, bool highContrast) {
  const KeyColors keys{.primary = QColor(0xC4, 0x84, 0x0D), .secondary = QColor(0x7B, 0x8F, 0x96)};
  VireoTheme theme = VireoTheme::fallback();
  theme.scheme = buildColorScheme(keys, dark, highContrast);
  return theme;
}

// Lays the widgets out from left to right and becomes their parent, also of those created with the
// column as parent, so callers may pass widgets without one. The stretch at the end takes the
// spare width and keeps them at the left.
QWidget* row(QWidget* parent, QList<QWidget*> widgets) {
  auto* w = new QWidget(parent);
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(16, 4, 16, 4);
  layout->setSpacing(8);
  for (QWidget* child : widgets) {
    child->setParent(w);
    layout->addWidget(child);
  }
  layout->addStretch(1);
  return w;
}

// The returned column is a child of `window`. The manager and the cubit are taken by reference and
// shared with the other columns, so they must exist before the first column is built.
QWidget* themedColumn(const QString& name, const VireoTheme& theme, WindowManager& manager, WindowCubit& cubit,
                      QWidget* window) {
  auto* column = new QWidget(window);
  VireoTheme::apply(column, theme);
  column->setFixedWidth(columnWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 16);
  layout->setSpacing(6);
  // Refers into the caller's theme, which is a temporary that ends soon after this function
  // returns. A callback added here has to copy the colours it needs.
  const ColorScheme& s = theme.scheme;

  auto* search = new QToolButton;
  search->setAutoRaise(true);
  search->setIcon(KitIcons::icon(KitIcons::Glyph::palette, s.onSurfaceVariant));
  layout->addWidget(new WindowTitleBar(manager, cubit, {.title = name, .actions = {search}}, false, column));
  layout->addWidget(new Header(QStringLiteral("Header"), nullptr, {}, true, 56, column));

  auto* tabs = new QTabBar(column);
  tabs->addTab(QStringLiteral("Pens"));
  tabs->addTab(QStringLiteral("Shapes"));
  tabs->addTab(QStringLiteral("Text"));
  tabs->setExpanding(false);
  layout->addWidget(tabs);

  auto* filled = new QPushButton(QStringLiteral("Filled"));
  // The buttons differ only in this dynamic property, the flat flag and the enabled state; the one
  // labelled Tonal is a QPushButton with none of them set.
  filled->setProperty("vireoVariant", QStringLiteral("filled"));
  auto* outlined = new QPushButton(QStringLiteral("Outlined"));
  outlined->setProperty("vireoVariant", QStringLiteral("outlined"));
  auto* text = new QPushButton(QStringLiteral("Text"));
  text->setFlat(true);
  auto* disabled = new QPushButton(QStringLiteral("Disabled"));
  disabled->setEnabled(false);
  layout->addWidget(row(column, {filled, new QPushButton(QStringLiteral("Tonal")), outlined, text, disabled}));

  auto* check = new QCheckBox(QStringLiteral("Check"));
  check->setChecked(true);
  auto* toggle = new QCheckBox(QStringLiteral("Switch"));
  // A switch is an ordinary QCheckBox marked with this property, so checked state and signals work
  // as for a check box.
  toggle->setProperty("vireoSwitch", true);
  toggle->setChecked(true);
  auto* off = new QCheckBox;
  off->setProperty("vireoSwitch", true);
  auto* radio = new QRadioButton(QStringLiteral("Radio"));
  radio->setChecked(true);
  auto* menu = new QMenu(column);
  menu->addAction(QStringLiteral("Rename"));
  layout->addWidget(row(column, {check, toggle, off, radio,
                                 new MenuButton(menu, {}, QStringLiteral("More"), true, false, nullptr, column)}));

  auto* field = new QLineEdit;
  field->setPlaceholderText(QStringLiteral("Text field"));
  auto* steps = new NumberInput(4, {.min = 0, .max = 10, .showStepButtons = true}, column);
  steps->setFixedWidth(140);
  auto* invalid =
      new NumberInput(0, {.min = 0, .max = 10, .errorText = QStringLiteral("0 to 10"), .clamp = true}, column);
  // 12 lies above the maximum of 10, the case the error text is about, while the input before it
  // holds 4, inside the same range.
  invalid->setValue(12);
  invalid->setFixedWidth(90);
  layout->addWidget(row(column, {field, steps, invalid}));

  layout->addWidget(new ExactSlider(0.6,
                                    {.label = QStringLiteral("px"),
                                     .header = QStringLiteral("Stroke width"),
                                     .min = 0,
                                     .max = 1,
                                     .defaultValue = 0.5,
                                     .contentPadding = QMargins(16, 0, 16, 0)},
                                    column));
  // Leaves out the label and the default value of the slider above and sets a subtitle and
  // fraction digits instead, so the two cover different options.
  auto* narrow = new ExactSlider(40,
                                 {.fractionDigits = 0,
                                  .header = QStringLiteral("Zoom step"),
                                  .subtitle = QStringLiteral("Per wheel notch"),
                                  .min = 0,
                                  .max = 100,
                                  .contentPadding = QMargins(16, 0, 16, 0)},
                                 column);
  layout->addWidget(narrow);
  // 192 is 0xC0, the red channel of the colour 0xFFC00000 passed before it; change the two
  // together.
  layout->addWidget(
      ExactSlider::srgb(SRGBColor(0xFFFF0000), QStringLiteral("Red"), SRGBColor(0xFFC00000), 192, column,
                        QMargins(16, 0, 16, 0)));
  layout->addWidget(new OffsetListTile({12.5, 3}, {.title = QStringLiteral("Position"), .trimZeros = true}, column));
  layout->addWidget(new AdvancedSwitchListTile(KitIcons::icon(KitIcons::Glyph::pin, s.onSurfaceVariant),
                                               QStringLiteral("Keep on top"), QStringLiteral("Over every window"),
                                               QStringLiteral("On"), true, column));

  QList<QWidget*> swatches{new ThemeBox(s)};
  // Every pair has to deduce to the same type, here unsigned int and bool, or the braced list
  // cannot be looped over. Black comes last because it equals the surface of the high contrast
  // dark column, the hardest case for a swatch to stand out.
  for (const auto& [rgb, selected] : {std::pair{0xFFE53935u, true}, std::pair{0xFF43A047u, false},
                                      std::pair{0xFF1E88E5u, false}, std::pair{0xFF000000u, false}}) {
    swatches << ColorButton::srgb(SRGBColor(rgb), selected, 32);
  }
  layout->addWidget(row(column, swatches));
  auto* tile = new BoxTile(QStringLiteral("Notebook"), KitIcons::icon(KitIcons::Glyph::copy, s.onSurfaceVariant, 32),
                           96, QStringLiteral("Local"));
  tile->setSelected(true);
  layout->addWidget(row(
      column,
      {tile, new BoxTile(QStringLiteral("Sketch"), KitIcons::icon(KitIcons::Glyph::paste, s.onSurfaceVariant, 32), 96),
       horizontalTab(KitIcons::icon(KitIcons::Glyph::palette, s.primary), QStringLiteral("Tab"))}));

  // Dialogs are shown embedded, as their windows would look.
  // The picker takes the form it has on a screen as wide as the column.
  QWidget narrowScreen;
  VireoTheme::apply(&narrowScreen, theme);
  narrowScreen.resize(columnWidth, 900);
  auto* picker = new ColorPicker(
      &narrowScreen, {.suggestions = {SRGBColor(0xFFE53935), SRGBColor(0xFF43A047)}, .value = SRGBColor(0xFF3F7FBF)});
  // Must happen before the function ends: a picker still parented to the local widget would be
  // deleted with it. Qt::Widget drops the dialog's window flag, so it is laid out in the column
  // instead of opening as a window.
  picker->setParent(column, Qt::Widget);
  picker->setFixedHeight(1180);  // its whole compact form, no inner scrolling
  layout->addWidget(picker);
  auto* nameDialog = new NameDialog(column, {.value = QStringLiteral("Page 1")});
  // A QDialog stays a window of its own even with a parent, until its flags are reset like this.
  nameDialog->setWindowFlags(Qt::Widget);
  layout->addWidget(nameDialog);
  // The columns share the height of the tallest one; the stretch takes what is left over, so the
  // widgets of a shorter column stay at the top.
  layout->addStretch(1);
  return column;
}

}  // namespace

GalleryWindow::GalleryWindow() {
  setWindowTitle(QStringLiteral("Quillet widget gallery"));
  resize(1600, 1000);
  // The cubit is built on the manager, and the columns below receive both, so this order has to
  // stay.
  manager_ = std::make_unique<WindowManager>(this);
  cubit_ = std::make_unique<WindowCubit>(*manager_, false);
  // Taller and wider than a screen: the columns scroll.
  content_ = new QWidget;
  auto* columns = new QHBoxLayout(content_);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  // Four columns of 520 without spacing or margins make the content 2080 wide, more than the
  // window's initial 1600.
  columns->addWidget(themedColumn(QStringLiteral("Light"), themeOf(false, false), *manager_, *cubit_, content_));
  columns->addWidget(themedColumn(QStringLiteral("Dark"), themeOf(true, false), *manager_, *cubit_, content_));
  columns->addWidget(
      themedColumn(QStringLiteral("High contrast light"), themeOf(false, true), *manager_, *cubit_, content_));
  columns->addWidget(
      themedColumn(QStringLiteral("High contrast dark"), themeOf(true, true), *manager_, *cubit_, content_));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the content and, not being set to resize it, gives it the
  // size of its size hint here. The columns therefore have to be in place before this call.
  scroll->setWidget(content_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

// Grabs the content and not the scroll area's viewport, so the scroll position has no effect. The
// image is in device pixels: at a ratio of 2 the 2080 wide content gives 4160 pixels, so a
// reference image has to come from the same ratio.
QImage GalleryWindow::screenshot() const { return content_->grab().toImage(); }

// Defined here because the header only declares WindowManager and WindowCubit, and unique_ptr
// needs the complete types to delete them.
GalleryWindow::~GalleryWindow() = default;

}  // namespace quillet
