/*
 * Lets the user edit a copy of a key frame's values and builds a new key from them. The optional
 * members position_, zoom_ and rotation_ hold the state: an empty one means the key leaves that
 * property free. Input handlers write to these members, and showValues() carries them back to the
 * widgets after a switch changes. key() reads the members rather than the widgets, so what a
 * widget rounds or clamps for display need not alter the stored value.
 */
#include <application/dialogs/presentation/keyframe_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/number_input.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

// Shared by the zoom field's own limits and the clamp in its change handler, so the two cannot
// drift apart.
constexpr double kMinZoom = 0.1, kMaxZoom = 10;

double toDegrees(double radians) { return radians * 180 / std::numbers::pi; }

}  // namespace

// One radian is about 57.3 degrees and shows as 57. The label and the slider both use this, so
// they round alike.
long long KeyframeConfigurationDialog::shownDegrees(double radians) { return std::llround(toDegrees(radians)); }

// The values are copied from the key after the base class has built the empty body. The rows are
// added in the constructor's body because their handlers capture this and work on those members.
KeyframeConfigurationDialog::KeyframeConfigurationDialog(QWidget* parent, const AnimationKey& key,
                                                         const CameraTransform& camera)
    : ResponsiveAlertDialog(parent, 0,
                            {.title = AppLocalizations::of(parent).configureKeyframe(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).save(), "save", true)},
                             .constraints = QSize(420, 2000)},
                            [](bool) {
                              // Filled below, where the dialog's state exists.
                              auto* body = new QWidget;
                              body->setObjectName(QStringLiteral("keyframeBody"));
                              // Constructing the layout with the body installs it there, which the
                              // cast of host->layout() below relies on.
                              new QVBoxLayout(body);
                              return body;
                            }),
      camera_(camera),
      position_(key.cameraPosition()),
      zoom_(key.cameraZoom()),
      rotation_(key.cameraRotation()),
      breakpointValue_(key.breakpoint()),
      viewWidth_(key.viewWidth()),
      viewHeight_(key.viewHeight()) {
  setObjectName(QStringLiteral("keyframeConfigurationDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* host = findChild<QWidget*>(QStringLiteral("keyframeBody"));
  auto* layout = static_cast<QVBoxLayout*>(host->layout());
  layout->setContentsMargins(0, 0, 0, 0);

  breakpoint_ = new QCheckBox(texts.breakpoint(), host);
  breakpoint_->setObjectName(QStringLiteral("keyframeBreakpoint"));
  // The breakpoint is a plain flag with no dependent row, so it is set here once and showValues()
  // leaves it alone.
  breakpoint_->setChecked(breakpointValue_);
  connect(breakpoint_, &QCheckBox::toggled, this, [this](bool on) { breakpointValue_ = on; });
  layout->addWidget(breakpoint_);

  addPositionRows(texts, host, layout);
  addZoomRows(texts, host, layout);
  addRotationRows(texts, host, layout);

  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("save")), &QPushButton::clicked, this, &QDialog::accept);
  // Must follow the three add calls, as it touches the widgets they create. It also hides the rows
  // of properties the key does not fix.
  showValues();
}

// The position's switch and its X and Y fields.
void KeyframeConfigurationDialog::addPositionRows(const AppLocalizations& texts, QWidget* host, QVBoxLayout* layout) {
  positionSwitch_ = new QCheckBox(texts.position(), host);
  positionSwitch_->setObjectName(QStringLiteral("keyframePosition"));
  layout->addWidget(positionSwitch_);
  // Holds both fields, so one setVisible() call shows or hides X and Y together.
  positionRow_ = new QWidget(host);
  auto* positionLayout = new QHBoxLayout(positionRow_);
  positionLayout->setContentsMargins(0, 0, 0, 0);
  x_ = new NumberInput(0, {.step = 1, .fractionDigits = 2, .label = QStringLiteral("X")}, positionRow_);
  y_ = new NumberInput(0, {.step = 1, .fractionDigits = 2, .label = QStringLiteral("Y")}, positionRow_);
  x_->setObjectName(QStringLiteral("keyframeX"));
  y_->setObjectName(QStringLiteral("keyframeY"));
  positionLayout->addWidget(x_);
  positionLayout->addWidget(y_);
  layout->addWidget(positionRow_);
  connect(positionSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    // Switching off discards the value. Switching on again therefore starts from the camera, not
    // from the position the key had when the dialog opened.
    position_ = on ? std::optional<QPointF>(camera_.position) : std::nullopt;
    showValues();
  });
  connect(x_, &NumberInput::valueChanged, this, [this](double value) {
    // With the switch off there is no position to change, and the field's signal must not create
    // one.
    if (position_) position_->setX(value);
  });
  connect(y_, &NumberInput::valueChanged, this, [this](double value) {
    if (position_) position_->setY(value);
  });
}

