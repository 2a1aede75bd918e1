#pragma once

// The export dialog: the items to export (the view, pages, areas) with a
// preview of the selected one, its settings, the format of the whole batch,
// the document's export presets, and the Share and Export buttons.

#include <application/services/export/export_source.h>

#include <async_state/async/async_mutex.h>
#include <async_state/async/task_scope.h>
#include <async_state/runners/latest_async_runner.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <QDialog>
#include <QPointer>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class DocumentBloc;
class PlatformMessenger;
class Workers;

enum class PaddingMode { all, symmetric, perSide };
// The mode the padding editor shows when the user chose none.
PaddingMode derivePaddingMode(const ExportPadding& padding);

class BatchExportDialog : public ResponsiveDialog {
  Q_OBJECT
 public:
  BatchExportDialog(QWidget* parent, std::shared_ptr<DocumentExportSource> source,
                    std::vector<ExportItem> initialItems, ExportFormat format, Workers* workers = nullptr,
                    PlatformMessenger* messenger = nullptr);
  ~BatchExportDialog() override;

  // State, read by the views and tests.
  const std::vector<ExportItem>& items() const { return items_; }
  ExportFormat format() const { return format_; }
  int selected() const { return selected_; }
  const ExportItem* item() const;
  bool multiple() const;
  // The message that forbids the format for the items, or none.
  std::optional<QString> constraint() const;
  bool canExport() const;
  const std::optional<QString>& error() const { return error_; }
  bool exporting() const { return exporting_; }
  // The summary under the output file name, with the selected item's pixel size.
  QString summary() const;
  QString outputFileName() const;
  bool hasPreview() const { return preview_.has_value(); }

  // The operations the controls call.
  void setFormat(ExportFormat format);
  void change(const ExportOptions& options);
  void applyToAll();
  void select(int index);
  void removeItem(int index);
  void moveItem(int from, int to);
  QCoro::Task<> add(ExportScope scope);
  void loadPreset(const ExportPreset& preset);
  void savePreset(const QString& name);
  void pin();
  // Renders, then saves (or shares) the result; the dialog stays open when
  // the save dialog is cancelled or the export fails.
  QCoro::Task<> output(bool share);

  // The preset entries of the items as they are.
  std::vector<AreaPreset> currentAreas() const;

  QPushButton* exportButton() const { return export_; }
  QPushButton* shareButton() const { return share_; }
  QToolButton* formatButton() const { return formatButton_; }
  QLabel* messageLabel() const { return message_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* fileNameLabel() const { return fileName_; }
  QListWidget* itemList() const { return list_; }

 protected:
  // Its full size where the window has the room; fitted to the window where not.
  QSize sizeHint() const override { return QSize(900, 600); }
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildFrame();
  QWidget* buildHeader();
  QWidget* buildFooter();
  // Settings and item list afresh (after a structural change).
  void rebuildPanes();
  void rebuildSettings();
  void rebuildList();
  // Footer, message, buttons: after every change.
  void refreshChrome();
  // One change: error cleared, views refreshed, preview rendered again.
  void update(bool structural);
  void regeneratePreview();
  QCoro::Task<std::optional<QByteArray>> renderPreview(ExportItem item, CancelToken token);
  void showPreview(std::optional<QByteArray> png);
  void showFailure(std::exception_ptr error);
  void openPresetsDialog();
  QCoro::Task<> changeRegion(ExportRegion region);
  QString itemName(const ExportItem& item) const;

  std::shared_ptr<DocumentExportSource> source_;
  Workers* workers_;
  PlatformMessenger* messenger_;
  std::vector<ExportItem> items_;
  ExportFormat format_ = ExportFormat::png;
  int selected_ = 0;
  std::optional<PaddingMode> paddingMode_;
  std::optional<QByteArray> preview_;
  bool previewLoading_ = false;
  std::optional<QString> error_;
  bool exporting_ = false;
  double progress_ = 0;
  bool moreOptionsOpen_ = false;
  LatestAsyncRunner previewRunner_;
  AsyncMutex previewLock_;
  TaskScope tasks_;

  QVBoxLayout* settingsLayout_ = nullptr;
  QWidget* settings_ = nullptr;
  QListWidget* list_ = nullptr;
  QWidget* listButtons_ = nullptr;
  QLabel* previewLabel_ = nullptr;
  QLabel* regionLabel_ = nullptr;
  QComboBox* regionBox_ = nullptr;
  QToolButton* formatButton_ = nullptr;
  QToolButton* pinButton_ = nullptr;
  QToolButton* presetsButton_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* fileName_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* share_ = nullptr;
  QPushButton* export_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
};

// What an export starts with; everything empty gives the current view.
struct ExportDialogStart {
  std::vector<AreaPreset> areas;
  std::optional<ExportFormat> format;
  std::optional<ExportOptions> options;
};

// Opens the export dialog over the open document and completes when it
// closes; at once without a dialog while no document is loaded. viewSize is
// the canvas's size in logical pixels.
QCoro::Task<> showExportDialog(QWidget* parent, DocumentBloc* bloc, ExportDialogStart start, QSizeF viewSize,
                               Workers* workers = nullptr);

}  // namespace quillet
