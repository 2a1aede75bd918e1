/*
 * A modal dialog edits one colour through a wheel, a hexadecimal field, three tabs of sliders and
 * suggested swatches. Every edit ends in applyColor, which stores the colour with its HSV and HSL
 * forms and calls refreshControls to bring all the controls into line. The HSV and HSL values are
 * state of their own, because a grey or black colour cannot give back the hue the user chose. The
 * constructor has to build all the widgets before it selects a tab or refreshes. OK and the
 * caller's own actions leave through close, which stores the response that ask returns.
 */
#include <material_vireo/dialogs/color_picker.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/see_through_scroll.h>
#include <material_vireo/widgets/color_button.h>
#include <material_vireo/widgets/color_wheel_picker.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/header.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>

#include <vireo_core/color/color_helper.h>

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {

namespace {

// In screen width, not dialog width: 839 gives the single-column layout, 840 the one with two
// columns.
constexpr int compactBreakpoint = 840;

bool compactFor(const QWidget* parent) { return ResponsiveDialog::screenWidth(parent) < compactBreakpoint; }

QSize constraintsFor(const QWidget* parent) {
  if (!compactFor(parent)) return {1000, 1000};
  // The 16 pixels are the two 8-pixel insets of insetFor, so a 400 by 800 screen gives 384 by 784.
  return ResponsiveDialog::screenRect(parent).size() - QSize(16, 16);
}

QMargins insetFor(const QWidget* parent) {
  return compactFor(parent) ? QMargins(8, 8, 8, 8) : QMargins(40, 24, 40, 24);
}

// Hue in degrees, the other two in 0..1. Qt reports a hue of -1 for greys, which becomes 0 here;
// pure blue gives 240, 1, 1.
std::array<double, 3> hsvOf(const QColor& color) {
  const QColor c = color.toHsv();
  return {std::max(0.0, double(c.hsvHueF())) * 360.0, c.hsvSaturationF(), c.valueF()};
}

// The same ranges as hsvOf, but the numbers are not interchangeable: pure red has value 1 and
// lightness 0.5.
std::array<double, 3> hslOf(const QColor& color) {
  const QColor c = color.toHsl();
  return {std::max(0.0, double(c.hslHueF())) * 360.0, c.hslSaturationF(), c.lightnessF()};
}

// 359 is also the end of the hue sliders, so a hue of 359.6 is shown as 359.
double clampHue(double h) { return std::clamp(h, 0.0, 359.0); }
double clampUnit(double v) { return std::clamp(v, 0.0, 1.0); }
// The fraction is cut off, not rounded: 127.9 gives 127.
int clamp8Bit(double v) { return std::clamp(int(v), 0, 255); }

// The area takes ownership of the content and keeps it as wide as its viewport where the content's
// minimum allows, which is why no horizontal scroll bar is offered.
QScrollArea* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  makeSeeThrough(area);
  return area;
}

}  // namespace

// The base class gets an empty widget as its content, and the body below lays the picker out
// inside it. Size and inset are worked out from the parent, because this dialog does not exist yet
// when they are needed.
ColorPicker::ColorPicker(QWidget* parent, ColorPickerOptions options)
    : ResponsiveDialog(
          parent, 0, [](bool) { return new QWidget; }, constraintsFor(parent), insetFor(parent)),
      options_(std::move(options)) {
  compact_ = compactFor(parent);
  setWindowTitle(VireoLocalizations::of(this).color());
  color_ = options_.value.value_or(options_.defaultColor);  // alpha as given until something changes
  hsv_ = hsvOf(ColorHelper::toColor(color_));
  hsl_ = hslOf(ColorHelper::toColor(color_));
  auto* layout = new QVBoxLayout(content());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(build(compact_));
  // Relies on chips_ and tabs_, and the refresh after it on the wheel, swatch, field and all nine
  // sliders, so neither may move above build.
  changeTab(options_.initialTab);
  refreshControls();
  hex_->setText(color_.toHexString({.alpha = false, .leadingHash = false}));
}

