#pragma once

// Chooses which pages of a PDF are imported and how. Page previews are
// drawn when the list shows them, and only a few are kept, so a PDF of
// thousands of pages opens as fast as one of ten.

#include <application/services/import/import_dialogs.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;

namespace quillet {

class ColorButton;
class ExactSlider;

// The pages as a list: the preview of a page is asked for when a view asks
// for the page, drawn off the interface thread, and shown when it arrives.
class PdfPagesModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit PdfPagesModel(std::shared_ptr<PdfPreviews> previews, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void setSelected(std::vector<int> selected);
  void setBackground(std::uint32_t argb);
  QColor frameColor = QColor(0x67, 0x50, 0xA4);
  // Previews asked for so far (for the tests of laziness).
  int previewsMade() const { return made_; }

 private:
  void requestPreview(int page) const;

  std::shared_ptr<PdfPreviews> previews_;
  mutable QCache<int, QImage> cache_;
  mutable QSet<int> pending_;
  mutable int made_ = 0;
  std::vector<bool> selected_;
  std::uint32_t background_ = 0x00FFFFFF;
};

class ImportPagesDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  ImportPagesDialog(QWidget* parent, std::shared_ptr<PdfPreviews> previews, const std::optional<QString>& name,
                    bool spreadPages);

  PageDialogCallback result() const;
  // A tap on a page: out of the selection, or appended to its end.
  void toggle(int page);
  void invertSelection();
  void setSelection(std::vector<int> pages);
  void setBackgroundColor(std::uint32_t rgb);
  void setBackgroundAlpha(int alpha);
  PdfPagesModel* model() const { return model_; }
  QListView* view() const { return view_; }
  QLabel* title() const { return title_; }

 private:
  void connectControls();
  void refresh();
  QCoro::Task<> choosePages();
  QCoro::Task<> chooseColor();

  std::shared_ptr<PdfPreviews> previews_;
  PageDialogCallback state_;
  PdfPagesModel* model_ = nullptr;
  QListView* view_ = nullptr;
  QLabel* title_ = nullptr;
  QLineEdit* name_ = nullptr;
  QCheckBox* areas_ = nullptr;
  QCheckBox* presets_ = nullptr;
  QCheckBox* spread_ = nullptr;
  QCheckBox* invert_ = nullptr;
  ColorButton* color_ = nullptr;
  ExactSlider* alpha_ = nullptr;
};

QCoro::Task<std::optional<PageDialogCallback>> showImportPagesDialog(QWidget* parent,
                                                                     std::shared_ptr<PdfPreviews> previews,
                                                                     std::optional<QString> name, bool spreadPages);

}  // namespace quillet