// The zoom's switch and its field, held within the zoom range.
void KeyframeConfigurationDialog::addZoomRows(const AppLocalizations& texts, QWidget* host, QVBoxLayout* layout) {
  zoomSwitch_ = new QCheckBox(texts.zoom(), host);
  zoomSwitch_->setObjectName(QStringLiteral("keyframeZoom"));
  layout->addWidget(zoomSwitch_);
  zoomInput_ = new NumberInput(1, {.min = kMinZoom, .max = kMaxZoom, .step = 0.1, .fractionDigits = 2}, host);
  zoomInput_->setObjectName(QStringLiteral("keyframeZoomValue"));
  layout->addWidget(zoomInput_);
  connect(zoomSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    // The camera's size serves as the zoom value here.
    zoom_ = on ? std::optional<double>(camera_.size) : std::nullopt;
    showValues();
  });
  connect(zoomInput_, &NumberInput::valueChanged, this, [this](double value) {
    if (!zoom_) return;
    // A typed zoom beyond the range is held at its end, not refused.
    zoom_ = std::clamp(value, kMinZoom, kMaxZoom);
    // Typing 25 stores 10 and puts 10 back into the field. If that raises another signal, its
    // value already equals the stored one and the exchange ends.
    if (*zoom_ != value) zoomInput_->setValue(*zoom_);
  });
}

// The rotation's switch and its slider in whole degrees.
void KeyframeConfigurationDialog::addRotationRows(const AppLocalizations& texts, QWidget* host, QVBoxLayout* layout) {
  rotationSwitch_ = new QCheckBox(texts.rotation(), host);
  rotationSwitch_->setObjectName(QStringLiteral("keyframeRotation"));
  layout->addWidget(rotationSwitch_);
  rotationRow_ = new QWidget(host);
  auto* rotationLayout = new QVBoxLayout(rotationRow_);
  rotationLayout->setContentsMargins(0, 0, 0, 0);
  rotationLabel_ = new QLabel(rotationRow_);
  rotationLabel_->setObjectName(QStringLiteral("keyframeRotationDegrees"));
  rotationLabel_->setAlignment(Qt::AlignCenter);
  rotationSlider_ = new QSlider(Qt::Horizontal, rotationRow_);
  rotationSlider_->setObjectName(QStringLiteral("keyframeRotationSlider"));
  rotationSlider_->setRange(-180, 180);
  rotationSlider_->setSingleStep(1);
  rotationLayout->addWidget(rotationLabel_);
  rotationLayout->addWidget(rotationSlider_);
  layout->addWidget(rotationRow_);
  connect(rotationSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    rotation_ = on ? std::optional<double>(camera_.rotation) : std::nullopt;
    showValues();
  });
  connect(rotationSlider_, &QSlider::valueChanged, this, [this](int degrees) {
    if (!rotation_) return;
    // The slider works in whole degrees, the key in radians: 90 is stored as about 1.571. Moving
    // the slider thus replaces a finer stored angle with a whole degree.
    rotation_ = double(degrees) * std::numbers::pi / 180;
    rotationLabel_->setText(QStringLiteral("%1°").arg(shownDegrees(*rotation_)));
  });
}

void KeyframeConfigurationDialog::showValues() {
  // Without the blockers, filling the widgets would change the values being shown. Checking the
  // zoom switch for a key with zoom 2 would run its handler and replace the 2 with the camera's
  // zoom. The slider would write its position back, turning 1 radian into 57 degrees, about 0.995.
  // The blockers last until the function returns.
  const QSignalBlocker a(positionSwitch_), b(zoomSwitch_), c(rotationSwitch_), d(rotationSlider_);
  positionSwitch_->setChecked(position_.has_value());
  positionRow_->setVisible(position_.has_value());
  if (position_) {
    x_->setValue(position_->x());
    y_->setValue(position_->y());
  }
  zoomSwitch_->setChecked(zoom_.has_value());
  zoomInput_->setVisible(zoom_.has_value());
  if (zoom_) zoomInput_->setValue(*zoom_);
  rotationSwitch_->setChecked(rotation_.has_value());
  rotationRow_->setVisible(rotation_.has_value());
  if (rotation_) {
    // The label gets the unclamped angle: a stored 270 degrees reads as 270° while the thumb
    // stands at 180. The key keeps 270 unless the slider is moved.
    rotationLabel_->setText(QStringLiteral("%1°").arg(shownDegrees(*rotation_)));
    // A stored turn beyond half a turn puts the thumb at the nearer end.
    rotationSlider_->setValue(int(std::clamp<long long>(shownDegrees(*rotation_), -180, 180)));
  }
}

// Empty optionals pass through as they are, so a property switched off is absent from the new key.
// The view size returns just as it came, since no input here edits it.
AnimationKey KeyframeConfigurationDialog::key() const {
  return AnimationKey({.cameraPosition = position_,
                       .cameraZoom = zoom_,
                       .cameraRotation = rotation_,
                       .breakpoint = breakpointValue_,
                       .viewWidth = viewWidth_,
                       .viewHeight = viewHeight_});
}

// Key and camera are taken by value, so the coroutine holds its own copies and does not depend on
// the caller's objects while the dialog is open.
QCoro::Task<std::optional<AnimationKey>> showKeyframeConfigurationDialog(QWidget* parent, AnimationKey key,
                                                                         CameraTransform camera) {
  auto running = runDialogReading(new KeyframeConfigurationDialog(parent, key, camera),
                                  [](KeyframeConfigurationDialog& dialog) { return dialog.key(); });
  co_return co_await running;
}

}  // namespace quillet