// The picker's parts in the order the user sees them: the header, the
// preview beside (or above) the properties, and the button bar.
QWidget* ColorPicker::build(bool compact) {
  const VireoTheme& theme = VireoTheme::of(this);
  const VireoLocalizations& texts = VireoLocalizations::of(this);
  auto* root = new QWidget;
  auto* column = new QVBoxLayout(root);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* leading = new QLabel;
  leading->setPixmap(KitIcons::icon(KitIcons::Glyph::palette, theme.scheme.onSurfaceVariant).pixmap(24, 24));
  column->addWidget(new Header(texts.color(), leading, {}, true, 56, this));
  QWidget* preview = buildPreview(compact);
  QWidget* properties = buildProperties();
  // The stretch gives the sides all the spare height; the header and the button bar keep their
  // own.
  column->addWidget(placeSides(preview, properties, compact), 1);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  column->addLayout(buildButtonBar());
  return root;
}

// The wheel, the swatch, the hexadecimal field and its actions.
QWidget* ColorPicker::buildPreview(bool compact) {
  const VireoTheme& theme = VireoTheme::of(this);
  const VireoLocalizations& texts = VireoLocalizations::of(this);
  const QColor iconColor = theme.scheme.onSecondaryContainer;
  auto* preview = new QWidget;
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  wheel_ = new ColorWheelPicker(color_, preview);
  wheel_->setMaximumWidth(compact ? 260 : 300);
  // Centred, and narrower than its limit when the column is narrow.
  auto* wheelRow = new QHBoxLayout;
  wheelRow->addStretch(1);
  // With 100 parts against 1 on each side, the wheel takes nearly the whole row, about 200 of 204
  // pixels, until it meets its maximum width. What is left beyond that is shared by the two sides
  // and centres it.
  wheelRow->addWidget(wheel_, 100);
  wheelRow->addStretch(1);
  previewLayout->addLayout(wheelRow);
  connect(wheel_, &ColorWheelPicker::picked, this, [this](SRGBColor c) { applyColor(c); });
  swatch_ = new ColorButton(ColorHelper::toColor(color_), false, 48, preview);
  hex_ = new QLineEdit(preview);
  hex_->setPlaceholderText(QStringLiteral("HEX"));
  hex_->setToolTip(QStringLiteral("HEX"));
  auto* hash = new QLabel(QStringLiteral("#"), preview);
  // The text is applied on Enter, not while typing, so a half-typed value leaves the colour alone.
  connect(hex_, &QLineEdit::returnPressed, this, &ColorPicker::submitHex);
  // One table serves both layouts, so an action added here appears as a labelled button when
  // compact and as an icon with a tooltip otherwise.
  struct ActionSpec {
    KitIcons::Glyph glyph;
    QString text;
    const char* name;
    void (ColorPicker::*slot)();
  };
  const ActionSpec actions[] = {{KitIcons::Glyph::reset, texts.reset(), "reset", &ColorPicker::resetColor},
                                {KitIcons::Glyph::copy, KitTexts::copy(), "copy", &ColorPicker::copyHex},
                                {KitIcons::Glyph::paste, KitTexts::paste(), "paste", &ColorPicker::pasteHex}};
  auto* hexRow = new QHBoxLayout;
  hexRow->setContentsMargins(16, 8, 16, 8);
  hexRow->setSpacing(8);
  // A row of their own for the actions only when compact; otherwise they
  // sit in the hexadecimal field's row.
  QHBoxLayout* actionRow = compact ? new QHBoxLayout : hexRow;
  actionRow->setSpacing(8);
  if (compact) {
    auto* swatchRow = new QHBoxLayout;
    swatchRow->addWidget(swatch_, 0, Qt::AlignHCenter);
    previewLayout->addLayout(swatchRow);
  } else {
    hexRow->addWidget(swatch_);
  }
  hexRow->addWidget(hash);
  hexRow->addWidget(hex_, 1);
  // Has to follow the adding of the field: when not compact, actionRow is hexRow itself, and the
  // buttons land in the order they are added.
  for (const ActionSpec& spec : actions) {
    QAbstractButton* button;
    if (compact) {
      auto* push = new QPushButton(KitIcons::icon(spec.glyph, iconColor), spec.text);
      button = push;
    } else {
      auto* tool = new QToolButton;
      tool->setAutoRaise(true);
      tool->setIcon(KitIcons::icon(spec.glyph, theme.scheme.onSurfaceVariant));
      tool->setToolTip(spec.text);
      button = tool;
    }
    button->setObjectName(QLatin1String(spec.name));  // stable in every language
    connect(button, &QAbstractButton::clicked, this, spec.slot);
    actionRow->addWidget(button);
  }
  previewLayout->addLayout(hexRow);
  // Only a separate action row still needs a place, and the stretch at both ends centres its
  // buttons. Otherwise actionRow is hexRow, which already has its place in the layout.
  if (compact) {
    actionRow->insertStretch(0);
    actionRow->addStretch();
    previewLayout->addLayout(actionRow);
  }
  return preview;
}

