#pragma once

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace quillet {

class QuilletFileSystem;

// "Export all files": the documents, packs and templates of the built-in
// storage as one ZIP archive, offered in the save dialog. While it is made
// every control is disabled and the progress shows; an error leaves the
// dialog open.
class ExportAllDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  ExportAllDialog(QWidget* parent, QuilletFileSystem& fileSystem);

  QCheckBox* filesBox() const { return files_; }
  QCheckBox* packsBox() const { return packs_; }
  QCheckBox* templatesBox() const { return templates_; }
  QPushButton* exportButton() const { return export_; }
  QProgressBar* progressBar() const { return progress_; }
  bool isExporting() const { return exporting_; }
  void startExport();

 private:
  static QCoro::Task<> runExport(QPointer<ExportAllDialog> self, QuilletFileSystem* fileSystem);
  void setProgress(std::optional<double> progress);

  QuilletFileSystem& fileSystem_;
  QCheckBox* files_ = nullptr;
  QCheckBox* packs_ = nullptr;
  QCheckBox* templates_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* export_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool exporting_ = false;
};

}  // namespace quillet
