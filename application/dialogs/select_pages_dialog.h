#pragma once

// Picks a subset of pages, one by one in a check list or as a range text
// ("1-3, 5"); the two follow each other.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillet {

class AppLocalizations;

// A page of the chooser: its label and the key it is returned by.
struct SelectablePage {
  QString label;
  QString key;
};

class SelectPagesDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  SelectPagesDialog(QWidget* parent, std::vector<SelectablePage> pages, const QStringList& selected);

  // The keys of the selected pages, in page order.
  QStringList selectedKeys() const;
  QLineEdit* rangeField() const { return range_; }
  QLabel* rangeError() const { return error_; }
  QListWidget* list() const { return list_; }
  QPushButton* selectButton() const { return select_; }
  QPushButton* selectAllButton() const { return all_; }
  QLabel* countLabel() const { return count_; }

 private:
  void rangeEdited(const QString& text);
  QString pageSelectionErrorText(const AppLocalizations& texts, const QString& text) const;
  // After any change but a range edit: the error goes and the field shows the selection.
  void selectionChanged();
  void refresh();

  std::vector<SelectablePage> pages_;
  std::vector<bool> selected_;
  bool updating_ = false;
  QLineEdit* range_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* count_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* select_ = nullptr;
  QPushButton* all_ = nullptr;
};

// The selected keys in page order; none when cancelled.
QCoro::Task<std::optional<QStringList>> selectPages(QWidget* parent, std::vector<SelectablePage> pages,
                                                    QStringList selected);

}  // namespace quillet
