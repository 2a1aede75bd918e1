#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillet {

// The error for a file-name pattern, none when it is valid: blank is valid
// only with `allowEmpty`; otherwise its expansion at 2000-12-31 23:59:58
// (every field at its widest) must be a non-empty file name.
std::optional<QString> validateFileNamePattern(const QString& pattern, bool allowEmpty, const QWidget* context);

// The field in which a template's file-name pattern is typed, with the
// placeholders explained by live examples and the name it gives now.
class FileNamePatternField : public QWidget {
  Q_OBJECT

 public:
  FileNamePatternField(const QString& initialValue, const QString& label, std::function<void(const QString&)> onChanged,
                       bool autofocus = false, bool allowEmpty = true, QWidget* parent = nullptr);

  QString value() const { return value_; }
  // Runs the check and shows its error under the field; true when valid.
  bool validate();
  QLineEdit* field() const { return field_; }
  QLabel* errorLabel() const { return error_; }
  QLabel* dateExample() const { return dateExample_; }
  QLabel* timeExample() const { return timeExample_; }
  // Hidden when the pattern gives no name.
  QLabel* previewLabel() const { return preview_; }

 private:
  void refresh();

  QString value_;
  bool allowEmpty_;
  std::function<void(const QString&)> onChanged_;
  QLineEdit* field_;
  QLabel* error_;
  QLabel* dateExample_;
  QLabel* timeExample_;
  QWidget* previewDivider_;
  QLabel* preview_;
};

// The pattern dialog: Cancel, or Save once the pattern is valid.
class FileNamePatternDialog : public QDialog {
  Q_OBJECT

 public:
  FileNamePatternDialog(const QString& initial, const QString& title, bool allowEmpty, QWidget* parent);
  FileNamePatternField* patternField() const { return field_; }
  QPushButton* saveButton() const { return save_; }
  // The trimmed pattern, as the dialog returns it.
  QString result() const { return value_.trimmed(); }

 private:
  FileNamePatternField* field_;
  QPushButton* save_;
  QString value_;
};

// The trimmed pattern when the user saves ("" for a blank one with
// `allowEmpty`), none when the dialog is cancelled or dismissed.
QCoro::Task<std::optional<QString>> showFileNamePatternDialog(QWidget* context, const QString& initial,
                                                              const QString& title, bool allowEmpty = true);

}  // namespace quillet