// The tab chips, each tab's three sliders, and the suggestions.
QWidget* ColorPicker::buildProperties() {
  auto* properties = new QWidget;
  auto* propertiesLayout = new QVBoxLayout(properties);
  propertiesLayout->setContentsMargins(0, 0, 0, 0);
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  // A chip's id is also its page's index in tabs_, its first index in sliders_ and its
  // ColorPickerTab value, so the order RGB, HSV, HSL must be the same in all four.
  chips_ = new QButtonGroup(this);
  const QString names[] = {QStringLiteral("RGB"), QStringLiteral("HSV"), QStringLiteral("HSL")};
  for (int i = 0; i < 3; ++i) {
    auto* chip = new QPushButton(names[i]);
    chip->setCheckable(true);
    chip->setProperty("vireoVariant", QStringLiteral("outlined"));
    chips_->addButton(chip, i);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch();
  connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { changeTab(ColorPickerTab(id)); });
  propertiesLayout->addLayout(chipRow);
  tabs_ = new QStackedWidget;
  for (int tab = 0; tab < 3; ++tab) tabs_->addWidget(buildSliderTab(tab));
  propertiesLayout->addWidget(tabs_);
  if (!options_.suggestions.isEmpty()) {
    propertiesLayout->addSpacing(16);
    auto* wrap = new QGridLayout;
    int i = 0;
    for (const SRGBColor suggestion : options_.suggestions) {
      auto* swatch = ColorButton::srgb(suggestion, suggestion == color_, 64);
      // The suggestion is captured by value, since the loop variable is gone when the click comes.
      connect(swatch, &QAbstractButton::clicked, this, [this, suggestion] { applyColor(suggestion); });
      suggestionButtons_ << swatch;
      // Five swatches to a row: index 7 goes to row 1, column 2.
      wrap->addWidget(swatch, i / 5, i % 5);
      ++i;
    }
    propertiesLayout->addLayout(wrap);
  }
  propertiesLayout->addStretch();
  return properties;
}

// One tab's sliders: red, green and blue; or hue, saturation and value or lightness.
QWidget* ColorPicker::buildSliderTab(int tab) {
  const VireoLocalizations& texts = VireoLocalizations::of(this);
  const QString rgbHeaders[] = {texts.red(), texts.green(), texts.blue()};
  const SRGBColor channelColors[] = {SRGBColor(0xFFFF0000), SRGBColor(0xFF00FF00), SRGBColor(0xFF0000FF)};
  const QString hsvHeaders[] = {QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("V")};
  const QString hslHeaders[] = {QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("L")};
  auto* page = new QWidget;
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  for (int row = 0; row < 3; ++row) {
    ExactSlider* slider;
    if (tab == 0) {
      slider = ExactSlider::srgb(channelColors[row], rgbHeaders[row], SRGBColor(0xFF000000), 255, page);
      connect(slider, &ExactSlider::valueChanged, this, [this, row](double v) { changeRgb(row, v); });
    } else {
      // Hue runs in degrees to 359 and the other two in percent; changeHsv and changeHsl turn the
      // percentages back into 0..1.
      slider = new ExactSlider(0,
                               {.fractionDigits = 0,
                                .header = (tab == 1 ? hsvHeaders : hslHeaders)[row],
                                .min = 0,
                                .max = row == 0 ? 359.0 : 100.0,
                                .defaultValue = row == 2 ? 100.0 : 0.0,
                                .fieldWidth = 80,
                                .clamp = true},
                               page);
      connect(slider, &ExactSlider::valueChanged, this, [this, tab, row](double v) {
        if (tab == 1) {
          changeHsv(row, v);
        } else {
          changeHsl(row, v);
        }
      });
    }
    // refreshControls sets the sliders of all tabs, also the hidden ones, so no entry may stay
    // unset.
    sliders_[tab][row] = slider;
    pageLayout->addWidget(slider);
  }
  pageLayout->addStretch();
  return page;
}

