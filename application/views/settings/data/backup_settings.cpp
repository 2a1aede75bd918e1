/*
 * Shows the backup settings as rows, lets the user change them and runs a backup on demand.
 * Changes go to the settings cubit through changeSettings, and refresh repaints the rows from the
 * record it is given; the view itself keeps just the interval in minutes. For the interval dialog,
 * minutes are split into a unit and a count, the typed count is parsed, and both are joined back
 * into minutes. The dialog and the backup run as detached coroutines, which must check that the
 * view still exists after each wait.
 */
#include <application/views/settings/data/backup_settings.h>

#include <application/cubits/settings/quillet_settings.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/services/backup_service.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_frame.h>
#include <async_state/async/detach.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/setting_tiles.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Both are in minutes: 7 * 24 * 60 = 10080 and 24 * 60 = 1440.
constexpr std::int64_t kWeek = 10080;
constexpr std::int64_t kDay = 1440;

// An empty identifier means that no connection has been chosen. refresh turns the empty result
// into a prompt and disabled rows.
std::optional<ExternalStorage> backupConnectionOf(const QuilletSettings& settings) {
  if (settings.backupRemote().isEmpty()) return std::nullopt;
  return settings.getRemote(settings.backupRemote());
}

// The time is converted to the local zone first, so that date and clock agree around midnight. The
// date follows the locale, while the clock has 24 hours in every locale.
QString lastBackupText(const AppLocalizations& l, const std::optional<QDateTime>& last, const QLocale& locale) {
  QString when = l.never();
  if (last) {
    const QDateTime local = last->toLocalTime();
    when = locale.toString(local.date(), QLocale::ShortFormat) + u' ' + local.time().toString(QStringLiteral("HH:mm"));
  }
  return l.lastBackup() + QStringLiteral(": ") + when;
}

QCoro::Task<> askInterval(QPointer<BackupSettingsView> self, std::chrono::minutes current) {
  const AppLocalizations& l = AppLocalizations::of(self);
  const BackupIntervalChoice initial = backupIntervalChoiceOf(current);
  auto* dialog = new ResponsiveAlertDialog(
      self, 0,
      {.title = l.backupInterval(),
       .actions = {dialogButton(KitTexts::cancel(), "intervalCancel"), dialogButton(KitTexts::ok(), "intervalOk", true)}},
      [&](bool) -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        auto* count = new QLineEdit(QString::number(initial.count), body);
        count->setObjectName(QStringLiteral("intervalCount"));
        count->setInputMethodHints(Qt::ImhDigitsOnly);
        auto* unit = new QComboBox(body);
        unit->setObjectName(QStringLiteral("intervalUnit"));
        unit->addItem(l.hours(), int(BackupIntervalUnit::hours));
        unit->addItem(l.days(), int(BackupIntervalUnit::days));
        unit->addItem(l.weeks(), int(BackupIntervalUnit::weeks));
        // The unit's number doubles as the index, so the items above must be added in the order of
        // the enum: hours 0, days 1, weeks 2.
        unit->setCurrentIndex(int(initial.unit));
        row->addWidget(count, 1);
        row->addWidget(unit);
        column->addLayout(row);
        auto* error = new QLabel(VireoLocalizations::of(self).shouldNotEmpty(), body);
        error->setObjectName(QStringLiteral("intervalError"));
        QPalette palette = error->palette();
        palette.setColor(QPalette::WindowText, VireoTheme::of(self).scheme.error);
        error->setPalette(palette);
        // Hidden until a count is refused by submit.
        error->hide();
        column->addWidget(error);
        return body;
      });
  dialog->setObjectName(QStringLiteral("backupIntervalDialog"));
  // The fields are local to the builder above, so they are fetched by object name. The names in
  // both places must match, or the lookups give null.
  auto* count = dialog->findChild<QLineEdit*>(QStringLiteral("intervalCount"));
  auto* unit = dialog->findChild<QComboBox*>(QStringLiteral("intervalUnit"));
  auto* error = dialog->findChild<QLabel*>(QStringLiteral("intervalError"));
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("intervalCancel")), &QPushButton::clicked, dialog,
                   &QDialog::reject);
  // Shared by the OK button and the Return key. A count that does not parse shows the error and
  // leaves the dialog open, so an accepted dialog holds a valid count.
  const auto submit = [dialog, count, error] {
    if (!parseBackupIntervalCount(count->text())) {
      error->show();
      return;
    }
    dialog->accept();
  };
  QObject::connect(dialog->findChild<QPushButton*>(QStringLiteral("intervalOk")), &QPushButton::clicked, dialog, submit);
  QObject::connect(count, &QLineEdit::returnPressed, dialog, submit);
  count->setFocus();
  // Reads the fields while the dialog still exists. The parsed count is dereferenced without a
  // test because submit has already parsed the same text. For example, "2" with weeks selected
  // gives 2 * 7 * 24 = 336 hours, or 20160 minutes.
  auto running = runDialogReading(dialog, [count, unit](ResponsiveAlertDialog&) {
    return backupIntervalOf(BackupIntervalUnit(unit->currentData().toInt()), *parseBackupIntervalCount(count->text()));
  });
  const std::optional<std::chrono::minutes> chosen = co_await running;
  // Nothing is stored when the dialog gave no value or the view went away while it was open.
  if (!chosen || !self) co_return;
  const std::chrono::minutes interval = *chosen;
  changeSettings(self, QStringLiteral("Change the backup interval"),
                 [interval](SettingsCubit& cubit) { return cubit.changeBackupInterval(interval); });
}

