/*
 * Works out how much larger or smaller a logical pixel is on this display than the nominal 96 per
 * inch, and lets the user find that factor in three ways. The widgets hold the state: input()
 * gathers their contents, displayCalibrationZoom() turns them into a zoom or nothing, and
 * refresh() redraws rulers, slider, errors and the Save button from the result. The adjusted zoom
 * is the one input kept in a field; it is stored unclamped and cut to what fits wherever it is
 * used. The drawn lines and the formulas must use the same width, since the user compares the line
 * on the screen with a real length. The constructor builds the panels and the buttons before it
 * connects signals and refreshes, because both steps reach into all of them.
 */
#include <application/dialogs/display_calibration_dialog.h>

#include <application/helpers/number_input.h>
#include <application/i18n/app_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/content_scroll.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/see_through_scroll.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Nominal logical pixels in a millimetre, 96 / 25.4. A zoom of 1 means the display matches this;
// 50 mm then takes about 188.98 logical pixels.
constexpr double kPerMillimeter = 3.7795275590551185;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10;
// The widest the dialog's content gets. On a narrow screen the content is smaller, so calculations
// take the real width instead of this value.
constexpr double kContentWidth = 400;
// Length of the line to be measured, and of the adjustable line while the known length is
// unusable.
constexpr double kRulerLength = 200;
// One click of the zoom buttons and one slider position: the integer slider holds thousandths, so
// 1250 stands for a zoom of 1.25.
constexpr double kStep = 0.001;
// The slider works in steps of kStep.
constexpr double kSliderScale = 1 / kStep;

// Both limits belong to the range: 0.1 and 10 are accepted.
bool validZoom(double zoom) { return std::isfinite(zoom) && zoom >= kMinZoom && zoom <= kMaxZoom; }

// The gate for each typed length and density. The results are used as divisors or factors, so zero
// and negative numbers count as no input, just like text that does not parse.
std::optional<double> positive(const QString& text) {
  const std::optional<double> value = parseDoubleInput(text);
  if (!value || *value <= 0) return std::nullopt;
  return value;
}

// Decimals in their shortest exact form with at least one fraction digit.
QString decimal(double value) {
  // QString::number() writes a dot whatever the locale. 240 becomes "240.0", 1.25 stays as it is,
  // and a number in exponent form gets no suffix, which would spoil it.
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

// A line across the box at half height with an end mark at each end.
class CalibrationRuler final : public QWidget {
 public:
  explicit CalibrationRuler(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("display-calibration-ruler"));
    setFixedHeight(24);
  }
  void setLength(double length) {
    length_ = length;
    // The widget's width is a whole number while the line keeps its fraction: 188.98 gives a
    // widget of 189. At least one pixel remains so the ruler does not vanish.
    setFixedWidth(std::max(1, int(std::lround(length))));
    update();
  }
  double length() const { return length_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPen pen(VireoTheme::of(this).scheme.onSurface, 1);
    // A cosmetic pen keeps its width whatever transformation the painter has, so the end marks do
    // not grow thicker.
    pen.setCosmetic(true);
    painter.setPen(pen);
    // The strokes are one wide and centred on their coordinates. Marks at 0.5 and length - 0.5
    // therefore have their outer edges at 0 and at the length, which makes the outer distance the
    // one to measure.
    const double w = length_ - 0.5;
    painter.drawLine(QPointF(0.5, height() / 2.0), QPointF(w, height() / 2.0));
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    painter.drawLine(QPointF(w, 0), QPointF(w, height()));
  }

 private:
  double length_ = kRulerLength;
};

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// Starts hidden; refresh() decides when the message shows. The colour is set in the label's own
// palette, so it reaches no neighbouring text.
QLabel* errorLabel(const QString& text, QWidget* parent) {
  auto* label = wrapped(text, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VireoTheme::of(parent).scheme.error);
  label->setPalette(palette);
  label->hide();
  return label;
}

QLineEdit* numberField(const char* name, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  // This is a hint to on-screen keyboards and no validator: other text can still arrive, and
  // positive() has to sort it out.
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return field;
}

