/*
 * Shows a colour as a swatch in a list row and lets the user pick another or go back to the
 * default. A tap goes through choose() to the palette chooser or the free dialog, and their
 * result, like the reset button's, ends in report(). That calls the owner but changes neither the
 * stored value nor the swatch; setValue() does both, and the next dialog starts from what it
 * stored.
 */
#include <application/widgets/color/color_field.h>

#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QToolButton>

namespace quillet {

namespace {

constexpr int kSwatchSize = 30;
constexpr int kSwatchBorder = 2;

// A circle filled with the colour, ringed in the theme's primary colour.
class ColorFieldSwatch : public QWidget {
 public:
  explicit ColorFieldSwatch(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("colorSwatch"));
    setFixedSize(kSwatchSize, kSwatchSize);
    // The row takes the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(SRGBColor color) {
    color_ = color;
    update();
  }
  SRGBColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so the circle is inset by half its width: in a 30 pixel
    // square it runs from 1 to 29, and the 2 pixel ring ends at the edge.
    const QRectF circle = QRectF(rect()).adjusted(kSwatchBorder / 2.0, kSwatchBorder / 2.0, -kSwatchBorder / 2.0,
                                                  -kSwatchBorder / 2.0);
    p.setBrush(QColor::fromRgba(color_.value()));
    p.setPen(QPen(VireoTheme::of(this).scheme.primary, kSwatchBorder));
    p.drawEllipse(circle);
  }

 private:
  SRGBColor color_;
};

}  // namespace

ColorField::ColorField(ColorFieldOptions options, QWidget* parent)
    : VireoListTile(options.title, parent), options_(std::move(options)) {
  titleLabel()->setTextFormat(Qt::PlainText);
  subtitleLabel()->setTextFormat(Qt::PlainText);
  setSubtitle(options_.subtitle);
  if (options_.leading) setLeading(options_.leading);
  auto* trailing = new QWidget(this);
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* swatch = new ColorFieldSwatch(trailing);
  swatch->setColor(options_.value);
  swatch_ = swatch;
  row->addWidget(swatch);
  // Without a default there is no button and `reset_` stays null, so the handler can dereference
  // the optional.
  if (options_.defaultColor) {
    reset_ = new QToolButton(trailing);
    reset_->setObjectName(QStringLiteral("resetColor"));
    reset_->setAutoRaise(true);
    reset_->setIcon(KitIcons::icon(KitIcons::Glyph::reset, VireoTheme::of(this).scheme.onSurfaceVariant));
    reset_->setToolTip(VireoLocalizations::of(this).reset());
    connect(reset_, &QToolButton::clicked, this, [this] { report(*options_.defaultColor); });
    row->addWidget(reset_);
  }
  trailing->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  setTrailing(trailing);
  connect(this, &VireoListTile::tapped, this, &ColorField::choose);
}

void ColorField::setValue(SRGBColor value) {
  options_.value = value;
  // The constructor stores a ColorFieldSwatch in `swatch_`, which this cast relies on.
  static_cast<ColorFieldSwatch*>(swatch_)->setColor(value);
}

void ColorField::report(SRGBColor color) {
  if (options_.onChanged) options_.onChanged(color);
}

void ColorField::choose() {
  if (!options_.custom && options_.paletteChooser) {
    // The chooser may answer after the field is gone; the answer is then dropped.
    QPointer<ColorField> self(this);
    options_.paletteChooser(this, options_.value, [self](SRGBColor color) {
      if (self) self->report(color);
    });
    return;
  }
  openFreeDialog();
}

void ColorField::openFreeDialog() {
  // Removes a dialog still open from an earlier call, so a field has one at most.
  delete picker_.data();
  picker_ = new ColorPicker(this, ColorPickerOptions{.value = options_.value, .initialTab = ColorPickerTab::rgb});
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  ColorPicker* picker = picker_;
  connect(picker, &QDialog::finished, this, [this, picker](int result) {
    const std::optional<ColorPickerResponse> response = picker->response();
    // Cancelling, or accepting without a response, reports nothing.
    if (result != QDialog::Accepted || !response) return;
    report(response->color);
  });
  picker->open();
}

}  // namespace quillet
