/*
 * Edits one duration through two controls, a slider in tenths of a second and a row of preset
 * chips. Both call setDuration, which clamps the value into duration_ and has showDuration redraw
 * the text, slider and chips from it. duration_ is the value that counts, and the widgets mirror
 * it. showTransitionDurationDialog runs the dialog and reads duration_ from it.
 */
#include <application/dialogs/presentation/transition_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>

#include <material_vireo/widgets/kit_texts.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// showDuration pairs these with chips_ by index, which holds because the constructor makes one
// button per entry in this order.
constexpr double chipSeconds[] = {0.5, 1.0, 2.0, 3.0};

QString secondsText(double seconds) { return QString::number(seconds, 'f', 1); }

// The slider counts tenths of a second.
int tenths(double seconds) { return int(std::lround(seconds * 10)); }

}  // namespace

// The finiteness test comes before the clamp because NaN compares false with both bounds, so
// clamping wouldn't catch it. A stored 42 starts at 10, a stored 0 at 0.1.
TransitionDurationDialog::TransitionDurationDialog(QWidget* parent, double seconds)
    : ResponsiveAlertDialog(parent, 0,
                            {.title = AppLocalizations::of(parent).transitionDuration(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancel"),
                                         dialogButton(AppLocalizations::of(parent).save(), "save", true)},
                             .constraints = QSize(360, 2000)},
                            [](bool) {
                              auto* body = new QWidget;
                              body->setObjectName(QStringLiteral("transitionBody"));
                              new QVBoxLayout(body);
                              return body;
                            }),
      // A stored duration outside the range (or not a number) starts at the nearer end.
      duration_(std::isfinite(seconds) ? std::clamp(seconds, minimum, maximum) : minimum) {
  setObjectName(QStringLiteral("transitionDurationDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* host = findChild<QWidget*>(QStringLiteral("transitionBody"));
  auto* layout = static_cast<QVBoxLayout*>(host->layout());
  layout->setContentsMargins(0, 0, 0, 0);

  QLabel* description = plainLabel(texts.transitionDurationDescription(), host);
  description->setAlignment(Qt::AlignCenter);
  layout->addWidget(description);
  value_ = new QLabel(host);
  value_->setObjectName(QStringLiteral("transitionValue"));
  value_->setAlignment(Qt::AlignCenter);
  layout->addWidget(value_);

  auto* sliderRow = new QHBoxLayout;
  slider_ = new QSlider(Qt::Horizontal, host);
  slider_->setObjectName(QStringLiteral("transitionSlider"));
  // The range becomes 1 to 100. Setting it moves the slider from its default 0 to 1 and emits
  // valueChanged, so it has to happen before the connect below, or the stored duration would turn
  // into 0.1.
  slider_->setRange(tenths(minimum), tenths(maximum));
  slider_->setSingleStep(1);
  sliderLabel_ = new QLabel(host);
  sliderRow->addWidget(slider_, 1);
  sliderRow->addWidget(sliderLabel_);
  layout->addLayout(sliderRow);
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { setDuration(double(value) / 10); });

  auto* chipRow = new QHBoxLayout;
  for (const double chip : chipSeconds) {
    auto* button = new QPushButton(secondsText(chip) + QStringLiteral("s"), host);
    button->setObjectName(QStringLiteral("transitionChip"));
    // Clicking a chip that is already checked unchecks it first; setDuration then runs
    // showDuration, which checks it again.
    button->setCheckable(true);
    connect(button, &QPushButton::clicked, this, [this, chip] { setDuration(chip); });
    chipRow->addWidget(button);
    chips_.push_back(button);
  }
  layout->addLayout(chipRow);

  connect(findChild<QPushButton*>(QStringLiteral("cancel")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("save")), &QPushButton::clicked, this, &QDialog::accept);
  showDuration();
}

void TransitionDurationDialog::setDuration(double seconds) {
  duration_ = std::clamp(seconds, minimum, maximum);
  showDuration();
}

void TransitionDurationDialog::showDuration() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  value_->setText(texts.transitionDurationValue(secondsText(duration_)));
  sliderLabel_->setText(secondsText(duration_) + QStringLiteral("s"));
  {
    // Keeps the slider's rounding out of duration_: a stored 0.25 puts the slider at 3, and its
    // signal would otherwise change the duration to 0.3.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(tenths(duration_));
  }
  // The tolerance stands in for an exact floating-point comparison: 2.004 marks the 2.0 chip,
  // while 2.5 marks none. setChecked doesn't emit clicked, so this can't call setDuration again.
  for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(std::abs(duration_ - chipSeconds[i]) < 0.01);
}

QCoro::Task<std::optional<double>> showTransitionDurationDialog(QWidget* parent, double seconds) {
  auto running = runDialogReading(new TransitionDurationDialog(parent, seconds),
                                  [](TransitionDurationDialog& dialog) { return dialog.duration(); });
  co_return co_await running;
}

}  // namespace quillet
