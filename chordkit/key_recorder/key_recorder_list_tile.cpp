/*
 * Draws the shortcut row and decides what happens to a newly pressed combination. The nested
 * KeyRecorder owns the recording state and asks build() for new content on each change, so nothing
 * here edits a widget in place: code changes activator_ or pending_, then calls rebuild(). A
 * finished recording arrives in recorded(), which either reports it or parks it in pending_, and
 * build() then shows the conflict buttons instead of the chip. activator_ changes only through
 * setActivator(), so the chip keeps the old combination until the owner answers a report.
 */
#include <chordkit/key_recorder/key_recorder_list_tile.h>

#include <chordkit/l10n/chordkit_localizations.h>
#include <chordkit/shortcut_localizer/shortcut_localizer.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {
namespace {

// The list row: a tap anywhere on it (outside its buttons) toggles recording.
class TileRow final : public QWidget {
 public:
  explicit TileRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // A press that is dragged off the row and released outside it does nothing. The buttons handle
  // their own clicks, while clicks on the labels pass through to here.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      // The tap makes the recorder replace this very row. Its deletion is deferred, so the handler
      // can still return, but the row is already detached by then.
      onTap_();
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onTap_;
};

const QString kChip = QStringLiteral("keyRecorderChip");
const QString kReset = QStringLiteral("keyRecorderReset");
const QString kSwap = QStringLiteral("keyRecorderSwap");
const QString kCancel = QStringLiteral("keyRecorderCancel");
const QString kConflict = QStringLiteral("keyRecorderConflict");

}  // namespace

KeyRecorderListTile::KeyRecorderListTile(SingleActivator activator, OnRecorded onRecorded, QString title,
                                         Options options, QWidget* parent)
    : QWidget(parent),
      activator_(activator),
      onRecorded_(std::move(onRecorded)),
      title_(std::move(title)),
      options_(std::move(options)),
      recorder_(nullptr) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The recorder's constructor calls build() straight away, before recorder_ is assigned. So
  // build() may use recorder_ only inside handlers that run later, and the members it reads must
  // be set by now.
  recorder_ = new KeyRecorder(
      [this](const SingleActivator& recorded) { this->recorded(recorded); },
      [this](bool recording, std::function<void()> toggle) { return build(recording, std::move(toggle)); }, this);
  layout->addWidget(recorder_);
}

// With empty options every recorded combination is reported directly and the row has no reset
// button.
KeyRecorderListTile::KeyRecorderListTile(SingleActivator activator, OnRecorded onRecorded, QString title,
                                         QWidget* parent)
    : KeyRecorderListTile(activator, std::move(onRecorded), std::move(title), Options{}, parent) {}

void KeyRecorderListTile::setActivator(SingleActivator activator) {
  activator_ = activator;
  recorder_->rebuild();
}

// The recorder has already stopped recording and rebuilt the row when this runs, so a conflict
// needs the second rebuild below to appear. conflictOf sees only the combination: if it names this
// row's own shortcut, pressing the current combination again counts as a conflict.
void KeyRecorderListTile::recorded(const SingleActivator& activator) {
  const QString other = options_.conflictOf ? options_.conflictOf(activator) : QString();
  if (other.isEmpty()) {
    if (onRecorded_) onRecorded_(activator);
    return;
  }
  pending_ = activator;
  pendingName_ = other;
  recorder_->rebuild();
}

QWidget* KeyRecorderListTile::build(bool recording, std::function<void()> toggle) {
  // A new recording drops a conflict still on show.
  if (recording) pending_.reset();
  const ChordkitLocalizations& texts = ChordkitLocalizations::of(this);
  auto* row = new TileRow(toggle);
  row->setProperty("selected", recording);
  if (recording) {
    row->setAutoFillBackground(true);
    row->setBackgroundRole(QPalette::AlternateBase);
  }
  auto* layout = new QHBoxLayout(row);
  auto* title = new QLabel(title_);
  title->setWordWrap(true);
  layout->addWidget(title, 1);

  if (pending_) {
    // Copied because the swap handler clears pending_ before it reports the combination.
    const SingleActivator held = *pending_;
    auto* conflict = new QLabel(texts.shortcutInUse() + u' ' + pendingName_);
    conflict->setObjectName(kConflict);
    conflict->setWordWrap(true);
    auto* swap = new QPushButton(texts.swap());
    swap->setObjectName(kSwap);
    auto* cancel = new QPushButton(texts.cancel());
    cancel->setObjectName(kCancel);
    QObject::connect(swap, &QPushButton::clicked, this, [this, held] {
      pending_.reset();
      recorder_->rebuild();
      // Reported last, with the conflict already gone, so a setActivator() call from the callback
      // rebuilds the row with its normal chip.
      const OnRecorded& report = options_.onSwap ? options_.onSwap : onRecorded_;
      if (report) report(held);
    });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] {
      pending_.reset();
      recorder_->rebuild();
    });
    layout->addWidget(conflict);
    layout->addWidget(swap);
    layout->addWidget(cancel);
    return row;
  }

  auto* chip = new QLabel(recording ? texts.pressAnyKey() : ShortcutLocalizer::localize(this, activator_));
  chip->setObjectName(kChip);
  chip->setAlignment(Qt::AlignCenter);
  chip->setMargin(6);
  chip->setAutoFillBackground(true);
  QPalette chipPalette = chip->palette();
  if (recording) {
    chipPalette.setColor(QPalette::Window, options_.recordingColor);
    chipPalette.setColor(QPalette::WindowText, options_.recordingTextColor);
  } else {
    chipPalette.setColor(QPalette::Window, chipPalette.color(QPalette::Button));
    chipPalette.setColor(QPalette::WindowText, chipPalette.color(QPalette::ButtonText));
  }
  chip->setPalette(chipPalette);
  layout->addWidget(chip);

  if (options_.onReset) {
    layout->addSpacing(8);
    auto* reset = new QToolButton;
    reset->setObjectName(kReset);
    reset->setIcon(options_.resetIcon.isNull() ? style()->standardIcon(QStyle::SP_BrowserReload) : options_.resetIcon);
    reset->setToolTip(texts.resetTooltip());
    reset->setAutoRaise(true);
    // Only asks the owner; the chip changes once the owner calls setActivator().
    QObject::connect(reset, &QToolButton::clicked, this, [this] { options_.onReset(); });
    layout->addWidget(reset);
  }
  return row;
}

// These lookups return null when the current content lacks the part: during a conflict there is no
// chip or reset button. Each rebuild replaces the widgets, so a pointer should not be kept across
// one.
QLabel* KeyRecorderListTile::chip() const { return findChild<QLabel*>(kChip); }
QAbstractButton* KeyRecorderListTile::resetButton() const { return findChild<QAbstractButton*>(kReset); }
QAbstractButton* KeyRecorderListTile::swapButton() const { return findChild<QAbstractButton*>(kSwap); }
QAbstractButton* KeyRecorderListTile::cancelButton() const { return findChild<QAbstractButton*>(kCancel); }
QLabel* KeyRecorderListTile::conflictLabel() const { return findChild<QLabel*>(kConflict); }

}  // namespace quillet