// A labelled field and its unit on one row.
QWidget* fieldRow(const QString& label, QLineEdit* field, const QString& suffix, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(label, row));
  layout->addWidget(field, 1);
  layout->addWidget(new QLabel(suffix, row));
  return row;
}

}  // namespace

// A pure function of its input, so the dialog can call it on every change. Only the fields of the
// chosen method decide the result; an unusable text in another panel does not matter.
std::optional<double> displayCalibrationZoom(const DisplayCalibrationInput& input) {
  std::optional<double> zoom;
  switch (input.method) {
    case DisplayCalibrationMethod::adjust: {
      const std::optional<double> length = positive(input.knownLength);
      if (!length) return std::nullopt;
      // The largest zoom at which the known length still fits the content. For 50 mm in a width of
      // 400 it is 400 / 188.98, about 2.117; a wish for 3 is cut to that.
      const double largest = std::min(kMaxZoom, input.contentWidth / (*length * kPerMillimeter));
      // Above roughly 1058 mm in a width of 400 the line does not fit even at zoom 0.1. Leaving
      // here also keeps the bounds of the clamp below in order.
      if (!(largest >= kMinZoom)) return std::nullopt;
      zoom = std::clamp(input.adjustedZoom, kMinZoom, largest);
      break;
    }
    case DisplayCalibrationMethod::measure: {
      const std::optional<double> length = positive(input.measuredLength);
      if (!length) return std::nullopt;
      // The shown line is 200 long, or the content width if that is less, and refresh() draws it
      // by the same rule. If the user measures 50 mm, the zoom is 200 / 188.98, about 1.058.
      zoom = std::min(input.contentWidth, kRulerLength) / (*length * kPerMillimeter);
      break;
    }
    case DisplayCalibrationMethod::displayData: {
      const std::optional<double> density = positive(input.density);
      if (!density) return std::nullopt;
      // The typed density counts physical pixels, so the pixel ratio is divided out first: 192 per
      // inch at ratio 2 are 96 logical ones, a zoom of 1.
      zoom = *density / (input.devicePixelRatio * 96);
      break;
    }
  }
  // The measured length and the density are not clamped but refused when out of range: 1 mm
  // measured on a line of 200 would mean a zoom of about 52.9 and gives nothing.
  if (!zoom || !validZoom(*zoom)) return std::nullopt;
  return zoom;
}

// Supplies what the adjust panel shows, also when the known length is unusable. It applies the
// same limits as the adjust case of displayCalibrationZoom(), so what is drawn is what gets saved;
// the two must change together.
CalibrationAdjustment calibrationAdjustment(const QString& knownLength, double adjustedZoom, double width) {
  CalibrationAdjustment out;
  const std::optional<double> length = positive(knownLength);
  out.usable = length && *length * kPerMillimeter * kMinZoom <= width;
  // Must be set before the zoom is clamped against it. With 50 mm, a wished zoom of 3 and a width
  // of 400, the limit is about 2.117, and the line ends up exactly 400 long.
  out.largestZoom = out.usable ? std::min(kMaxZoom, width / (*length * kPerMillimeter)) : kMaxZoom;
  out.zoom = std::clamp(adjustedZoom, kMinZoom, out.largestZoom);
  out.lineLength = out.usable ? *length * kPerMillimeter * out.zoom : kRulerLength;
  return out;
}

