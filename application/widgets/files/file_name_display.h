#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillet {

class ElidedLabel;

// A stored file's name on one line: the name cut with an ellipsis when it
// does not fit, then its extension unless extensions are hidden. Folders and
// files without an extension show only the name.
class FileNameDisplay : public QWidget {
  Q_OBJECT

 public:
  FileNameDisplay(const QString& path, bool isDirectory, bool hideExtension, QWidget* parent = nullptr);
  void setHideExtension(bool hide);
  void setPath(const QString& path, bool isDirectory);

  ElidedLabel* nameLabel() const { return name_; }
  // Hidden without an extension to show.
  QLabel* extensionLabel() const { return extension_; }

 private:
  void refresh();

  QString path_;
  bool directory_;
  bool hide_;
  ElidedLabel* name_;
  QLabel* extension_;
};

}  // namespace quillet