// Opens a progress dialog, waits for the backup and reports its name or its error in a snack bar.
// The service is held as a plain pointer, so it must live until the backup ends.
QCoro::Task<> runBackup(QPointer<BackupSettingsView> self, BackupService* service) {
  const AppLocalizations& l = AppLocalizations::of(self);
  // Shown until the backup ends; a tap outside does not close it.
  auto* progress = new ResponsiveAlertDialog(self->window(), 0, {.title = l.backup()}, [](bool) -> QWidget* {
    auto* bar = new QProgressBar;
    // An empty range makes the bar show a busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
  });
  progress->setObjectName(QStringLiteral("backupProgress"));
  // The dialog belongs to the window and can be destroyed with it during the backup, hence the
  // guarded pointer.
  QPointer<ResponsiveAlertDialog> shown(progress);
  progress->setWindowModality(Qt::WindowModal);
  // open() returns at once, so the coroutine can go on to the backup; exec() would hold it here
  // until the dialog closed.
  progress->open();
  QString message;
  try {
    auto backing = service->backupNow();
    const QString name = co_await backing;
    message = l.backupCreated() + QStringLiteral(": ") + name;
  } catch (const std::exception& e) {
    // A failure takes the same way out as success, so the progress dialog is closed in both cases.
    message = QString::fromUtf8(e.what());
  }
  // Done before the check of the view: the dialog's parent is the window, so it would stay open if
  // the view alone had gone.
  if (shown) {
    shown->done(QDialog::Accepted);
    shown->deleteLater();
  }
  if (!self) co_return;
  showSnackBar(self, message, 4000);
}

}  // namespace

// Picks the largest unit that divides the minutes exactly: 20160 gives 2 weeks, 4320 gives 3 days,
// and 2160 (a day and a half) gives 36 hours. Minutes beyond a full hour are dropped in the last
// case, so 90 reads as 1 hour.
QString formatBackupInterval(const AppLocalizations& l, std::int64_t minutes) {
  // Zero is divisible by everything; the test for a positive value sends it on to the hours.
  if (minutes > 0 && minutes % kWeek == 0) {
    const std::int64_t n = minutes / kWeek;
    return QString::number(n) + u' ' + (n == 1 ? l.week() : l.weeks());
  }
  if (minutes > 0 && minutes % kDay == 0) {
    const std::int64_t n = minutes / kDay;
    return QString::number(n) + u' ' + (n == 1 ? l.day() : l.days());
  }
  const std::int64_t n = minutes / 60;
  return QString::number(n) + u' ' + (n == 1 ? l.hour() : l.hours());
}

// Works on full hours, so leftover minutes are dropped. 336 hours open the dialog as 2 weeks, 48
// as 2 days, and 36 stay 36 hours because 36 % 24 is 12.
BackupIntervalChoice backupIntervalChoiceOf(std::chrono::minutes interval) {
  const std::int64_t days = std::chrono::duration_cast<std::chrono::hours>(interval).count() / 24;
  const std::int64_t hours = std::chrono::duration_cast<std::chrono::hours>(interval).count();
  if (days >= 7 && days % 7 == 0) return {BackupIntervalUnit::weeks, days / 7};
  if (hours >= 24 && hours % 24 == 0) return {BackupIntervalUnit::days, days};
  return {BackupIntervalUnit::hours, hours};
}

std::optional<std::int64_t> parseBackupIntervalCount(const QString& text) {
  bool ok = false;
  // Surrounding blanks are accepted. Empty text, fractions such as "1.5" and numbers too large for
  // 64 bits clear ok.
  const qlonglong value = text.trimmed().toLongLong(&ok);
  // A year in hours is far beyond any sensible interval and keeps the minutes in range.
  if (!ok || value < 1 || value > 1'000'000) return std::nullopt;
  return value;
}

// The way back from the dialog's choice: 3 days become 72 hours, returned as 4320 minutes. The
// count is expected to have passed parseBackupIntervalCount.
std::chrono::minutes backupIntervalOf(BackupIntervalUnit unit, std::int64_t count) {
  switch (unit) {
    case BackupIntervalUnit::hours: return std::chrono::hours(count);
    case BackupIntervalUnit::days: return std::chrono::hours(24 * count);
    case BackupIntervalUnit::weeks: return std::chrono::hours(24 * 7 * count);
  }
  // Reached just for a value outside the enum, which is then counted as hours.
  return std::chrono::hours(count);
}

