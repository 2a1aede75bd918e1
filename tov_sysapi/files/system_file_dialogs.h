#pragma once

// The system's file dialogs, asked through the system services channel:
// files to open, a directory, a place to save. Answers are paths; a picked
// file is read only when its bytes are asked for.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace quillet {

class PlatformMessenger;

// One picked file: its name as the dialog reported it, and its bytes read
// afresh on every call (FileSystemError when that fails).
class SelectedFile {
 public:
  SelectedFile(QString name, QString path) : name_(std::move(name)), path_(std::move(path)) {}
  const QString& name() const { return name_; }
  const QString& path() const { return path_; }
  QCoro::Task<QByteArray> readAsBytes() const;
  // The bytes, or FileSystemError "File is too large" beyond the limit,
  // found before anything is read.
  QCoro::Task<QByteArray> readAsBytes(qint64 limit) const;

 private:
  QString name_;
  QString path_;
};

struct SaveFileRequest {
  QByteArray bytes;
  QString fileName;
  std::optional<QString> dialogTitle;
  std::optional<QString> fileExtension;
  std::optional<QString> mimeType;
  std::optional<QString> uti;
};

class SystemFileDialogs {
 public:
  // The program's messenger unless a test gives one.
  explicit SystemFileDialogs(PlatformMessenger* messenger = nullptr);

  // Extensions with or without dots, normalised and each once; an invalid
  // one fails before anything is asked. Empty when the user cancels.
  QCoro::Task<std::vector<SelectedFile>> pickFiles(QStringList extensions, bool multiple,
                                                  std::optional<QString> dialogTitle = std::nullopt);
  QCoro::Task<std::optional<SelectedFile>> pickFile(QStringList extensions,
                                                   std::optional<QString> dialogTitle = std::nullopt);
  // True when the file was written, false when the user cancelled. The
  // file is replaced atomically: a failed write leaves the old one whole.
  // FileSystemError "The save dialog returned an invalid extension" when the
  // chosen path lost the extension; nothing is written then.
  QCoro::Task<bool> saveFile(SaveFileRequest request);
  QCoro::Task<std::optional<QString>> getDirectoryPath();

 private:
  PlatformMessenger& messenger_;
};

}  // namespace quillet
