/*
 * Shows the calibrated zoom's switch and the calibration row, both derived from the settings and
 * from the profile of the display the widget is on. refresh() recomputes what is shown and runs
 * after a settings change, a change of parent and the asynchronous steps; it also starts
 * readProfile() while no profile is known. toggle() and calibrate() share busy_, so one
 * calibration cannot start during another. The cubit is held by reference and must outlive the
 * widget and its running coroutines.
 */
#include <application/views/settings/display_calibration_setting.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/list_tile.h>

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {

namespace {

const QString kCalibratedZoom = QStringLiteral("calibratedZoom");

// Both limits are included: 0.1 and 10 pass, while 0.05, NaN and a missing value do not.
bool usable(std::optional<double> zoom) { return zoom && std::isfinite(*zoom) && *zoom >= 0.1 && *zoom <= 10; }

}  // namespace

DisplayCalibrationSetting::DisplayCalibrationSetting(SettingsCubit& settings, bool showCalibratedZoom,
                                                     bool showCalibration, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      showCalibratedZoom_(showCalibratedZoom),
      showCalibration_(showCalibration) {
  setObjectName(QStringLiteral("displayCalibrationSetting"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  switchRow_ = new VireoListTile(texts.calibratedZoom(), this);
  switchRow_->setObjectName(QStringLiteral("calibratedZoom"));
  switchRow_->setSubtitle(texts.calibratedZoomDescription());
  switch_ = new QCheckBox;
  switch_->setObjectName(QStringLiteral("calibratedZoomSwitch"));
  switchRow_->setTrailing(switch_);
  // setChecked() does not emit clicked, so showing the stored state in refresh() never starts a
  // toggle.
  connect(switch_, &QCheckBox::clicked, this, [this](bool on) { toggle(on); });
  connect(switchRow_, &VireoListTile::tapped, this, [this] {
    // The row leaves the check box unflipped, so the new value is the opposite of the stored
    // setting.
    if (switch_->isEnabled()) toggle(!settings_.state().useCalibratedZoom());
  });
  layout->addWidget(switchRow_);

  calibrationRow_ = new VireoListTile(texts.calibrateDisplay(), this);
  calibrationRow_->setObjectName(QStringLiteral("calibrateDisplay"));
  calibrationRow_->setSubtitle(texts.displayCalibrationSettingsDescription());
  reset_ = new QToolButton;
  reset_->setObjectName(QStringLiteral("displayCalibrationReset"));
  reset_->setAutoRaise(true);
  reset_->setToolTip(VireoLocalizations::of(this).reset());
  reset_->setIcon(KitIcons::icon(KitIcons::Glyph::reset, VireoTheme::of(this).scheme.onSurfaceVariant));
  calibrationRow_->setTrailing(reset_);
  connect(calibrationRow_, &VireoListTile::tapped, this, [this] { calibrate(); });
  connect(reset_, &QToolButton::clicked, this, [this] {
    // Calibrations are kept by the profile's key; before the profile is read there is nothing to
    // reset under.
    if (!profile_) return;
    detach(settings_.changeDisplayCalibration(profile_->key, std::nullopt),
           QStringLiteral("Reset the display calibration"));
  });
  layout->addWidget(calibrationRow_);

  QPointer<DisplayCalibrationSetting> self(this);
  subscription_ = settings_.subscribe([self](const QuilletSettings&) {
    if (self) self->refresh();
  });
  refresh();
}

DisplayCalibrationSetting::~DisplayCalibrationSetting() {
  *alive_ = false;
  subscription_.cancel();
}

void DisplayCalibrationSetting::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Another window or screen: the next build reads the profile again.
  if (event->type() == QEvent::ParentChange) {
    // A profile of the former display would look up that display's calibration.
    profile_.reset();
    refresh();
  }
}

// At most one read runs, and none once a profile is known. refresh() calls this every time and the
// finished read calls refresh(), so profile_ has to be set before that call or the two would go
// round without end.
void DisplayCalibrationSetting::readProfile() {
  if (reading_ || profile_) return;
  reading_ = true;
  QPointer<DisplayCalibrationSetting> self(this);
  // The lambda captures nothing and gets the pointer as an argument, because a capture would die
  // with the temporary lambda while the coroutine is still suspended.
  detach(
      [](QPointer<DisplayCalibrationSetting> self) -> QCoro::Task<> {
        DisplayCalibrationProfile profile = co_await readCurrentDisplayCalibrationProfile(*self);
        if (!self) co_return;
        self->reading_ = false;
        self->profile_ = std::move(profile);
        self->refresh();
      }(self),
      QStringLiteral("Reading the display metrics"));
}

void DisplayCalibrationSetting::refresh() {
  const QuilletSettings& s = settings_.state();
  const bool flag = s.hasFlag(kCalibratedZoom);
  setVisible(flag);
  switchRow_->setVisible(flag && showCalibratedZoom_);
  calibrationRow_->setVisible(flag && showCalibration_);
  // Without the flag the widget is hidden and the display is not even read.
  if (!flag) return;
  readProfile();
  {
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(s.useCalibratedZoom());
  }
  // toggle() needs the profile's key, so the switch waits for the first read.
  switch_->setEnabled(profile_.has_value() && !busy_);
  // Only a stored calibration can be reset; a zoom the display reports by itself does not bring up
  // the button.
  reset_->setVisible(profile_ && s.getDisplayCalibration(profile_->key).has_value());
}

void DisplayCalibrationSetting::toggle(bool on) {
  if (!profile_ || busy_) {
    // The click has already flipped the check box; this puts it back to the stored state.
    refresh();
    return;
  }
  std::optional<double> zoom = settings_.state().getDisplayCalibration(profile_->key);
  // The reported zoom steps in only where nothing is stored. With nothing stored and 1.2 reported
  // no calibration is needed, but a stored 20 is unusable and asks for one even if 1.2 is
  // reported.
  if (!zoom) zoom = profile_->automaticZoom();
  QPointer<DisplayCalibrationSetting> self(this);
  busy_ = true;
  // Disables the switch and shows the stored state again until the change has really happened.
  refresh();
  detach(
      [](QPointer<DisplayCalibrationSetting> self, SettingsCubit& settings, bool on, bool needsCalibration)
          -> QCoro::Task<> {
        // Turning the zoom off needs no calibration, whatever the stored value.
        if (on && needsCalibration) {
          const bool stored = co_await calibrateDisplay(self, settings);
          if (!self) co_return;
          if (!stored) {
            self->busy_ = false;
            self->refresh();
            co_return;
          }
        }
        if (!self) co_return;
        // Cleared before the change, so that a refresh caused by the change already enables the
        // switch.
        self->busy_ = false;
        co_await settings.changeUseCalibratedZoom(on);
        if (self) self->refresh();
      }(self, settings_, on, !usable(zoom)),
      QStringLiteral("Change the calibrated zoom"));
}

// Unlike toggle() this works before the profile is read, and it ignores whether a calibration was
// stored: refresh() finds that out from the settings.
void DisplayCalibrationSetting::calibrate() {
  if (busy_) return;
  busy_ = true;
  QPointer<DisplayCalibrationSetting> self(this);
  detach(
      [](QPointer<DisplayCalibrationSetting> self, SettingsCubit& settings) -> QCoro::Task<> {
        co_await calibrateDisplay(self, settings);
        if (!self) co_return;
        self->busy_ = false;
        self->refresh();
      }(self, settings_),
      QStringLiteral("Calibrate the display"));
}

}  // namespace quillet
