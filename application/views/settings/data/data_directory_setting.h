#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QToolButton;

namespace quillet {

class QuilletFileSystem;
class QuilletSettings;
class SettingsCubit;
class VireoListTile;

// What moving the data directory came to.
enum class DataDirectoryMove { cancelled, moved, unchanged, pointedOnly };

// Moves the data directory to `newPath` ("" for the default one) after the
// user confirms, then stores the path. Nothing is moved onto the directory
// in use; a directory that does not exist yet is only pointed to. Throws the
// move's error; the setting then stays as it was.
QCoro::Task<DataDirectoryMove> changeDataDirectoryPath(QWidget* context, QuilletFileSystem& fileSystem,
                                                       SettingsCubit& settings, QString newPath);

// The "Data directory" row: the directory in use ("Default path" for the
// default), a tap that picks another one, and a button back to the default.
class DataDirectoryTile : public QWidget {
  Q_OBJECT

 public:
  DataDirectoryTile(const QuilletSettings& settings, QWidget* parent = nullptr);
  void refresh(const QuilletSettings& settings);
  VireoListTile* tile() const { return tile_; }
  QToolButton* resetButton() const { return reset_; }
  // The tap and the reset button.
  void chooseDirectory();
  void moveTo(QString path);

 private:
  VireoListTile* tile_ = nullptr;
  QToolButton* reset_ = nullptr;
};

}  // namespace quillet