DisplayCalibrationDialog::DisplayCalibrationDialog(std::optional<double> initialZoom,
                                                   std::optional<DisplayMetrics> metrics, QWidget* parent)
    : ResponsiveDialog(parent, 600, [](bool) { return new QWidget; }), initialZoom_(initialZoom) {
  setObjectName(QStringLiteral("displayCalibrationDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.calibrateDisplay());
  // A missing or non-finite zoom starts at 1. The unclamped original stays in initialZoom_, from
  // which showEvent() computes the density.
  adjustedZoom_ = initialZoom && std::isfinite(*initialZoom) ? std::clamp(*initialZoom, kMinZoom, kMaxZoom) : 1.0;

  // The program's own dialog surface, sized to what it holds.
  auto* layout = new QVBoxLayout(content());
  layout->setContentsMargins(24, 24, 24, 24);
  auto* title = new QLabel(texts.calibrateDisplay(), this);
  title->setFont(VireoTheme::of(this).font(TextStyle::headlineSmall));
  layout->addWidget(title);

  auto* scroll = new ContentScrollArea(this);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("display-calibration-content"));
  // The parent's screen goes first, as the dialog is meant to open over the parent and may not
  // have been placed yet.
  const QScreen* screen = parent && parent->screen() ? parent->screen() : this->screen();
  const double available = screen ? screen->availableGeometry().width() - 128 : kContentWidth;
  // The width is fixed up front because the calculations read it as the room for the line, and the
  // first refresh() runs before the dialog is shown. A screen 480 wide leaves 352.
  content_->setFixedWidth(int(std::clamp(available, 0.0, kContentWidth)));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(wrapped(texts.displayCalibrationQuestion(), content_));
  method_ = new QComboBox(content_);
  method_->setObjectName(QStringLiteral("display-calibration-method"));
  method_->setAccessibleName(texts.mode());
  // The entries must keep the order of DisplayCalibrationMethod: input() casts the index to that
  // enum, and the same index picks the panel.
  method_->addItem(texts.matchKnownLength());
  method_->addItem(texts.measureReference());
  method_->addItem(texts.enterDisplayData());
  column->addWidget(method_);

  // One panel a method, in the order of the method's choices.
  panels_ = new QStackedWidget(content_);
  panels_->addWidget(buildAdjustPanel(texts));
  panels_->addWidget(buildMeasurePanel(texts));
  panels_->addWidget(buildDataPanel(texts, metrics));
  column->addWidget(panels_);
  column->addStretch(1);
  scroll->setWidget(content_);
  makeSeeThrough(scroll);
  layout->addWidget(scroll, 1);
  layout->addWidget(buildButtons(texts));
  connectInputs();
  refresh();
}

// Adjust a line to a known length.
QWidget* DisplayCalibrationDialog::buildAdjustPanel(const AppLocalizations& texts) {
  auto* adjust = new QWidget(panels_);
  auto* adjustLayout = new QVBoxLayout(adjust);
  adjustLayout->setContentsMargins(0, 0, 0, 0);
  adjustLayout->addWidget(wrapped(texts.displayCalibrationAdjustDescription(), adjust));
  known_ = numberField("display-calibration-reference-length", adjust);
  // A starting length that makes the line usable at once. It is set before the signals are
  // connected, so it does not trigger refresh() on a half-built dialog.
  known_->setText(QStringLiteral("50"));
  adjustLayout->addWidget(fieldRow(texts.knownLength(), known_, QStringLiteral("mm"), adjust));
  adjustRuler_ = new CalibrationRuler(adjust);
  adjustLayout->addWidget(adjustRuler_, 0, Qt::AlignHCenter);
  auto* controls = new QHBoxLayout;
  const QColor iconColor = VireoTheme::of(this).scheme.onSurfaceVariant;
  zoomOut_ = new QToolButton(adjust);
  zoomOut_->setObjectName(QStringLiteral("display-calibration-zoom-out"));
  zoomOut_->setIcon(KitIcons::icon(KitIcons::Glyph::minus, iconColor));
  zoomOut_->setToolTip(texts.zoomOut());
  slider_ = new QSlider(Qt::Horizontal, adjust);
  slider_->setObjectName(QStringLiteral("display-calibration-adjustment"));
  zoomIn_ = new QToolButton(adjust);
  zoomIn_->setObjectName(QStringLiteral("display-calibration-zoom-in"));
  zoomIn_->setIcon(KitIcons::icon(KitIcons::Glyph::plus, iconColor));
  zoomIn_->setToolTip(texts.zoomIn());
  controls->addWidget(zoomOut_);
  controls->addWidget(slider_, 1);
  controls->addWidget(zoomIn_);
  adjustLayout->addLayout(controls);
  adjustError_ = errorLabel(texts.displayCalibrationInvalid(), adjust);
  adjustLayout->addWidget(adjustError_);
  return adjust;
}

// Measure a fixed line.
QWidget* DisplayCalibrationDialog::buildMeasurePanel(const AppLocalizations& texts) {
  auto* measure = new QWidget(panels_);
  auto* measureLayout = new QVBoxLayout(measure);
  measureLayout->setContentsMargins(0, 0, 0, 0);
  measureLayout->addWidget(wrapped(texts.displayCalibrationDescription(), measure));
  measureRuler_ = new CalibrationRuler(measure);
  measureLayout->addWidget(measureRuler_, 0, Qt::AlignHCenter);
  measured_ = numberField("display-calibration-length", measure);
  measureLayout->addWidget(fieldRow(texts.measuredLength(), measured_, QStringLiteral("mm"), measure));
  measureError_ = errorLabel(texts.displayCalibrationInvalid(), measure);
  measureLayout->addWidget(measureError_);
  return measure;
}

// Type the display's density.
QWidget* DisplayCalibrationDialog::buildDataPanel(const AppLocalizations& texts,
                                                  const std::optional<DisplayMetrics>& metrics) {
  auto* data = new QWidget(panels_);
  auto* dataLayout = new QVBoxLayout(data);
  dataLayout->setContentsMargins(0, 0, 0, 0);
  dataLayout->addWidget(wrapped(texts.displayCalibrationDataDescription(), data));
  density_ = numberField("display-calibration-dpi", data);
  // The typed density is a single number, so the two axes are joined by their geometric mean: 100
  // and 110 give about 104.88. Without metrics the field stays empty. A usable initial zoom
  // replaces this text when the dialog is first shown.
  if (metrics) density_->setText(decimal(std::sqrt(metrics->dpiX * metrics->dpiY)));
  dataLayout->addWidget(fieldRow(texts.physicalPixelDensity(), density_, QStringLiteral("PPI"), data));
  densityError_ = errorLabel(texts.displayCalibrationInvalid(), data);
  dataLayout->addWidget(densityError_);
  ratioLabel_ = new QLabel(data);
  ratioLabel_->setObjectName(QStringLiteral("display-calibration-ratio"));
  dataLayout->addWidget(ratioLabel_);
  return data;
}

QDialogButtonBox* DisplayCalibrationDialog::buildButtons(const AppLocalizations& texts) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  save_ = buttons->addButton(texts.save(), QDialogButtonBox::AcceptRole);
  save_->setObjectName(QStringLiteral("display-calibration-save"));
  // Enter saves only from the measured length and the density.
  for (QAbstractButton* button : buttons->buttons()) {
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  }
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Saving goes through submit() and not straight to accept(), so the zoom is checked once more at
  // the moment of the click.
  connect(save_, &QPushButton::clicked, this, [this] { submit(); });
  return buttons;
}