// Creates the rows once and leaves the texts that depend on the record to refresh.
BackupSettingsView::BackupSettingsView(const QuilletSettings& settings, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("backupSettings"));
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  connection_ = new VireoListTile(l.backupConnection(), this);
  connection_->setObjectName(QStringLiteral("backupConnection"));
  // The connection is chosen from the button's menu, so the row itself does not react to taps.
  connection_->setTappable(false);
  connectionButton_ = new QToolButton(connection_);
  connectionButton_->setObjectName(QStringLiteral("backupConnectionMenu"));
  connectionButton_->setAutoRaise(true);
  connectionButton_->setPopupMode(QToolButton::InstantPopup);
  connectionButton_->setIcon(iconOf(iconGlyph("storage.dav"), VireoTheme::of(parent).scheme.onSurfaceVariant, 24,
                                    QStringLiteral("C")));
  // Created empty and kept for the life of the button; refresh fetches it from there and refills
  // it.
  connectionButton_->setMenu(new QMenu(connectionButton_));
  connection_->setTrailing(connectionButton_);
  column->addWidget(connection_);
  automatic_ = new SettingsVireoBoolTile(
      {l.automaticBackups(), l.automaticBackupsDescription(), std::nullopt, {}}, settings.automaticBackup(),
      [](QWidget* context, bool on) {
        changeSettings(context, QStringLiteral("Change automatic backups"),
                       [on](SettingsCubit& cubit) { return cubit.changeAutomaticBackup(on); });
      },
      this);
  automatic_->setObjectName(QStringLiteral("automaticBackups"));
  column->addWidget(automatic_);
  interval_ = new VireoListTile(l.backupInterval(), this);
  interval_->setObjectName(QStringLiteral("backupInterval"));
  connect(interval_, &VireoListTile::tapped, this, &BackupSettingsView::changeInterval);
  column->addWidget(interval_);
  now_ = new VireoListTile(l.backupNow(), this);
  now_->setObjectName(QStringLiteral("backupNow"));
  connect(now_, &VireoListTile::tapped, this, &BackupSettingsView::backUpNow);
  column->addWidget(now_);
  // Must come last, since refresh uses all the rows and the menu without testing for null.
  refresh(settings);
}

void BackupSettingsView::refresh(const QuilletSettings& settings) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const std::optional<ExternalStorage> target = backupConnectionOf(settings);
  const bool any = !settings.connections().empty();
  // Three cases: the chosen connection's label, a prompt to select one, or a note that there are
  // none.
  connection_->setSubtitle(target ? target->label() : any ? l.select() : l.noConnections());
  connectionButton_->setEnabled(any);
  QMenu* menu = connectionButton_->menu();
  // Clearing also deletes the menu's own actions together with their signal connections, so
  // repeated refreshes do not pile up entries.
  menu->clear();
  for (const ExternalStorage& connection : settings.connections()) {
    QAction* action = menu->addAction(connection.label());
    // Copied for the lambda, which runs long after the loop's reference to the record has ended.
    const QString identifier = connection.identifier();
    action->setCheckable(true);
    action->setChecked(target && target->identifier() == identifier);
    connect(action, &QAction::triggered, this, [this, identifier] {
      changeSettings(this, QStringLiteral("Change the backup connection"),
                     [identifier](SettingsCubit& cubit) { return cubit.changeBackupRemote(identifier); });
    });
  }
  automatic_->refresh({l.automaticBackups(), l.automaticBackupsDescription(), std::nullopt, {}},
                      settings.automaticBackup());
  // Kept because changeInterval gets no record and needs a value to open its dialog with.
  intervalMinutes_ = settings.backupIntervalMinutes();
  interval_->setSubtitle(formatBackupInterval(l, intervalMinutes_));
  now_->setSubtitle(lastBackupText(l, settings.lastBackup(), locale()));
  // Without a target these rows have nothing to act on. The connection row is left out so that a
  // target can still be chosen.
  for (QWidget* row : std::initializer_list<QWidget*>{automatic_, interval_, now_}) row->setEnabled(target.has_value());
}

void BackupSettingsView::changeInterval() {
  detach(askInterval(this, std::chrono::minutes(intervalMinutes_)), QStringLiteral("Change the backup interval"));
}

// The backup service comes from the surrounding settings environment. Where either is absent, the
// tap is answered with a message and no backup is started.
void BackupSettingsView::backUpNow() {
  const SettingsEnvironment* environment = settingsEnvironmentOf(this);
  if (!environment || !environment->backup) {
    showSnackBar(this, QStringLiteral("Backups cannot be made in this window."), 4000);
    return;
  }
  detach(runBackup(this, environment->backup), QStringLiteral("Back up now"));
}

}  // namespace quillet