// Compact: the preview above the properties, scrolled as one; otherwise
// side by side, each scrolled on its own.
QWidget* ColorPicker::placeSides(QWidget* preview, QWidget* properties, bool compact) {
  auto* body = new QWidget;
  if (compact) {
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(12, 12, 12, 12);
    innerLayout->addWidget(preview);
    innerLayout->addSpacing(8);
    innerLayout->addWidget(properties);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(scrolling(inner));
  } else {
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(20, 15, 20, 15);
    // Shares of 2 to 3: in a body 1000 wide, the margins leave 960, about 384 for the preview and
    // 576 for the properties.
    bodyLayout->addWidget(scrolling(preview), 2);
    bodyLayout->addWidget(scrolling(properties), 3);
  }
  return body;
}

// The caller's secondary actions at the start; Cancel, the caller's
// primary actions and OK at the end.
QHBoxLayout* ColorPicker::buildButtonBar() {
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 16, 16);
  bar->setSpacing(8);
  // Handed to the caller's builders so that their buttons can end the dialog with a result of
  // their own. It captures this dialog and must not be called after the dialog is gone.
  const ColorPickerClose closer = [this](std::any action) { close(std::move(action)); };
  if (options_.secondaryActions) {
    for (QWidget* w : options_.secondaryActions(closer)) bar->addWidget(w);
  }
  bar->addStretch(1);
  auto* cancel = new QPushButton(KitTexts::cancel());
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setFlat(true);
  // Keeps Enter in the hexadecimal field from pressing this button; the same holds for OK below.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  bar->addWidget(cancel);
  if (options_.primaryActions) {
    for (QWidget* w : options_.primaryActions(closer)) bar->addWidget(w);
  }
  auto* ok = new QPushButton(KitTexts::ok());
  ok->setObjectName(QStringLiteral("ok"));
  ok->setProperty("vireoVariant", QStringLiteral("filled"));
  ok->setAutoDefault(false);
  // The action is empty, which lets the caller tell OK from one of its own actions.
  connect(ok, &QPushButton::clicked, this, [this] { close({}); });
  bar->addWidget(ok);
  return bar;
}

void ColorPicker::close(std::any action) {
  // Stored before accept, which ends the exec call in ask; the response is read right after that.
  response_ = ColorPickerResponse{color_, std::move(action)};
  accept();
}

// Blocks in the dialog's own event loop until it closes. Cancel and Escape give none, whatever was
// changed before.
std::optional<ColorPickerResponse> ColorPicker::ask(QWidget* parent, ColorPickerOptions options) {
  ColorPicker dialog(parent, std::move(options));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.response();
}

// The overrides are for callers that know the HSV or HSL values better than the colour can tell.
// Without them both are worked out anew, and for a grey the hue falls to 0. With syncHex false the
// typed text stays as it is, unless refreshControls finds that it names another colour, such as
// the same one with a different alpha.
void ColorPicker::applyColor(SRGBColor color, bool syncHex, std::optional<std::array<double, 3>> hsvOverride,
                             std::optional<std::array<double, 3>> hslOverride) {
  color_ = color.withValues({}, {}, {}, 255);
  const QColor qt = ColorHelper::toColor(color_);
  hsv_ = hsvOverride.value_or(hsvOf(qt));
  hsl_ = hslOverride.value_or(hslOf(qt));
  if (syncHex) hex_->setText(color_.toHexString({.alpha = false, .leadingHash = false}));
  refreshControls();
}