// Every field, the method and the zoom controls refresh the dialog.
void DisplayCalibrationDialog::connectInputs() {
  // textChanged also fires for setText() from code, so the density that showEvent() fills in
  // passes through here as well.
  for (QLineEdit* field : {known_, measured_, density_}) {
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
  }
  // Enter in the known length does nothing; in the other two it saves.
  connect(measured_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(density_, &QLineEdit::returnPressed, this, [this] { submit(); });
  // Switching methods keeps the texts of the other panels; refresh() then judges Save by the newly
  // chosen one.
  connect(method_, &QComboBox::currentIndexChanged, this, [this](int index) {
    panels_->setCurrentIndex(index);
    refresh();
  });
  // A disabled slider has no usable length behind it, so its values are ignored and the stored
  // zoom stays.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    if (slider_->isEnabled()) setAdjustedZoom(value / kSliderScale);
  });
  // The step starts from the clamped zoom, not from the stored one. With 3 stored and 2.117 as the
  // limit, a click gives 2.116 and the line moves at once; 3 - 0.001 would still be cut to 2.117.
  connect(zoomOut_, &QToolButton::clicked, this, [this] {
    const CalibrationAdjustment a = calibrationAdjustment(known_->text(), adjustedZoom_, contentWidth());
    setAdjustedZoom(std::max(kMinZoom, a.zoom - kStep));
  });
  connect(zoomIn_, &QToolButton::clicked, this, [this] {
    const CalibrationAdjustment a = calibrationAdjustment(known_->text(), adjustedZoom_, contentWidth());
    setAdjustedZoom(std::min(a.largestZoom, a.zoom + kStep));
  });
}

double DisplayCalibrationDialog::contentWidth() const { return content_->width(); }

