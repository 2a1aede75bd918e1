#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class QToolButton;

namespace quillet {

class AppLocalizations;
class QuilletSettings;
class SettingsVireoBoolTile;
class VireoListTile;

// "1 day", "2 weeks", "12 hours": whole weeks, else whole days, else the
// whole hours of the interval.
QString formatBackupInterval(const AppLocalizations& l, std::int64_t minutes);

enum class BackupIntervalUnit { hours, days, weeks };
struct BackupIntervalChoice {
  BackupIntervalUnit unit;
  std::int64_t count;
};
// The unit and count the interval dialog opens with.
BackupIntervalChoice backupIntervalChoiceOf(std::chrono::minutes interval);
// A whole number of at least 1, else none.
std::optional<std::int64_t> parseBackupIntervalCount(const QString& text);
std::chrono::minutes backupIntervalOf(BackupIntervalUnit unit, std::int64_t count);

// The four backup rows of the data page: the connection that receives the
// backups, automatic backups, their interval and a backup now, with the
// time of the last one. Brought up to each record by `refresh`.
class BackupSettingsView : public QWidget {
  Q_OBJECT

 public:
  BackupSettingsView(const QuilletSettings& settings, QWidget* parent = nullptr);
  void refresh(const QuilletSettings& settings);

  VireoListTile* connectionTile() const { return connection_; }
  QToolButton* connectionButton() const { return connectionButton_; }
  SettingsVireoBoolTile* automaticTile() const { return automatic_; }
  VireoListTile* intervalTile() const { return interval_; }
  VireoListTile* backupNowTile() const { return now_; }

  void changeInterval();
  void backUpNow();

 private:
  VireoListTile* connection_ = nullptr;
  QToolButton* connectionButton_ = nullptr;
  SettingsVireoBoolTile* automatic_ = nullptr;
  VireoListTile* interval_ = nullptr;
  VireoListTile* now_ = nullptr;
  std::int64_t intervalMinutes_ = 1440;
};

}  // namespace quillet