void ColorPicker::refreshControls() {
  // A text that no longer names the current colour is rewritten.
  if (SRGBColor::tryParse(hex_->text().trimmed()) != color_) {
    // An unreadable text gives an empty optional, which never equals a colour, so it is replaced
    // too.
    hex_->setText(color_.toHexString({.alpha = false, .leadingHash = false}));
  }
  const QColor qt = ColorHelper::toColor(color_);
  wheel_->setColor(color_);
  swatch_->setColor(qt);
  const int channels[] = {int(color_.r()), int(color_.g()), int(color_.b())};
  for (int row = 0; row < 3; ++row) {
    sliders_[0][row]->setValue(channels[row]);
    // Each thumb shows its own channel alone: for (200, 100, 50) they are (200, 0, 0), (0, 100, 0)
    // and (0, 0, 50).
    sliders_[0][row]->setThumbColor(
        QColor(row == 0 ? channels[0] : 0, row == 1 ? channels[1] : 0, row == 2 ? channels[2] : 0));
  }
  // Taken from the stored values and not from color_, or the hue slider would jump to 0 as soon as
  // the colour turned grey.
  sliders_[1][0]->setValue(clampHue(hsv_[0]));
  sliders_[1][1]->setValue(hsv_[1] * 100);
  sliders_[1][2]->setValue(hsv_[2] * 100);
  sliders_[2][0]->setValue(clampHue(hsl_[0]));
  sliders_[2][1]->setValue(hsl_[1] * 100);
  sliders_[2][2]->setValue(hsl_[2] * 100);
  // Goes by equal colour, not by which swatch was clicked, so a colour reached with the sliders
  // marks its suggestion too.
  for (ColorButton* b : suggestionButtons_) b->setSelected(ColorHelper::toSRGB(b->color()) == color_);
}

// Passes no overrides, so the HSV and HSL sliders follow the new red, green and blue.
void ColorPicker::changeRgb(int channel, double value) {
  const int v = clamp8Bit(value);
  applyColor(channel == 0   ? color_.withValues(v)
             : channel == 1 ? color_.withValues({}, v)
                            : color_.withValues({}, {}, v));
}

void ColorPicker::changeHsv(int component, double shown) {
  // Starts from the stored values so that the two other components survive. With hue 210 and
  // saturation 50, moving the value to 0 gives black but keeps 210 and 0.5; moving it to 80 then
  // gives (102, 153, 204) and not a grey.
  std::array<double, 3> hsv = hsv_;
  hsv[component] = component == 0 ? clampHue(shown) : clampUnit(shown / 100);
  const QColor qt = QColor::fromHsvF(float(hsv[0] / 360), float(hsv[1]), float(hsv[2]));
  applyColor(ColorHelper::toSRGB(qt), true, hsv, hslOf(qt));
}

void ColorPicker::changeHsl(int component, double shown) {
  // The same holds for lightness, where both ends lose the hue: at 100 the colour is white, yet a
  // stored hue of 120 brings green back when lightness drops. The HSV side gets no such memory
  // here and follows the colour.
  std::array<double, 3> hsl = hsl_;
  hsl[component] = component == 0 ? clampHue(shown) : clampUnit(shown / 100);
  const QColor qt = QColor::fromHslF(float(hsl[0] / 360), float(hsl[1]), float(hsl[2]));
  applyColor(ColorHelper::toSRGB(qt), true, hsvOf(qt), hsl);
}

void ColorPicker::changeTab(ColorPickerTab tab) {
  tab_ = tab;
  tabs_->setCurrentIndex(int(tab));
  // Needed when the constructor picks the tab, as no chip was clicked then. Checking a chip in
  // code does not emit idClicked, so this does not call itself again.
  chips_->button(int(tab))->setChecked(true);
}

void ColorPicker::submitHex() {
  if (const std::optional<SRGBColor> parsed = SRGBColor::tryParse(hex_->text().trimmed())) {
    // The colour came from the field, so its text is not written back over what the user typed.
    // Unreadable text changes nothing here.
    applyColor(*parsed, false);
  }
}

void ColorPicker::copyHex() {
  // Copies the current colour and not the field's text, so input not yet submitted is left out.
  QApplication::clipboard()->setText(color_.toHexString({.alpha = false}));
  if (isVisible()) showSnackBar(this, VireoLocalizations::of(this).copyMessage());
}

void ColorPicker::pasteHex() {
  const QString text = QApplication::clipboard()->text().trimmed();
  if (text.isEmpty()) return;
  // Clipboard text that is no colour is ignored, and the current one stays.
  if (const std::optional<SRGBColor> parsed = SRGBColor::tryParse(text)) applyColor(*parsed);
}

// Goes to the default colour, which need not be the one the dialog opened with.
void ColorPicker::resetColor() { applyColor(options_.defaultColor); }

}  // namespace quillet