// The ratio of the view the zoom is meant for, read anew at each call because it can change when a
// window moves to another screen.
double DisplayCalibrationDialog::ratio() const {
  const QWidget* view = parentWidget() ? parentWidget() : this;
  return view->devicePixelRatioF();
}

DisplayCalibrationInput DisplayCalibrationDialog::input() const {
  return {.method = DisplayCalibrationMethod(method_->currentIndex()),
          .knownLength = known_->text(),
          .measuredLength = measured_->text(),
          .density = density_->text(),
          .adjustedZoom = adjustedZoom_,
          .contentWidth = contentWidth(),
          .devicePixelRatio = ratio()};
}

// Computed from the widgets at each call and stored nowhere, so a caller has to read it after
// acceptance while the dialog still exists.
std::optional<double> DisplayCalibrationDialog::zoom() const { return displayCalibrationZoom(input()); }

void DisplayCalibrationDialog::showEvent(QShowEvent* event) {
  // The density that belongs to the starting zoom, once the view's ratio is known.
  if (!densityFromZoomDone_) {
    // Done once, so that showing the dialog again does not overwrite a density the user has typed.
    densityFromZoomDone_ = true;
    if (initialZoom_ && std::isfinite(*initialZoom_) && *initialZoom_ > 0) {
      // The reverse of the density formula: a zoom of 1.25 at ratio 2 gives 1.25 * 96 * 2 = 240.
      // It takes precedence over the density from the display metrics.
      density_->setText(decimal(*initialZoom_ * 96 * ratio()));
    }
  }
  ResponsiveDialog::showEvent(event);
  refresh();
}

// Stores the wish as it is. The limit depends on the known length, which may change later, so the
// clamp happens on use.
void DisplayCalibrationDialog::setAdjustedZoom(double zoom) {
  adjustedZoom_ = zoom;
  refresh();
}

// Return in a field reaches this without passing the Save button, so its disabled state is no
// protection and the zoom is tested here.
void DisplayCalibrationDialog::submit() {
  if (zoom()) accept();
}

// Safe to call repeatedly: it derives the display from the inputs and does not write the stored
// zoom. A wish of 2 thus survives while the user types 500 on the way to another length and
// returns once the line fits again.
void DisplayCalibrationDialog::refresh() {
  const double width = contentWidth();
  const CalibrationAdjustment a = calibrationAdjustment(known_->text(), adjustedZoom_, width);
  static_cast<CalibrationRuler*>(adjustRuler_)->setLength(a.lineLength);
  static_cast<CalibrationRuler*>(measureRuler_)->setLength(std::min(width, kRulerLength));
  {
    // Both setters can change the value. Unblocked, valueChanged would store the slider's rounded
    // zoom over the user's and call refresh() from within itself.
    const QSignalBlocker quiet(slider_);
    // Rounded down so that the slider offers no zoom above the limit: 2.117 ends the range at
    // 2116, and setValue() cuts a rounded 2117 back to it.
    slider_->setRange(int(std::lround(kMinZoom * kSliderScale)), int(std::floor(a.largestZoom * kSliderScale)));
    slider_->setValue(int(std::lround(a.zoom * kSliderScale)));
  }
  slider_->setEnabled(a.usable);
  zoomOut_->setEnabled(a.usable && a.zoom > kMinZoom);
  zoomIn_->setEnabled(a.usable && a.zoom < a.largestZoom);
  adjustError_->setVisible(!a.usable);

  const std::optional<double> current = zoom();
  const DisplayCalibrationMethod method = DisplayCalibrationMethod(method_->currentIndex());
  // An empty field shows no error, as nothing has been entered yet; Save stays disabled all the
  // same because there is no zoom.
  measureError_->setVisible(method == DisplayCalibrationMethod::measure && !measured_->text().isEmpty() && !current);
  densityError_->setVisible(method == DisplayCalibrationMethod::displayData && !density_->text().isEmpty() &&
                            !current);
  ratioLabel_->setText(AppLocalizations::of(this).devicePixelRatio() + QStringLiteral(": ") + decimal(ratio()));
  save_->setEnabled(current.has_value());
}

}  // namespace quillet
